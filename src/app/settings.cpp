#include "app/settings.h"

#include <iostream>

#include "app/game_options.h"
#include "common/utf8_path.h"
#include "platform/files.h"
#include "store/text_file.h"

namespace pm {

namespace {

constexpr size_t kSettingsLines = 1000;
constexpr size_t kSettingsLineBytes = 4096;

std::string Trim(std::string_view s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const size_t last = s.find_last_not_of(" \t");
  return std::string(s.substr(first, last - first + 1));
}

// Where the value of a "key = value" line ends: at a comment (";" or "#" after a blank) or at
// the end of the line.
size_t ValueEnd(std::string_view line, size_t from) {
  for (size_t i = from; i < line.size(); ++i)
    if ((line[i] == ';' || line[i] == '#') && i > from && (line[i - 1] == ' ' || line[i - 1] == '\t')) return i;
  return line.size();
}

bool IsComment(const std::string& trimmed) { return trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#'; }

std::optional<std::string> SectionOf(const std::string& trimmed) {
  if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']') return std::nullopt;
  return Trim(std::string_view(trimmed).substr(1, trimmed.size() - 2));
}

std::optional<bool> ParseYesNo(const std::string& v) {
  if (v == "yes" || v == "true" || v == "on" || v == "1") return true;
  if (v == "no" || v == "false" || v == "off" || v == "0") return false;
  return std::nullopt;
}

}  // namespace

Settings ParseSettings(const std::vector<std::string>& lines, const std::filesystem::path& file,
                       const KeyNameCheck& isKey, std::vector<std::string>& warnings) {
  Settings settings;
  std::string section;
  for (size_t n = 0; n < lines.size(); ++n) {
    const auto warn = [&](const std::string& what) {
      warnings.push_back(Utf8(file) + " line " + std::to_string(n + 1) + ": " + what + "; ignored");
    };
    const std::string trimmed = Trim(lines[n]);
    if (IsComment(trimmed)) continue;
    if (const std::optional<std::string> s = SectionOf(trimmed)) {
      section = *s;
      if (section != "display" && section != "keys") warn("unknown section [" + section + "]");
      continue;
    }
    const size_t equals = lines[n].find('=');
    if (equals == std::string::npos) {
      warn("not a setting");
      continue;
    }
    const std::string key = Trim(std::string_view(lines[n]).substr(0, equals));
    const std::string value = Trim(std::string_view(lines[n]).substr(equals + 1, ValueEnd(lines[n], equals + 1) - equals - 1));
    if (section == "display" && key == "scale") {
      if (const std::optional<int> scale = ParseScale(value)) settings.scale = scale;
      else warn("scale is auto or a whole number from 1 to 100, not \"" + value + "\"");
    } else if (section == "display" && key == "fullscreen") {
      if (const std::optional<bool> on = ParseYesNo(value)) settings.fullscreen = on;
      else warn("fullscreen is yes or no, not \"" + value + "\"");
    } else if (section == "keys") {
      size_t k = 0;
      while (k < kBindableKeys.size() && key != kBindableKeys[k]) ++k;
      if (k == kBindableKeys.size()) warn("unknown key \"" + key + "\"");
      else if (value.empty() || !isKey(value)) warn("\"" + value + "\" names no key; " + key + " keeps its default");
      else settings.keys[k] = value;
    } else {
      warn("unknown key \"" + key + "\"" + (section.empty() ? " outside a section" : " in [" + section + "]"));
    }
  }
  return settings;
}

std::vector<std::string> WithSetting(std::vector<std::string> lines, const std::string& section, const std::string& key,
                                     const std::string& value) {
  std::string current;
  std::optional<size_t> sectionEnd;  // the line after the section's last setting
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string trimmed = Trim(lines[n]);
    if (const std::optional<std::string> s = SectionOf(trimmed)) {
      current = *s;
      if (current == section) sectionEnd = n + 1;
      continue;
    }
    if (current != section || IsComment(trimmed)) continue;
    sectionEnd = n + 1;
    const size_t equals = lines[n].find('=');
    if (equals == std::string::npos || Trim(std::string_view(lines[n]).substr(0, equals)) != key) continue;
    const size_t end = ValueEnd(lines[n], equals + 1);
    const std::string rest = lines[n].substr(end);  // a comment after the value stays
    lines[n] = lines[n].substr(0, equals) + "= " + value + (rest.empty() ? "" : " " + rest);
    return lines;
  }
  if (sectionEnd) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*sectionEnd), key + " = " + value);
  } else {
    if (!lines.empty() && !Trim(lines.back()).empty()) lines.push_back("");
    lines.push_back("[" + section + "]");
    lines.push_back(key + " = " + value);
  }
  return lines;
}

SettingsFile::SettingsFile(Files& files, std::filesystem::path folder, const KeyNameCheck& isKey)
    : files_(files), folder_(std::move(folder)), file_(folder_ / "settings.ini") {
  if (folder_.empty()) return;
  std::error_code ec;
  const std::optional<std::vector<std::string>> lines = ReadLines(files_, file_, kSettingsLines, kSettingsLineBytes, ec);
  if (!lines) {
    if (ec != std::errc::no_such_file_or_directory) {
      std::cerr << "pelmarrow: cannot read " << Utf8(file_) << " (" << ec.message() << "); the defaults hold\n";
      writable_ = false;
    }
    return;
  }
  lines_ = *lines;
  // A file cut at the reader's limits would lose its rest if it were written again.
  writable_ = lines_.size() < kSettingsLines;
  for (const std::string& line : lines_) writable_ = writable_ && line.size() < kSettingsLineBytes;
  std::vector<std::string> warnings;
  settings_ = ParseSettings(lines_, file_, isKey, warnings);
  for (const std::string& w : warnings) std::cerr << "pelmarrow: " << w << '\n';
}

bool SettingsFile::Set(const std::string& section, const std::string& key, const std::string& value) {
  if (folder_.empty()) return false;
  if (!writable_) {
    std::cerr << "pelmarrow: " << Utf8(file_) << " is not written over, as it could not be read whole; "
              << key << " = " << value << " holds for this run\n";
    return false;
  }
  std::vector<std::string> lines = WithSetting(lines_, section, key, value);
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  std::error_code ec;
  if (!files_.MakeFolder(folder_, ec)) {
    std::cerr << "pelmarrow: cannot write " << Utf8(file_) << " (" << ec.message() << ")\n";
    return false;
  }
  if (!WriteFileAtomically(files_, file_, text)) return false;
  lines_ = std::move(lines);
  return true;
}

}  // namespace pm
