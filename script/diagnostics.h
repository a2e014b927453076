// The author's diagnostics: every problem a show's author can cause (a word no reader takes, a
// block with the wrong items, a file that cannot be found or decoded) becomes one line in plain
// English on standard error, "FILE:LINE: text" for the script and "FILE: text" for other files.
// The same problem is printed once however many readers or loads meet it, through the one path
// of platform/os/report.h, and a file's line carries the reason its loader noted. The message
// boxes the show itself puts up are not affected; these lines are said beside them.
// Depends on: script/script_file (script words), platform/os (paths, report).
#pragma once
#include <initializer_list>
#include <string>
#include <vector>

#include "script/script_file.h"

namespace script {

// Prints "where: text" once; where is a file name or "file:line".
void Report(const std::string& where, const std::string& text);
// "name:line" of the reader's last item ("name" alone before the first read).
std::string Where(const os::ScriptWordReader& reader);
// Reports at the reader's last item.
void ReportAt(const os::ScriptWordReader& reader, const std::string& text);

// The path a name is looked for on disk (through the case-insensitive resolver), made absolute.
std::string PathTried(const std::string& name);
// Whether the name resolves to a regular file the show may read (inside the show folder).
bool FileExists(const std::string& name);
// Why a file named in the show could not be read, as said after its name: "cannot be found", or
// what the name is instead ("is a folder, not a file", "is not a regular file").
std::string WhyUnread(const std::string& name);
// A file named at where ("file:line" of the block; kind says what it is: "image file", "scene
// file", ...): reports it when it cannot be found or lies outside the show folder, and returns
// whether it exists.
bool CheckNamedFile(const std::string& where, const std::string& kind, const std::string& name);
// A file that a load could not find or decode, said where no script line is known. A file already
// reported missing by a reader is not reported again.
void ReportMissingFile(const std::string& kind, const std::string& name);
void ReportUndecodableFile(const std::string& kind, const std::string& name);

// Names that share one problem, for one line: "a", "a, b", "a, b, c", and from four on the first
// and last ("anim.000 ... anim.999"), so a flood of names is said as one line.
std::string Run(const std::vector<std::string>& names);
// A count with thousands grouped: "1,000".
std::string Count(size_t n);
// A number as a message shows it: "0.5", "1e+09" (printf's %g).
std::string Number(double value);

// While one is alive (and made with true), files that cannot be found are not reported: loads the
// show may do without (images that nothing will draw).
class OptionalFiles {
 public:
  explicit OptionalFiles(bool optional);
  ~OptionalFiles();
  OptionalFiles(const OptionalFiles&) = delete;
  OptionalFiles& operator=(const OptionalFiles&) = delete;

 private:
  bool optional_;
};

// Checks count numbers read of expected in a row of a block (items names them, e.g. "x y scale-x
// scale-y"); when some are missing, reports what stands in their place. A number written together
// with letters ("4OO", "0xFF") is said too, with the value it was read as.
void ExpectNumbers(const os::ScriptWordReader& reader, const char* tag, int read, int expected, const char* items);
// Checks a word read at the end of a block, or as an option, against the words it may be (role
// names it, e.g. "fade word"; otherwise says what happens then). A number there means the block
// has a number too many; a known word in the wrong case is said as such. Returns whether it is
// one of the words. read is false when the script ended before the word.
bool ExpectWord(const os::ScriptWordReader& reader, const char* tag, const char* role, bool read,
                const std::string& word, std::initializer_list<const char*> words, const char* otherwise);
// After a block whose last item is a number: a number right after it is one too many.
void ExpectBlockEnd(const os::ScriptWordReader& reader, const char* tag);
// True when the whole word is a decimal number (with optional sign, fraction and exponent).
bool IsNumber(const std::string& word);

// Every line printed since the last Forget, oldest first (tests and the author's check).
std::vector<std::string> Reported();
// Forgets what was printed, so a new reading of the show says everything again (reload).
void ForgetReported();

}  // namespace script
