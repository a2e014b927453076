// Settings that are not part of the script: the archive and widget passwords. Each comes from an
// environment variable when set (DEMO_ARCHIVE_PASSWORD, DEMO_WIDGET_PASSWORD), else from its
// default. Their values are never logged or shown. DEMO_LOG names the logs wanted on stderr.
// Depends on nothing but the standard library.
#pragma once
#include <string>

namespace os {

// Password of the image archive demo.bin.
std::string ArchivePassword();
// Password of the button widgets' archives.
std::string WidgetPassword();

// Whether DEMO_LOG, a comma-separated list of topics (for example "frames"), names this topic.
bool LogEnabled(const char* topic);

}  // namespace os
