#include "platform/x11/X11Resources.h"

#include <cmath>
#include <cstdlib>

#include "platform/x11/X11Headers.h"

namespace korvenel {

namespace {

// A number alone, blanks around it allowed, as xrdb leaves it.
std::optional<int32_t> ParseDpi(const char* Text) {
  char* End = nullptr;
  const double Value = std::strtod(Text, &End);
  while (End != Text && (*End == ' ' || *End == '\t'))
    ++End;
  if (End == Text || *End != '\0' || !std::isfinite(Value)) return {};
  const long Rounded = std::lround(Value);
  if (Rounded <= 0 || Rounded > 10000) return {};
  return static_cast<int32_t>(Rounded);
}

}  // namespace

// The resource manager's own lookup is used rather than a search for the text "Xft.dpi", so
// that the entry is found as Xft finds it: "*dpi" matches too, and a later entry replaces an
// earlier one.
std::optional<int32_t> DpiFromResources(const char* Resources) {
  if (!Resources) return {};
  XrmInitialize();
  XrmDatabase Database = XrmGetStringDatabase(Resources);
  char* Type = nullptr;
  XrmValue Value{};
  std::optional<int32_t> Dpi;
  if (XrmGetResource(Database, "Xft.dpi", "Xft.Dpi", &Type, &Value) && Value.addr)
    Dpi = ParseDpi(Value.addr);
  if (Database) XrmDestroyDatabase(Database);
  return Dpi;
}

}  // namespace korvenel
