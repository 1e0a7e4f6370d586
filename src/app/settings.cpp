#include "app/settings.h"

#include <algorithm>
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
      if (section != "display" && section != "keys" && section != "online") warn("unknown section [" + section + "]");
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
    } else if (section == "online" && key == "server") {
      // An empty value is no server, as having no line at all.
      std::string why;
      if (value.empty()) settings.server.reset();
      else if (std::optional<WorldServer> server = ParseWorldServer(value, why)) settings.server = std::move(server);
      else warn("server: " + why);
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

namespace {

// One line of the file as its bytes stand: its text and its end ("\r\n", "\n", "\r", or
// nothing for a last line without one), the line ends the reader knows.
struct RawLine {
  std::string_view body;
  std::string_view end;
};

std::vector<RawLine> SplitKeepingEnds(std::string_view text) {
  std::vector<RawLine> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t stop = std::min(text.find_first_of("\r\n", at), text.size());
    size_t next = stop;
    if (stop < text.size()) next += text.compare(stop, 2, "\r\n") == 0 ? 2 : 1;
    lines.push_back({text.substr(at, stop - at), text.substr(stop, next - stop)});
    at = next;
  }
  return lines;
}

// The line with its value replaced by value: the bytes before and after the old value stay;
// an empty value is written after "= ", before any comment.
std::string WithValue(std::string_view body, size_t equals, const std::string& value) {
  const size_t end = ValueEnd(body, equals + 1);
  const size_t first = body.find_first_not_of(" \t", equals + 1);
  if (first == std::string_view::npos || first >= end) {
    const std::string comment(body.substr(end));
    return std::string(body.substr(0, equals)) + "= " + value + (comment.empty() ? "" : " " + comment);
  }
  const size_t last = body.find_last_not_of(" \t", end - 1) + 1;
  return std::string(body.substr(0, first)) + value + std::string(body.substr(last));
}

}  // namespace

std::string WithSetting(std::string_view text, const std::string& section, const std::string& key,
                        const std::string& value) {
  const std::vector<RawLine> lines = SplitKeepingEnds(text);
  std::string current;
  std::optional<size_t> winner;      // the key's last line in the section: the one a reader keeps
  std::optional<size_t> sectionEnd;  // the line after the section's last setting
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string trimmed = Trim(lines[n].body);
    if (const std::optional<std::string> s = SectionOf(trimmed)) {
      current = *s;
      if (current == section) sectionEnd = n + 1;
      continue;
    }
    if (current != section || IsComment(trimmed)) continue;
    sectionEnd = n + 1;
    const size_t equals = lines[n].body.find('=');
    if (equals != std::string_view::npos && Trim(lines[n].body.substr(0, equals)) == key) winner = n;
  }
  // New lines end as the file's lines do.
  std::string_view eol = "\n";
  for (const RawLine& line : lines)
    if (!line.end.empty()) {
      eol = line.end;
      break;
    }
  std::string out;
  for (size_t n = 0; n < lines.size(); ++n) {
    if (!winner && sectionEnd == n) out += key + " = " + value + std::string(eol);
    if (winner == n) out += WithValue(lines[n].body, lines[n].body.find('='), value);
    else out += lines[n].body;
    // A last line without its end gets one when a line comes after it.
    const bool more = n + 1 < lines.size() || (!winner && (sectionEnd == n + 1 || !sectionEnd));
    out += lines[n].end.empty() && more ? eol : lines[n].end;
  }
  if (!winner && sectionEnd == lines.size()) {
    out += key + " = " + value + std::string(eol);
  } else if (!winner && !sectionEnd) {
    if (!lines.empty() && !Trim(lines.back().body).empty()) out += eol;
    out += "[" + section + "]" + std::string(eol) + key + " = " + value + std::string(eol);
  }
  return out;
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
  // A file cut at the reader's limits is not written: a change past the cut would not be read.
  writable_ = lines->size() < kSettingsLines;
  for (const std::string& line : *lines) writable_ = writable_ && line.size() < kSettingsLineBytes;
  std::vector<std::string> warnings;
  settings_ = ParseSettings(*lines, file_, isKey, warnings);
  for (const std::string& w : warnings) std::cerr << "pelmarrow: " << w << '\n';
}

bool SettingsFile::Set(const std::string& section, const std::string& key, const std::string& value) {
  if (folder_.empty()) return false;
  if (!writable_) {
    std::cerr << "pelmarrow: " << Utf8(file_) << " is not written over, as it could not be read whole; "
              << key << " = " << value << " holds for this run\n";
    return false;
  }
  const auto cannot = [&](const std::string& what, const std::error_code& ec) {
    std::cerr << "pelmarrow: cannot " << what << " " << Utf8(file_) << " (" << ec.message() << ")\n";
    return false;
  };
  std::error_code ec;
  if (!files_.MakeFolder(folder_, ec)) return cannot("write", ec);
  // A settings file that is a link (to a dotfile kept elsewhere, say) is written where it
  // points, so the link stays and goes on being read.
  const std::filesystem::path target = files_.FinalName(file_, ec);
  const FileKind kind = ec ? FileKind::Other : files_.Kind(target, ec);
  if (ec) return cannot("write", ec);
  if (kind == FileKind::Directory) return cannot("write", std::make_error_code(std::errc::is_a_directory));
  if (kind == FileKind::Other) return cannot("write", NotARegularFile());
  // The file as it is now, so that lines changed by hand while the game ran are kept too.
  std::string text;
  if (kind == FileKind::Regular) {
    std::optional<std::string> bytes = ReadSmallFile(files_, target, kSettingsLines * (kSettingsLineBytes + 2), ec);
    if (!bytes) return cannot("read", ec);
    text = std::move(*bytes);
  }
  return WriteFileAtomically(files_, target, WithSetting(text, section, key, value));
}

}  // namespace pm
