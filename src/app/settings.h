#pragma once
// The settings file: the scale, fullscreen, the key bindings and the world ranking's server,
// in an INI file of lines "key = value" under "[display]", "[keys]" and "[online]". A line that is not understood is reported
// and kept as it stands; writing a setting changes only its own line.
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "online/world_server.h"

namespace pm {

class Files;

// The five game keys a binding can add a key to, in this order.
constexpr std::array<const char*, 5> kBindableKeys = {"left", "right", "up", "down", "rotate"};

struct Settings {
  std::optional<int> scale;  // 0: auto
  std::optional<bool> fullscreen;
  std::array<std::optional<std::string>, 5> keys;  // SDL key names, for kBindableKeys
  std::optional<WorldServer> server;  // the world ranking's server; none: every game is local
};

// Whether an SDL key name names a key.
using KeyNameCheck = std::function<bool(std::string_view)>;

// The settings of the file's lines; each line that is not understood (an unknown key, a bad
// value, a binding that names no key, something that is no setting) adds a warning naming the
// file and the line number, and the setting keeps its default.
Settings ParseSettings(const std::vector<std::string>& lines, const std::filesystem::path& file,
                       const KeyNameCheck& isKey, std::vector<std::string>& warnings);

// The file's text with key in section set to value. The line that sets it last (the one a
// reader keeps, when it is set twice) has its value replaced, its other bytes kept; else a
// line is added at the end of the section, else the section at the end of the file. Every
// other byte stays, and added lines end as the file's own lines do.
std::string WithSetting(std::string_view text, const std::string& section, const std::string& key,
                        const std::string& value);

// The settings file, read once and written again when the player changes a setting.
class SettingsFile {
 public:
  // Reads folder/settings.ini (a missing file is no settings at all); warnings as above go to
  // standard error, one line each.
  SettingsFile(Files& files, std::filesystem::path folder, const KeyNameCheck& isKey);
  const Settings& settings() const { return settings_; }
  const std::filesystem::path& file() const { return file_; }
  // Sets and writes one setting, atomically, into the file as it is then (through a symbolic
  // link, to the file it points to); a failure is said in one line and changes nothing. A file
  // that could not be read whole is not written over.
  bool Set(const std::string& section, const std::string& key, const std::string& value);

 private:
  Files& files_;
  std::filesystem::path folder_;
  std::filesystem::path file_;
  Settings settings_;
  bool writable_ = true;  // false for a file that could not be read whole: it is never written over
};

}  // namespace pm
