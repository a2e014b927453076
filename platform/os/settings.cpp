// The settings (see settings.h): environment first, else the built-in default.
#include "platform/os/settings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace os {
namespace {

std::string FromEnvironment(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  return value && *value ? std::string(value) : std::string(fallback);
}

// A positive whole number from the environment, held to limit; fallback when unset or unreadable.
uint64_t BoundFromEnvironment(const char* variable, uint64_t fallback, uint64_t limit) {
  const char* value = std::getenv(variable);
  if (!value || !*value) return fallback;
  errno = 0;
  char* end = nullptr;
  const unsigned long long n = std::strtoull(value, &end, 10);
  if (*end != '\0' || n == 0 || value[0] == '-') return fallback;
  return errno == ERANGE || n > limit ? limit : n;  // a number past the ceiling means the ceiling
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

bool AllowOutside() {
  const char* value = std::getenv("DEMO_ALLOW_OUTSIDE");
  return value && std::strcmp(value, "1") == 0;
}

// The image and screen bounds stay below 2^31 pixels so every width x height product and byte
// count derived from them fits the 32-bit sizes the device and decoders use.
uint64_t MaxImagePixels() { return BoundFromEnvironment("DEMO_MAX_IMAGE_PIXELS", uint64_t{64} << 20, uint64_t{1} << 29); }

uint64_t MaxEntryBytes() { return BoundFromEnvironment("DEMO_MAX_ENTRY_BYTES", uint64_t{128} << 20, uint64_t{1} << 31); }

uint64_t MaxScreenPixels() {
  return BoundFromEnvironment("DEMO_MAX_SCREEN_PIXELS", uint64_t{16} << 20, uint64_t{1} << 28);
}

int32_t MaxBlurCount() { return static_cast<int32_t>(BoundFromEnvironment("DEMO_MAX_BLUR_COUNT", 64, 4096)); }

uint64_t MaxImportBytes() { return BoundFromEnvironment("DEMO_MAX_IMPORT_BYTES", uint64_t{1} << 30, uint64_t{1} << 40); }

uint64_t MaxImportCpuSeconds() { return BoundFromEnvironment("DEMO_MAX_IMPORT_CPU_SECONDS", 20, 86400); }

uint64_t MaxImportSeconds() { return BoundFromEnvironment("DEMO_MAX_IMPORT_SECONDS", 40, 86400); }

// One image at DEMO_MAX_IMAGE_PIXELS with its smaller levels (341 MiB at the default) fits; a
// managed texture holds its bytes twice (the system copy and the GL copy), so the default keeps
// every texture of a show, and the one image being decoded, well under 1.5 GB.
uint64_t MaxTextureBytes() {
  return BoundFromEnvironment("DEMO_MAX_TEXTURE_BYTES", uint64_t{384} << 20, uint64_t{1} << 34);
}

int32_t MaxZoomCopies() { return static_cast<int32_t>(BoundFromEnvironment("DEMO_MAX_ZOOM_COPIES", 256, 65536)); }

}  // namespace os
