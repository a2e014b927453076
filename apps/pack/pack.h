// The packer: creates packed archives, lists and extracts their entries, and builds animation
// archives ("anim.evt" from an "anim.ev2" text, the frame images as anim.000, anim.001, ...).
// Depends on: anim (archive reader, encoders, archive writer, event-table format).
#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace pack {

// Exit statuses of the packer.
constexpr int kExitOk = 0;
constexpr int kExitFileError = 1;  // a file cannot be read or written, or is not in its format
constexpr int kExitUsage = 2;      // bad arguments

// Runs one packer command; args are the command line without the program name. Listings go to
// out, messages (naming the file concerned) and the usage line to err. Returns the exit status.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The usage text.
extern const char kUsage[];

}  // namespace pack
