#include "store/save_journal.h"

#include <set>

#include "common/utf8_path.h"
#include "platform/files.h"
#include "store/ranking_file.h"
#include "store/replay_file.h"
#include "store/staged_file.h"

namespace pm {

namespace {

constexpr const char* kHeader = "pelmarrow ranking save 1";
// How many journals can be set aside in one folder before the next one cannot.
constexpr int kAsideNames = 100;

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

// A folder's one spelling; lexically normal and absolute when the system cannot tell more.
std::filesystem::path PhysicalFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
  if (ec) absolute = folder;
  std::filesystem::path physical = std::filesystem::weakly_canonical(absolute, ec);
  if (ec) physical = absolute.lexically_normal();
  // "a/b/" and "a/b" are one folder.
  if (!physical.has_filename() && physical.has_relative_path()) physical = physical.parent_path();
  return physical;
}

}  // namespace

std::filesystem::path JournalFile(const std::filesystem::path& dir) { return dir / ".pelmarrow.journal"; }

std::filesystem::path PhysicalName(const std::filesystem::path& file) {
  return PhysicalFolder(FolderOf(file)) / file.filename();
}

std::string FormatJournal(const std::filesystem::path& dir, const std::vector<JournalStep>& steps) {
  // A file in the folder by its name alone, so that the journal holds however the folder is
  // spelled when it is read again (a relative path then, an absolute one at the next start);
  // any other (where a link points) by the one spelling of its name that every working
  // folder and every spelling of the data folder lead back to.
  const std::filesystem::path folder = PhysicalFolder(dir);
  const auto name = [&folder](const std::filesystem::path& p) {
    const std::filesystem::path physical = PhysicalName(p);
    return Escape(physical.parent_path() == folder ? p.filename() : physical);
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

std::optional<std::string> RefusedStep(Files& files, const std::filesystem::path& dir,
                                       const std::vector<JournalStep>& steps) {
  // The names a save writes, and those it may remove, in their one spelling: each name of the
  // folder's own and the file its link points to.
  std::set<std::filesystem::path> ranking, replays;
  const auto add = [&files](std::set<std::filesystem::path>& to, const std::filesystem::path& name) {
    to.insert(PhysicalName(name));
    std::error_code ec;
    const std::filesystem::path final = files.FinalName(name, ec);
    if (!ec) to.insert(PhysicalName(final));
  };
  add(ranking, dir / kRankFile);
  for (int p = 0; p < kRankPositions; ++p) add(replays, dir / ReplayFileName(p));

  for (const JournalStep& s : steps) {
    const std::filesystem::path to = PhysicalName(s.to);
    if (s.kind == JournalStep::Kind::Remove) {
      // A replay that goes where the entry moving down had none; never the ranking, even
      // through a replay's link.
      if (replays.count(to) == 0 || ranking.count(to) != 0) return "it removes " + Utf8(s.to) + ", which is no replay";
    } else if (ranking.count(to) == 0 && replays.count(to) == 0) {
      return "it writes " + Utf8(s.to) + ", which is neither the ranking nor a replay";
    }
    // A folder in a target's place can be neither replaced nor removed, now or later.
    std::error_code probe;
    if (files.Kind(s.to, probe) == FileKind::Directory) return Utf8(s.to) + " is a folder";
    if (s.kind == JournalStep::Kind::Remove) continue;
    const std::filesystem::path from = PhysicalName(s.from);
    if (from.parent_path() != to.parent_path() || !StagedFile::IsTempOf(Utf8(from.filename()), to))
      return "it renames " + Utf8(s.from) + ", which is no staged file of " + Utf8(s.to);
    // The staged file itself, not what a link in its place points to: a regular file, or
    // gone when the step was done before.
    std::error_code ec;
    const std::filesystem::path final = files.FinalName(s.from, ec);
    if (!ec && PhysicalName(final) != from) return Utf8(s.from) + " is a symbolic link";
    const FileKind kind = ec ? FileKind::Other : files.Kind(s.from, ec);
    if (ec) return "cannot look at " + Utf8(s.from) + " (" + ec.message() + ")";
    if (kind == FileKind::Directory) return Utf8(s.from) + " is a folder";
    if (kind == FileKind::Other) return Utf8(s.from) + " is not a regular file";
  }
  return std::nullopt;
}

bool SetAsideJournal(Files& files, const std::filesystem::path& dir, std::filesystem::path& aside,
                     std::error_code& error) {
  const std::filesystem::path journal = JournalFile(dir);
  error.clear();
  for (int n = 1; n <= kAsideNames; ++n) {
    aside = dir / (Utf8(journal.filename()) + ".aside-" + std::to_string(n));
    // Under the folder's lock no other game names one meanwhile.
    if (files.Kind(aside, error) != FileKind::Missing || error) {
      if (error) return false;
      continue;
    }
    return files.Replace(journal, aside, error) && files.SyncFolder(dir, error);
  }
  error = std::make_error_code(std::errc::file_exists);
  return false;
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
