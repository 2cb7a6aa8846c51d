#include "tests/support/Plist.h"

#include <plist/plist.h>

#include <cstdlib>

namespace lk::test {

std::string infoPlist(const std::string& bundleName, bool binary, const std::string& identifier) {
    plist_t root = plist_new_dict();
    if (!bundleName.empty()) plist_dict_set_item(root, "CFBundleName", plist_new_string(bundleName.c_str()));
    if (!identifier.empty())
        plist_dict_set_item(root, "CFBundleIdentifier", plist_new_string(identifier.c_str()));
    char* data = nullptr;
    uint32_t length = 0;
    if (binary) {
        plist_to_bin(root, &data, &length);
    } else {
        plist_to_xml(root, &data, &length);
    }
    std::string bytes(data, length);
    std::free(data);
    plist_free(root);
    return bytes;
}

} // namespace lk::test
