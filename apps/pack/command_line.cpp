// Command line of demo-pack (see command_line.h).
#include "apps/pack/command_line.h"

#include <cstdint>

#include "anim/filesystem.h"
#include "tools/pack/pack.h"

const frontend::Program kPackProgram = {
    "demo-pack",
    "usage: demo-pack create ARCHIVE [--method stored|lzss|lzari] FILE...\n"
    "       demo-pack list ARCHIVE\n"
    "       demo-pack extract ARCHIVE NAME OUTFILE\n"
    "       demo-pack anim ARCHIVE [--method stored|lzss|lzari] EV2FILE IMAGE...\n"
    "(the default method is lzss)\n"};

namespace {

using Operands = std::vector<std::string>;

// A command: its name, the fewest and most operands it takes (the archive first), what is said
// when they do not fit, and the packer's work it does.
struct Command {
  const char* name;
  size_t least, most;
  const char* needs;
  pack::Outcome (*run)(const Operands& operands, int16_t method, std::ostream& out);
};
const Command kCommands[] = {
    {"create", 2, SIZE_MAX, "create needs an archive and at least one file",
     [](const Operands& o, int16_t method, std::ostream&) { return pack::Create(o[0], {o.begin() + 1, o.end()}, method); }},
    {"list", 1, 1, "list needs exactly one archive",
     [](const Operands& o, int16_t, std::ostream& out) { return pack::List(o[0], out); }},
    {"extract", 3, 3, "extract needs an archive, an entry name and an output file",
     [](const Operands& o, int16_t, std::ostream&) { return pack::Extract(o[0], o[1], o[2]); }},
    {"anim", 2, SIZE_MAX, "anim needs an archive, an anim.ev2 file and the frame images",
     [](const Operands& o, int16_t method, std::ostream&) {
       return pack::Anim(o[0], o[1], {o.begin() + 2, o.end()}, method);
     }},
};

struct PackOptions {
  const Command* command = nullptr;
  Operands operands;  // after the command: the archive first
  int16_t method = kMethodLzss;
};

bool ParsePackOptions(const std::vector<std::string>& args, PackOptions* options, std::string* error) {
  const std::vector<frontend::Option> table = {
      {{"--method"}, "stored, lzss or lzari", [&](const std::string& value, std::string* why) {
         if (pack::MethodByName(value, &options->method)) return true;
         *why = "unknown method \"" + value + "\": use stored, lzss or lzari";
         return false;
       }},
  };
  frontend::Parsed parsed;
  if (!frontend::Parse(table, args, &parsed, error)) return false;
  if (parsed.operands.empty()) {
    *error = "a command is needed: create, list, extract or anim";
    return false;
  }
  for (const Command& command : kCommands)
    if (parsed.operands[0] == command.name) options->command = &command;
  if (!options->command) {
    *error = "unknown command \"" + parsed.operands[0] + "\"";
    return false;
  }
  options->operands.assign(parsed.operands.begin() + 1, parsed.operands.end());
  if (options->operands.size() < options->command->least || options->operands.size() > options->command->most) {
    *error = options->command->needs;
    return false;
  }
  return true;
}

}  // namespace

int PackMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  PackOptions options;
  if (std::optional<int> status = frontend::Read(kPackProgram, args, out, err, [&](const auto& a, std::string* error) {
        return ParsePackOptions(a, &options, error);
      }))
    return *status;
  const pack::Outcome outcome = options.command->run(options.operands, options.method, out);
  if (outcome.status != pack::kExitOk) err << kPackProgram.name << ": " << outcome.message << "\n";
  return outcome.status;
}
