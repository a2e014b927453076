// The password settings (see settings.h): environment first, else the built-in default.
#include "platform/os/settings.h"

#include <cstdlib>
#include <cstring>

namespace os {
namespace {

std::string FromEnvironment(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  return value && *value ? std::string(value) : std::string(fallback);
}

}  // namespace

std::string ArchivePassword() { return FromEnvironment("DEMO_ARCHIVE_PASSWORD", "q7ubexo"); }

std::string WidgetPassword() { return FromEnvironment("DEMO_WIDGET_PASSWORD", "tuvbeks9ral"); }

bool LogEnabled(const char* topic) {
  const char* list = std::getenv("DEMO_LOG");
  if (!list) return false;
  const size_t length = std::strlen(topic);
  for (const char* p = list; *p;) {
    const char* end = std::strchr(p, ',');
    const size_t size = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (size == length && std::strncmp(p, topic, length) == 0) return true;
    if (!end) break;
    p = end + 1;
  }
  return false;
}

}  // namespace os
