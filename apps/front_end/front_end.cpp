// The programs' one front end (see front_end.h).
#include "apps/front_end/front_end.h"

#include <algorithm>

#ifndef DEMO_VERSION
#define DEMO_VERSION "unknown"
#endif

namespace frontend {

namespace {

const Option* Find(const std::vector<Option>& table, const std::string& name) {
  for (const Option& option : table)
    if (std::find(option.names.begin(), option.names.end(), name) != option.names.end()) return &option;
  return nullptr;
}

}  // namespace

Option Flag(std::vector<std::string> names, bool* on) {
  return {std::move(names), nullptr, [on](const std::string&, std::string*) { return *on = true; }};
}

Option Text(std::vector<std::string> names, const char* value, std::string* to) {
  return {std::move(names), value, [to](const std::string& given, std::string*) {
            *to = given;
            return true;
          }};
}

bool Parse(const std::vector<Option>& table, const std::vector<std::string>& args, Parsed* parsed,
           std::string* error) {
  bool options = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!options || arg.size() < 2 || arg[0] != '-') {
      parsed->operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options = false;
      continue;
    }
    // "--opt=V" carries its value in the same word.
    const size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
    const std::string name = arg.substr(0, equals);
    const Option* option = Find(table, name);
    if (!option) {
      *error = "unknown option " + name;
      return false;
    }
    std::string value;
    if (option->valueOptional) {
      if (equals != std::string::npos) value = arg.substr(equals + 1);
    } else if (!option->value) {
      if (equals != std::string::npos) {
        *error = name + " takes no value";
        return false;
      }
    } else if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      *error = name + " needs a value: " + option->value;
      return false;
    }
    parsed->given.push_back(option->names.front());
    if (option->take && !option->take(value, error)) return false;
    if (option->endsOptions) options = false;
  }
  return true;
}

std::vector<std::string> Arguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

bool AnswerHelpOrVersion(const Program& program, const std::vector<std::string>& args, std::ostream& out) {
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") {
      out << program.usage << std::flush;
      return true;
    }
    if (arg == "--version") {
      out << program.name << " " << DEMO_VERSION << "\n" << std::flush;
      return true;
    }
  }
  return false;
}

std::optional<int> Read(const Program& program, const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& err,
                        const std::function<bool(const std::vector<std::string>& args, std::string* error)>& parse) {
  if (AnswerHelpOrVersion(program, args, out)) return 0;
  std::string error;
  if (parse(args, &error)) return std::nullopt;
  err << program.name << ": " << error << " (see --help)\n" << std::flush;
  return kExitBadArguments;
}

int Refuse(const Program& program, const std::string& reason, std::ostream& err) {
  err << program.name << ": " << reason << "\n" << std::flush;
  return kExitBadArguments;
}

}  // namespace frontend
