#pragma once
// Info.plist bytes for test bundles.
#include <string>

namespace lk::test {

// A dictionary with "CFBundleName" set to bundleName, in binary or XML form.
std::string infoPlist(const std::string& bundleName, bool binary);

} // namespace lk::test
