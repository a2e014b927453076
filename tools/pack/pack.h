// The packer: creates packed archives, lists and extracts their entries, and builds animation
// archives ("anim.evt" from an "anim.ev2" text, the frame images as anim.000, anim.001, ...).
// Each command returns its outcome; a failure names the file concerned.
// Depends on: anim (archive reader, encoders, archive writer, event-table format), platform/os.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace pack {

// What a command came to: status 0, or kExitFileError with a message naming the file (a file
// cannot be read or written, or is not in its format).
constexpr int kExitOk = 0;
constexpr int kExitFileError = 1;
struct Outcome {
  int status = kExitOk;
  std::string message;
};

// The storage method called name ("stored", "lzss" or "lzari"). False for any other name.
bool MethodByName(const std::string& name, int16_t* method);

// Packs the files under their base names into a new archive.
Outcome Create(const std::string& archive, const std::vector<std::string>& files, int16_t method);
// Lists the archive's entries on out: name, method, stored and original length, a line each.
Outcome List(const std::string& archive, std::ostream& out);
// Writes the decoded entry called name to outFile.
Outcome Extract(const std::string& archive, const std::string& name, const std::string& outFile);
// Builds an animation archive: the event table from the eventText file, then the frame images.
Outcome Anim(const std::string& archive, const std::string& eventText, const std::vector<std::string>& images,
             int16_t method);

}  // namespace pack
