#pragma once
// GNU-style command lines: long options given as "--name VALUE" or "--name=VALUE", flags,
// operands anywhere, and "--" before operands that start with "-".
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pm {

struct OptionRule {
  std::string name;  // without the dashes
  bool takesValue = false;
  char shortName = 0;  // a one-letter alias ("-h"), or 0
};

struct CommandLine {
  std::map<std::string, std::string> values;  // option name to its value ("" for a flag); the last one wins
  std::vector<std::string> operands;
  std::string error;  // why the command line is wrong; empty when it is right

  bool Has(const std::string& name) const { return values.count(name) != 0; }
  std::optional<std::string> Value(const std::string& name) const {
    const auto it = values.find(name);
    return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
};

inline CommandLine ParseCommandLine(const std::vector<std::string>& args, const std::vector<OptionRule>& rules) {
  CommandLine line;
  const auto find = [&](std::string_view name, char shortName) -> const OptionRule* {
    for (const OptionRule& s : rules)
      if ((!name.empty() && s.name == name) || (shortName != 0 && s.shortName == shortName)) return &s;
    return nullptr;
  };
  bool operandsOnly = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (operandsOnly || a.size() < 2 || a[0] != '-') {
      line.operands.push_back(a);
      continue;
    }
    if (a == "--") {
      operandsOnly = true;
      continue;
    }
    const bool isLong = a[1] == '-';
    const size_t equals = isLong ? a.find('=') : std::string::npos;
    const std::string name = isLong ? a.substr(2, equals == std::string::npos ? std::string::npos : equals - 2) : "";
    const OptionRule* rule = isLong ? find(name, 0) : (a.size() == 2 ? find("", a[1]) : nullptr);
    if (rule == nullptr) {
      line.error = "unknown option " + a;
      return line;
    }
    if (!rule->takesValue) {
      if (equals != std::string::npos) {
        line.error = "--" + rule->name + " takes no value";
        return line;
      }
      line.values[rule->name] = "";
    } else if (equals != std::string::npos) {
      line.values[rule->name] = a.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      line.values[rule->name] = args[++i];
    } else {
      line.error = "--" + rule->name + " needs a value";
      return line;
    }
  }
  return line;
}

}  // namespace pm
