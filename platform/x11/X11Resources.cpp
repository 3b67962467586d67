#include "platform/x11/X11Resources.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/x11/X11Headers.h"

namespace korvenel {

namespace {

// A number alone, blanks around it allowed, as xrdb leaves it.
std::optional<int32_t> ParseDpi(const char* Text) {
  char* end = nullptr;
  const double value = std::strtod(Text, &end);
  while (end != Text && (*end == ' ' || *end == '\t'))
    ++end;
  if (end == Text || *end != '\0' || !std::isfinite(value)) return {};
  // Any positive number is taken as it is; the layout keeps to the densities of real screens
  // (LayoutDensity), whatever the display reports.
  const double rounded = std::round(std::min(value, double{INT32_MAX}));
  if (rounded <= 0) return {};
  return static_cast<int32_t>(rounded);
}

}  // namespace

// The resource manager's own lookup is used rather than a search for the text "Xft.dpi", so
// that the entry is found as Xft finds it: "*dpi" matches too, and a later entry replaces an
// earlier one.
std::optional<int32_t> DpiFromResources(const char* Resources) {
  if (!Resources) return {};
  XrmInitialize();
  XrmDatabase database = XrmGetStringDatabase(Resources);
  char* type = nullptr;
  XrmValue value{};
  std::optional<int32_t> dpi;
  if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr)
    dpi = ParseDpi(value.addr);
  if (database) XrmDestroyDatabase(database);
  return dpi;
}

}  // namespace korvenel
