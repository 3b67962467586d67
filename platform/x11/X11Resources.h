#pragma once

#include <cstdint>
#include <optional>

namespace korvenel {

// The density that the X resource Xft.dpi sets in Resources, the text of the server's
// RESOURCE_MANAGER property (null when there is none), rounded to whole pixels per inch, at
// most INT32_MAX. Nothing when Xft.dpi is not set or is not a positive number.
std::optional<int32_t> DpiFromResources(const char* Resources);

}  // namespace korvenel
