// The one path by which the problems of a show reach its author: every line is said once on
// standard error and kept, in order, for the overlay and the author's check, which count them.
// The show's diagnostics (script/diagnostics.h) build their lines on it. Loaders of the platform
// layer print nothing: they note why they refused a file (NoteRefusal), and whoever reports that
// file puts the reason into its one line.
// Depends on platform/os/paths.h and the standard library.
#pragma once
#include <string>
#include <vector>

namespace os {

// Says line on standard error unless key was said before. Safe from several threads (the load
// screen reads beside the device).
void Say(const std::string& key, const std::string& line);
// Every line said since the last ForgetSaid, oldest first.
std::vector<std::string> Said();
size_t SaidCount();
// Forgets what was said and the reasons noted, so a new reading of the show says everything again.
void ForgetSaid();

// Why name (as the script wrote it, or a path) was refused by its loader: "is a folder", "not a
// readable .x mesh: the file ends inside Mesh", "line 3: unknown instruction 'mvo'".
void NoteRefusal(const std::string& name, const std::string& reason);
// The last reason noted for name, or empty.
std::string RefusalOf(const std::string& name);

}  // namespace os
