#include "store/save_journal.h"

#include <set>

#include "common/utf8_path.h"
#include "platform/files.h"

namespace pm {

namespace {

constexpr const char* kHeader = "pelmarrow ranking save 1";

// A name on one line of its own: the bytes that could end or split the line, and the escape
// itself, are written as %XX.
std::string Escape(const std::filesystem::path& name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char byte : Utf8(name)) {
    const auto c = static_cast<unsigned char>(byte);
    if (c <= ' ' || c == '%' || c == 0x7F) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A name as written by Escape; a relative one lies in dir.
std::optional<std::filesystem::path> Unescape(const std::filesystem::path& dir, std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  if (out.empty()) return std::nullopt;
  const std::filesystem::path name = PathFromUtf8(out);
  return name.is_absolute() ? name : dir / name;
}

}  // namespace

std::filesystem::path JournalFile(const std::filesystem::path& dir) { return dir / ".pelmarrow.journal"; }

std::string FormatJournal(const std::filesystem::path& dir, const std::vector<JournalStep>& steps) {
  // A file in the folder by its name alone, so that the journal holds however the folder is
  // spelled when it is read again (a relative path then, an absolute one at the next start);
  // any other (where a link points) by its absolute path.
  const std::filesystem::path folder = dir.lexically_normal();
  const auto name = [&folder](const std::filesystem::path& p) {
    if (FolderOf(p).lexically_normal() == folder) return Escape(p.filename());
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(p, ec);
    return Escape(ec ? p : absolute);
  };
  std::string out = std::string(kHeader) + "\n";
  for (const JournalStep& s : steps) {
    if (s.kind == JournalStep::Kind::Rename) {
      out += "rename " + name(s.from) + " " + name(s.to) + "\n";
    } else {
      out += "remove " + name(s.to) + "\n";
    }
  }
  out += "end\n";  // a journal without its end was not written by a finished save
  return out;
}

std::optional<std::vector<JournalStep>> ParseJournal(const std::filesystem::path& dir,
                                                     const std::vector<std::string>& lines) {
  if (lines.size() < 2 || lines.front() != kHeader || lines.back() != "end") return std::nullopt;
  std::vector<JournalStep> steps;
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    const std::string_view line = lines[i];
    std::vector<std::string_view> words;
    for (size_t at = 0; at <= line.size();) {
      const size_t space = line.find(' ', at);
      const size_t end = space == std::string_view::npos ? line.size() : space;
      words.push_back(line.substr(at, end - at));
      at = end + 1;
    }
    JournalStep step;
    if (words.size() == 3 && words[0] == "rename") {
      const auto from = Unescape(dir, words[1]);
      const auto to = Unescape(dir, words[2]);
      if (!from || !to) return std::nullopt;
      step = JournalStep{JournalStep::Kind::Rename, *from, *to};
    } else if (words.size() == 2 && words[0] == "remove") {
      const auto to = Unescape(dir, words[1]);
      if (!to) return std::nullopt;
      step = JournalStep{JournalStep::Kind::Remove, {}, *to};
    } else {
      return std::nullopt;
    }
    steps.push_back(std::move(step));
  }
  return steps;
}

bool CarryOut(Files& files, const std::vector<JournalStep>& steps, std::error_code& error) {
  std::set<std::filesystem::path> touched;
  for (const JournalStep& s : steps) {
    touched.insert(FolderOf(s.to));
    if (s.kind == JournalStep::Kind::Remove) {
      if (!files.Remove(s.to, error)) return false;
      continue;
    }
    std::error_code probe;
    if (files.Kind(s.from, probe) == FileKind::Missing && !probe) continue;  // done before
    if (!files.Replace(s.from, s.to, error)) return false;
  }
  for (const std::filesystem::path& folder : touched)
    if (!files.SyncFolder(folder, error)) return false;
  return true;
}

}  // namespace pm
