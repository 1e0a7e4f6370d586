#include "store/ranking_file.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>
#include <vector>

#include "common/round_even.h"
#include "common/utf8_path.h"
#include "store/text_file.h"

namespace pm {

namespace {

constexpr size_t kRankLines = 2 * kRankPositions;
// Far above any name the game writes; a longer line is cut here rather than held whole.
constexpr size_t kRankLineBytes = 64 * 1024;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Walks a score line with its blanks left out, wherever they stand.
class BlankFreeCursor {
 public:
  explicit BlankFreeCursor(std::string_view text) : text_(text) {}
  // The next character that is not a blank; '\0' at the end.
  char Peek() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
    return at_ < text_.size() ? text_[at_] : '\0';
  }
  char Take() {
    const char c = Peek();
    ++at_;
    return c;
  }
  bool AtEnd() {
    Peek();
    return at_ >= text_.size();
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

std::string TakeDigits(BlankFreeCursor& c) {
  std::string digits;
  while (IsDigit(c.Peek())) digits += c.Take();
  return digits;
}

// The power of ten of the number's first significant digit; nullopt when every digit is 0.
std::optional<int64_t> LeadingPower(const std::string& intPart, const std::string& fracPart, int64_t exponent) {
  const size_t i = intPart.find_first_not_of('0');
  if (i != std::string::npos) return static_cast<int64_t>(intPart.size() - i) - 1 + exponent;
  const size_t f = fracPart.find_first_not_of('0');
  if (f != std::string::npos) return -static_cast<int64_t>(f) - 1 + exponent;
  return std::nullopt;
}

void StripLineEnds(std::string& name) {
  std::erase_if(name, [](char c) { return c == '\r' || c == '\n'; });
}

}  // namespace

ScoreLine ParseScoreLine(std::string_view line) {
  ScoreLine result;
  BlankFreeCursor c(line);
  bool negative = false;
  if (c.Peek() == '+' || c.Peek() == '-') negative = c.Take() == '-';
  const std::string intPart = TakeDigits(c);
  std::string fracPart;
  if (c.Peek() == '.') {
    c.Take();
    fracPart = TakeDigits(c);
  }
  if (intPart.empty() && fracPart.empty()) return result;

  int64_t exponent = 0;
  if (c.Peek() == 'e' || c.Peek() == 'E') {
    c.Take();
    bool expNegative = false;
    if (c.Peek() == '+' || c.Peek() == '-') expNegative = c.Take() == '-';
    // Saturates far beyond any length a line can have, so the sum below cannot overflow.
    constexpr int64_t kExponentCap = int64_t{1} << 40;
    while (IsDigit(c.Peek())) exponent = std::min(exponent * 10 + (c.Take() - '0'), kExponentCap);
    if (expNegative) exponent = -exponent;  // "1e" without digits keeps 0: the number is 1
  }
  result.whole = c.AtEnd();

  // Beyond 32 bits the nearer end is the nearest value the format holds.
  const auto clamp = [&result, negative] {
    result.clamped = true;
    result.value = negative ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    return result;
  };
  // Decide the far ends by magnitude alone, so the conversion below never over- or underflows.
  const std::optional<int64_t> power = LeadingPower(intPart, fracPart, exponent);
  if (!power || *power < -1) return result;  // below 0.1: rounds to 0
  if (*power >= 10) return clamp();           // at least 10^10: outside 32 bits
  std::string text = intPart.empty() ? "0" : intPart;
  if (!fracPart.empty()) {
    text += '.';
    text += fracPart;
  }
  text += 'e';
  text += std::to_string(exponent);
  // The text is digits, a point and an exponent of our own making, far inside a double's
  // range: strtod reads it exactly rounded (the program never changes its locale, so the
  // point is a point), on every system and library.
  double value = std::strtod(text.c_str(), nullptr);
  if (negative) value = -value;

  const double rounded = RoundEven(value);
  if (rounded < std::numeric_limits<int32_t>::min() || rounded > std::numeric_limits<int32_t>::max()) return clamp();
  result.value = RoundToInt32(value);
  return result;
}

std::error_code LoadRanking(Files& files, RankingTable& table, const std::filesystem::path& dir,
                            std::string* damage) {
  table = RankingTable{};
  if (damage != nullptr) damage->clear();
  const auto damaged = [&](size_t line, const std::string& why) {
    if (damage != nullptr && damage->empty())
      *damage = "line " + std::to_string(line + 1) + " of " + Utf8(dir / kRankFile) + " " + why;
  };
  std::error_code error;
  // One byte more than is kept tells a line that was cut from one that just fits.
  std::optional<std::vector<std::string>> lines =
      ReadLines(files, dir / kRankFile, kRankLines, kRankLineBytes + 1, error);
  if (!lines) return error == std::errc::no_such_file_or_directory ? std::error_code() : error;
  // Line i of the file as the table keeps it, noting where that is less than the file holds.
  const auto line = [&](size_t i) -> const std::string& {
    std::string& text = (*lines)[i];
    if (text.size() > kRankLineBytes) {
      text.resize(kRankLineBytes);
      damaged(i, "is longer than " + std::to_string(kRankLineBytes) + " bytes");
    }
    return text;
  };
  for (size_t p = 0; p < kRankPositions; ++p) {
    if (2 * p >= lines->size()) break;
    table.RankName[p] = line(2 * p);
    if (2 * p + 1 >= lines->size()) break;
    const ScoreLine score = ParseScoreLine(line(2 * p + 1));
    if (!score.whole) damaged(2 * p + 1, "is not a score");
    table.RankScore[p] = score.value;
  }
  return {};
}

std::string RankingReadError(const std::filesystem::path& dir, const std::error_code& error) {
  return "cannot read " + Utf8(dir / kRankFile) + " (" + error.message() + ")";
}

std::string FormatRanking(const RankingTable& table) {
  std::string out;
  for (size_t p = 0; p < kRankPositions; ++p) {
    // A line end inside a name would shift every later line of the file.
    std::string name = table.RankName[p];
    StripLineEnds(name);
    const int32_t score = table.RankScore[p];
    out += name + "\r\n" + (score < 0 ? "" : " ") + std::to_string(score) + "\r\n";
  }
  return out;
}

bool SaveRanking(Files& files, const RankingTable& table, const std::filesystem::path& dir) {
  return WriteFileAtomically(files, dir / kRankFile, FormatRanking(table));
}

int FindPlace(const RankingTable& table, int32_t score) {
  if (score < table.RankScore[8]) return -1;
  for (int p = 0; p < kRankPositions; ++p) {
    if (table.RankScore[static_cast<size_t>(p)] < score) return p;
  }
  return -1;
}

void InsertEntry(RankingTable& table, int place, const std::string& name, int32_t score) {
  for (int i = kRankPositions - 2; i >= place; --i) {
    table.RankScore[static_cast<size_t>(i + 1)] = table.RankScore[static_cast<size_t>(i)];
    table.RankName[static_cast<size_t>(i + 1)] = table.RankName[static_cast<size_t>(i)];
  }
  table.RankScore[static_cast<size_t>(place)] = score;
  table.RankName[static_cast<size_t>(place)] = name;
}

std::string NumberST(int16_t n) {
  std::string label = std::to_string(n);
  if (n == 1) return label + "ST";
  if (n == 2) return label + "ND";
  if (n == 3) return label + "RD";
  if (n >= 4) return label + "TH";
  return label;
}

std::string ScoreField(int32_t score) {
  // Seven places hold 0 to 9999999, the scores a game reaches. A score beyond them (only a
  // file made by hand has one) shows as the nearest value the places hold, a negative one
  // as a minus and six digits, never as the last digits of a longer number.
  constexpr int32_t kMost = 9'999'999;
  constexpr int32_t kLeast = -999'999;
  const int32_t shown = std::clamp(score, kLeast, kMost);
  const std::string digits = std::to_string(shown < 0 ? -int64_t{shown} : int64_t{shown});
  if (shown < 0) return "-" + std::string(6 - digits.size(), '0') + digits;
  return std::string(7 - digits.size(), '0') + digits;
}

}  // namespace pm
