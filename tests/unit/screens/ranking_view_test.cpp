// The ranking view: nine rows and "Exit" in one panel over the whole picture, each row's text
// from "Rank.Dat" as far as it goes, centred at its place.
#include "screens/ranking_view.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "common/round_even.h"
#include "game/keyboard.h"
#include "game/session.h"
#include "platform/text_decode.h"
#include "present/screen.h"
#include "screens/sel_panel.h"
#include "store/ranking_file.h"
#include "support/file_bytes.h"
#include "support/headless_game.h"
#include "support/temp_folder.h"
#include "support/window_font.h"

namespace pm {
namespace {

constexpr Colour kPanelFill = 0xC08080;

struct ViewCase {
  const char* what;
  std::optional<std::string> rankDat;  // nullopt: no file at all
  std::array<const char*, 9> rows;
};
void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.what; }

class RankingView : public ::testing::TestWithParam<ViewCase> {};

TEST_P(RankingView, EachRowShowsItsEntryCentredAtItsPlace) {
  const ViewCase& c = GetParam();
  testing::TempFolder dir;
  if (c.rankDat) testing::WriteBytes(dir.path() / kRankFile, *c.rankDat);
  testing::HeadlessGame g;
  // Up from the first row wraps to "Exit"; Z, held, chooses it once the panel has opened.
  g.window().PostKeyPress(1500, kKeyUp);
  g.window().PostKeyDown(1600, kKeyZ);
  g.window().PostKeyUp(1800, kKeyZ);
  ViewRanking(g.session, dir.path());

  const Surface& back = g.session.dev.BackBuffer;
  const Rect panel = InRect(0, 0, 360, 360);
  const Font& font = testing::WindowFont();
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(c.rows[static_cast<size_t>(i)]);
    const std::string text = c.rows[static_cast<size_t>(i)];
    const int32_t x = RoundToInt32((360.0 - font.TextWidth(text)) / 2);
    const int32_t y = PanelItemY(panel, i, 10);
    // The row's band as it must look: white text on the panel between its white sides.
    Surface expected(360, 13);
    expected.BltColorFill(Rect{0, 0, 360, 13}, kWhite);
    expected.BltColorFill(Rect{1, 0, 359, 13}, kPanelFill);
    font.Draw(expected, x, 0, text, kWhite);
    for (int dy = 0; dy < 13; ++dy)
      for (int dx = 0; dx < 360; ++dx) ASSERT_EQ(back.Pixel(dx, y + dy), expected.Pixel(dx, dy)) << dx << "," << dy;
  }
}

constexpr const char* kCaseNames[] = {"Full", "Short", "OutOfRange", "Missing"};
INSTANTIATE_TEST_SUITE_P(
    RankDat, RankingView,
    ::testing::Values(
        ViewCase{"nine entries",
                 "AB\r\n 900\r\nN1\r\n 800\r\nN2\r\n 700\r\nN3\r\n 600\r\nN4\r\n 500\r\nN5\r\n 400\r\nN6\r\n 300\r\n"
                 "N7\r\n 200\r\nZZZZZZZZZZ\r\n-5\r\n",
                 {"1ST  0000900  AB", "2ND  0000800  N1", "3RD  0000700  N2", "4TH  0000600  N3", "5TH  0000500  N4",
                  "6TH  0000400  N5", "7TH  0000300  N6", "8TH  0000200  N7", "9TH  -000005  ZZZZZZZZZZ"}},
        ViewCase{"three entries and a name without its score",
                 "A\r\n 30\r\nB\r\n 20\r\nC\r\n 10\r\nD",
                 {"1ST  0000030  A", "2ND  0000020  B", "3RD  0000010  C", "4TH  0000000  D", "5TH  0000000  ",
                  "6TH  0000000  ", "7TH  0000000  ", "8TH  0000000  ", "9TH  0000000  "}},
        ViewCase{"scores beyond the seven places of a hand-made file",
                 "BIG\r\n 2147483647\r\nTEN\r\n 10000000\r\nTOP\r\n 9999999\r\nMINUS\r\n-1\r\nLOW\r\n-2147483648\r\n",
                 {"1ST  9999999  BIG", "2ND  9999999  TEN", "3RD  9999999  TOP", "4TH  -000001  MINUS",
                  "5TH  -999999  LOW", "6TH  0000000  ", "7TH  0000000  ", "8TH  0000000  ", "9TH  0000000  "}},
        ViewCase{"no file",
                 std::nullopt,
                 {"1ST  0000000  ", "2ND  0000000  ", "3RD  0000000  ", "4TH  0000000  ", "5TH  0000000  ",
                  "6TH  0000000  ", "7TH  0000000  ", "8TH  0000000  ", "9TH  0000000  "}}),
    [](const auto& info) { return std::string(kCaseNames[info.index]); });

// A name wider than the panel is cut after its last whole character that fits, whatever the
// name's encoding; one that fits keeps its bytes.
TEST(RankingItem, ANameIsCutToTheWidthAtAWholeCharacter) {
  const Font& font = testing::WindowFont();
  constexpr int kWidth = 358;
  struct Case {
    const char* what;
    std::string name;
    std::u32string chars;  // what the font draws of the name
  };
  const std::string kanaSjis = "\x83\x4A\x83\x69";        // two katakana in Shift-JIS
  const std::string kanaUtf8 = "\xE3\x82\xAB\xE3\x83\x8A";  // the same two in UTF-8
  std::string sjis;
  std::string utf8;
  for (int i = 0; i < 100; ++i) sjis += kanaSjis, utf8 += kanaUtf8;
  const Case cases[] = {
      {"64 KiB of one letter", std::string(64 * 1024, 'W'), std::u32string(64 * 1024, U'W')},
      {"Shift-JIS", sjis, DecodeText(sjis)},
      {"UTF-8", utf8, DecodeText(utf8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RankingTable table;
    table.RankName[0] = c.name;
    table.RankScore[0] = 100;
    const std::string item = RankingItem(table, 0, font, kWidth);
    EXPECT_TRUE(IsValidUtf8(item));
    const std::u32string shown = DecodeText(item);
    const std::u32string full = U"1ST  0000100  " + c.chars;
    ASSERT_LT(shown.size(), full.size());
    EXPECT_EQ(shown, full.substr(0, shown.size())) << "a prefix of what the whole name draws";
    EXPECT_LE(font.TextWidth(item), kWidth);
    std::string oneMore = item;
    AppendUtf8(oneMore, full[shown.size()]);
    EXPECT_GT(font.TextWidth(oneMore), kWidth) << "as much as fits";
  }
  RankingTable fits;
  fits.RankName[0] = "\x83\x4A";
  EXPECT_EQ(RankingItem(fits, 0, font, kWidth), "1ST  0000000  \x83\x4A");
}

}  // namespace
}  // namespace pm
