#pragma once
#include <string>

namespace Korvane::Account {

// A random (version 4) GUID in its 36-character lowercase form, e.g. "3f2b…-…".
std::string NewGuidString();

}  // namespace Korvane::Account
