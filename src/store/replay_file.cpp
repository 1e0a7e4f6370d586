#include "store/replay_file.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "common/utf8_path.h"
#include "store/text_file.h"

namespace pm {

namespace {

constexpr int kMaxBlockCount = kBlockSeqEntries - 1;
// Room for the longest line, the 10241 colours, with some to spare.
constexpr size_t kReplayLineBytes = 16 * 1024;
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr size_t kReplayLines = 3;

// -1 for anything that is not a hexadecimal digit.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The digit at index i of a line; past its end, or where no digit stands, 0.
uint8_t DigitAt(std::string_view line, size_t i) {
  if (i >= line.size()) return 0;
  const int v = HexValue(line[i]);
  return static_cast<uint8_t>(v < 0 ? 0 : v);
}

// The colour count of line 2: blanks anywhere are left out, the hexadecimal digits up to the
// first other character are read, and a count beyond the last entry is taken as the last entry.
int ParseCount(std::string_view line) {
  int n = 0;
  for (const char c : line) {
    if (c == ' ' || c == '\t') continue;
    const int v = HexValue(c);
    if (v < 0) break;
    n = std::min(n * 16 + v, kMaxBlockCount + 1);  // saturates, so "FFFFFFFF" cannot overflow
  }
  return std::min(n, kMaxBlockCount);
}

void ParseLines(std::string_view line1, std::string_view line2, std::string_view line3, Record& record) {
  for (size_t i = 0; i < record.ReplayData.size(); ++i) record.ReplayData[i] = DigitAt(line1, i);
  const size_t n = static_cast<size_t>(ParseCount(line2));
  for (size_t i = 0; i <= n; ++i) record.BlockSeq[i] = DigitAt(line3, i);
}

}  // namespace

const size_t kMaxReplayBytes = kReplayLines * (kReplayLineBytes + 2);

std::string ReplayFileName(int position) { return "Rank" + std::to_string(position) + ".Replay"; }

std::string FormatReplay(const Record& record) {
  std::string out;
  out.reserve(record.ReplayData.size() + record.BlockSeq.size() + 16);
  // Every value held is below 16; should one not be, it still writes one digit.
  for (const uint8_t v : record.ReplayData) out += kHexDigits[v & 0xF];
  out += "\r\n";

  // A count outside the array is written as the nearest count that fits, so line 3 never
  // reads outside BlockSeq and the file loads back as written.
  const int count = std::clamp<int>(record.BlockCount, 0, kMaxBlockCount);
  std::string digits;
  for (int v = count; v > 0; v /= 16) digits.insert(digits.begin(), kHexDigits[v % 16]);
  out += digits.empty() ? "0" : digits;
  out += "\r\n";

  for (int i = 0; i <= count; ++i) out += kHexDigits[record.BlockSeq[static_cast<size_t>(i)] & 0xF];
  out += "\r\n";
  return out;
}

bool SaveReplay(Files& files, const Record& record, const std::filesystem::path& dir, int position) {
  return WriteFileAtomically(files, dir / ReplayFileName(position), FormatReplay(record));
}

bool LoadReplay(Files& files, Record& record, const std::filesystem::path& dir, int position, std::error_code& error) {
  return LoadReplayFile(files, record, dir / ReplayFileName(position), error);
}

namespace {

// The three lines of a replay file; a file of fewer reads the missing ones as empty lines.
std::array<std::string, kReplayLines> ThreeLines(std::vector<std::string> lines) {
  std::array<std::string, kReplayLines> three;
  for (size_t i = 0; i < lines.size() && i < three.size(); ++i) three[i] = std::move(lines[i]);
  return three;
}

std::optional<std::array<std::string, kReplayLines>> ReplayLines(Files& files, const std::filesystem::path& file,
                                                                 std::error_code& error) {
  std::optional<std::vector<std::string>> lines = ReadLines(files, file, kReplayLines, kReplayLineBytes, error);
  if (!lines) return std::nullopt;
  return ThreeLines(std::move(*lines));
}

// Takes the lines for a replay only when the first is a run of hexadecimal digits: a damaged
// replay still loads, a picture or a letter does not.
std::string ParseGivenLines(const std::array<std::string, kReplayLines>& lines, Record& record,
                            const std::string& name) {
  const std::string& first = lines[0];
  if (first.empty() || !std::all_of(first.begin(), first.end(), [](char c) { return HexValue(c) >= 0; }))
    return name + " is not a replay file";
  ParseLines(first, lines[1], lines[2], record);
  return {};
}

}  // namespace

bool LoadReplayFile(Files& files, Record& record, const std::filesystem::path& file, std::error_code& error) {
  const std::optional<std::array<std::string, kReplayLines>> lines = ReplayLines(files, file, error);
  if (!lines) return false;
  ParseLines((*lines)[0], (*lines)[1], (*lines)[2], record);
  return true;
}

std::string LoadGivenReplay(Files& files, Record& record, const std::filesystem::path& file) {
  std::error_code ec;
  const std::optional<std::array<std::string, kReplayLines>> lines = ReplayLines(files, file, ec);
  if (!lines) return "cannot open " + Utf8(file) + " (" + ec.message() + ")";
  return ParseGivenLines(*lines, record, Utf8(file));
}

std::string ReadGivenReplay(std::string_view bytes, Record& record, const std::string& name) {
  return ParseGivenLines(ThreeLines(SplitLines(bytes, kReplayLines, kReplayLineBytes)), record, name);
}

}  // namespace pm
