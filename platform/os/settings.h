// Settings that are not part of the script: the archive and widget passwords and the resource
// bounds that keep a hostile show folder from exhausting memory or time. Each comes from an
// environment variable when set, else from its default. Passwords are never logged or shown.
// DEMO_LOG names the logs wanted on stderr. Depends on nothing but the standard library.
#pragma once
#include <cstdint>
#include <string>

namespace os {

// Password of the image archive demo.bin.
std::string ArchivePassword();
// Password of the button widgets' archives.
std::string WidgetPassword();

// Whether DEMO_LOG, a comma-separated list of topics (for example "frames"), names this topic.
bool LogEnabled(const char* topic);

// Resource bounds. Each reads a positive decimal number from its variable; an unset, empty,
// zero or unreadable value gives the default.
//   DEMO_MAX_IMAGE_PIXELS   largest decoded image, width x height       default 64 Mi (67108864)
//   DEMO_MAX_ENTRY_BYTES    largest file read whole or archive entry    default 128 MiB
//                           after unpacking
//   DEMO_MAX_SCREEN_PIXELS  largest back buffer, width x height         default 16 Mi (4096 x 4096)
//   DEMO_MAX_BLUR_COUNT     most trail passes of a scene per frame      default 64
//   DEMO_MAX_ZOOM_COPIES    most copies a radial zoom draws per frame   default 256
//   DEMO_MAX_TEXTURE_BYTES  texture memory a device holds at once:      default 384 MiB
//                           every level of every live texture
// DEMO_ALLOW_OUTSIDE=1 lets a show read files outside its folder (see paths.h); unset, or any
// other value, keeps every name inside it.
bool AllowOutside();

uint64_t MaxImagePixels();
uint64_t MaxEntryBytes();
uint64_t MaxScreenPixels();
int32_t MaxBlurCount();
int32_t MaxZoomCopies();
uint64_t MaxTextureBytes();

// Bounds of a model import, which runs in a process of its own:
//   DEMO_MAX_IMPORT_BYTES        the address space it may take         default 1 GiB
//   DEMO_MAX_IMPORT_CPU_SECONDS  the processor time it may spend       default 20
//   DEMO_MAX_IMPORT_SECONDS      the time it may take, waits included  default 40
uint64_t MaxImportBytes();
uint64_t MaxImportCpuSeconds();
uint64_t MaxImportSeconds();

}  // namespace os
