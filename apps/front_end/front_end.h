// The one front end of every program: reads the command line through a table of options, answers
// --help (the usage text) and --version (name and version) on standard output with status 0, and
// refuses an unknown option, a missing or bad value or a wrong operand in one line on standard
// error that names it and points to --help, with status 2. An option's value is given as
// `--opt V` or `--opt=V`; `--` ends the options.
// Depends on nothing but the standard library.
#pragma once
#include <charconv>
#include <cmath>
#include <functional>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

namespace frontend {

constexpr int kExitBadArguments = 2;

// A program as its command line presents it.
struct Program {
  const char* name;   // "demo-render"
  const char* usage;  // the --help text, ending in a newline
};

// One option of a program's table.
struct Option {
  std::vector<std::string> names;  // its spellings; the first is the one messages name
  // The value in words ("a time in hundredths"), said when it is missing; null for a flag.
  const char* value;
  // Takes the value (empty for a flag). False with the reason in error when the value is bad.
  std::function<bool(const std::string& value, std::string* error)> take;
  // Every later word is an operand, whatever it looks like (an option that takes the rest).
  bool endsOptions = false;
  // The value comes only in the same word ("--opt=V"); alone the option takes "" (a flag).
  bool valueOptional = false;
};

// A flag that sets *on.
Option Flag(std::vector<std::string> names, bool* on);
// An option whose value is kept as given, in *to.
Option Text(std::vector<std::string> names, const char* value, std::string* to);

// An option whose value is a number of T from low to high; any other value is refused as
// "REFUSAL VALUE" followed by note (" (1 to 4)").
template <typename T>
Option Number(std::vector<std::string> names, const char* value, T* to, T low, T high, std::string refusal,
              std::string note = "");

// What a command line held besides the options' values.
struct Parsed {
  std::vector<std::string> operands;  // the words that are not options, in order
  std::vector<std::string> given;     // the options given, each by its first name, in order
};

// Reads args through the table. False with the reason in error: an unknown option, a missing
// value, a value given to a flag, or what an option's take said of its value.
bool Parse(const std::vector<Option>& table, const std::vector<std::string>& args, Parsed* parsed,
           std::string* error);

// The arguments of main, without the program's name.
std::vector<std::string> Arguments(int argc, char** argv);

// A program's whole command line: --help (or -h) and --version anywhere are answered on out
// with status 0; otherwise args go to parse, and a refusal is said on err as
// "NAME: REASON (see --help)" with status 2. Returns the status to exit with, or nothing when
// the program goes on.
std::optional<int> Read(const Program& program, const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& err,
                        const std::function<bool(const std::vector<std::string>& args, std::string* error)>& parse);

// Read over main's arguments, answering on standard output and refusing on standard error;
// parse fills *options.
template <typename Options>
std::optional<int> Read(const Program& program, int argc, char** argv,
                        bool (*parse)(const std::vector<std::string>& args, Options* options, std::string* error),
                        Options* options) {
  return Read(program, Arguments(argc, argv), std::cout, std::cerr,
              [&](const std::vector<std::string>& args, std::string* error) { return parse(args, options, error); });
}

// The first half of Read: --help (or -h) or --version anywhere in args is answered on out.
// True when it was (the program then exits with status 0).
bool AnswerHelpOrVersion(const Program& program, const std::vector<std::string>& args, std::ostream& out);

// Refuses arguments after they were read (a combination only the show can judge): one line
// "NAME: REASON" on err. Returns status 2.
int Refuse(const Program& program, const std::string& reason, std::ostream& err);

// A whole word as a number: an integer of T, or a finite floating-point number. False for
// anything else (empty, signs or letters after it, out of range).
template <typename T>
bool ReadNumber(const std::string& text, T* value) {
  const char* end = text.data() + text.size();
  T read{};
  const auto [ptr, ec] = std::from_chars(text.data(), end, read);
  if (text.empty() || ec != std::errc() || ptr != end) return false;
  if constexpr (std::is_floating_point_v<T>) {
    if (!std::isfinite(read)) return false;
  }
  *value = read;
  return true;
}

template <typename T>
Option Number(std::vector<std::string> names, const char* value, T* to, T low, T high, std::string refusal,
              std::string note) {
  return {std::move(names), value, [=](const std::string& text, std::string* error) {
            T read{};
            if (ReadNumber(text, &read) && read >= low && read <= high) {
              *to = read;
              return true;
            }
            *error = refusal + " " + text + note;
            return false;
          }};
}

}  // namespace frontend
