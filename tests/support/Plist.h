#pragma once
// Info.plist bytes for test bundles.
#include <string>

namespace lk::test {

// A dictionary with "CFBundleName" set to bundleName (none when empty) and
// "CFBundleIdentifier" to identifier (none when empty), in binary or XML form.
std::string infoPlist(const std::string& bundleName, bool binary,
                      const std::string& identifier = "org.example.test");

} // namespace lk::test
