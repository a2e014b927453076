// The password settings (see settings.h): environment first, else the built-in default.
#include "platform/os/settings.h"

#include <cstdlib>

namespace os {
namespace {

std::string FromEnvironment(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  return value && *value ? std::string(value) : std::string(fallback);
}

}  // namespace

std::string ArchivePassword() { return FromEnvironment("DEMO_ARCHIVE_PASSWORD", "q7ubexo"); }

std::string WidgetPassword() { return FromEnvironment("DEMO_WIDGET_PASSWORD", "tuvbeks9ral"); }

}  // namespace os
