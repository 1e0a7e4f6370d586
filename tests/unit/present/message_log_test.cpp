// The message log: the ring of sixteen lines and the three drawn rows.
#include "present/message_log.h"

#include <gtest/gtest.h>

#include "present/popups.h"
#include "support/chain_clear.h"
#include "support/window_font.h"

namespace pm {
namespace {

using testing::Chain;

// The log line has two blanks between the combo and the points, the popup one; both take
// the points the line check gave the clear.
TEST(ClearTexts, TheLogLineAndThePopupOfAClear) {
  // Chain(n) scores 50 * n + 50 in these rows, so 3 gives 200 and 12 gives 650. The last row
  // breaks that pattern with 2 and 7, which shows that the texts take the points from the clear
  // instead of working them out from the combo.
  const struct {
    LineClear clear;
    const char* log;
    const char* popup;
  } cases[] = {
      {Chain(1), "1Combo  100Point", "1Combo 100Point"},
      {Chain(3), "3Combo  200Point", "3Combo 200Point"},
      {Chain(10), "10Combo  550Point", "10Combo 550Point"},
      {Chain(12), "12Combo  650Point", "12Combo 650Point"},
      {LineClear{2, 7}, "2Combo  7Point", "2Combo 7Point"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LogLineText(c.clear), c.log);
    EXPECT_EQ(PopupTextFor(c.clear), c.popup);
  }
}

TEST(MessageLog, SeventeenthAppendOverwritesEntryZero) {
  MessageLog log;
  // Append n goes to entry (n - 1) % 16, so 17 lands on entry 0 and MsgIndex, the entry written
  // next, becomes 1.
  for (int n = 1; n <= 17; ++n) log.AddMes(LogLineText(Chain(n)));
  EXPECT_EQ(log.MsgLog[0], LogLineText(Chain(17)));
  EXPECT_EQ(log.MsgLog[1], LogLineText(Chain(2)));
  EXPECT_EQ(log.MsgLog[15], LogLineText(Chain(16)));
  EXPECT_EQ(log.MsgIndex, 1);
}

TEST(MessageLog, ClearEmptiesTheLinesButKeepsTheIndex) {
  MessageLog log;
  for (int n = 1; n <= 5; ++n) log.AddMes(LogLineText(Chain(n)));
  log.Clear();
  EXPECT_EQ(log.MsgIndex, 5);
  for (const std::string& line : log.MsgLog) EXPECT_TRUE(line.empty());
}

// The index is wrapped before the write: 21 goes to 5, and -3 goes to 13, where a plain % would
// leave -3 and write ahead of the array.
TEST(MessageLog, ADamagedIndexStillWritesInsideTheRing) {
  MessageLog log;
  log.MsgIndex = 21;
  log.AddMes("a");
  EXPECT_EQ(log.MsgLog[5], "a");
  EXPECT_EQ(log.MsgIndex, 6);
  log.MsgIndex = -3;
  log.AddMes("b");
  EXPECT_EQ(log.MsgLog[13], "b");
  EXPECT_EQ(log.MsgIndex, 14);
}

using DrawLogTest = testing::WindowFontTest;

TEST_F(DrawLogTest, ThreeNewestLinesNewestAtTheBottom) {
  MessageLog log;
  // After 17 appends the newest line is in entry 0 and the two before it in 15 and 14, so the rows
  // are read backwards across the wrap.
  for (int n = 1; n <= 17; ++n) log.AddMes(LogLineText(Chain(n)));
  Surface s = Canvas(200, 60);
  DrawLog(s, log);

  Surface expected(200, 60);
  Expect(expected, 20, 20, LogLineText(Chain(15)));
  Expect(expected, 20, 30, LogLineText(Chain(16)));
  Expect(expected, 20, 40, LogLineText(Chain(17)));
  // Two blank pictures would compare equal and prove nothing.
  ASSERT_FALSE(Blank(expected));
  EXPECT_EQ(s.Pixels(), expected.Pixels());
}

TEST_F(DrawLogTest, AfterClearOnlyNewLinesShowWhateverTheIndex) {
  MessageLog log;
  for (int n = 1; n <= 9; ++n) log.AddMes(LogLineText(Chain(n)));
  log.Clear();
  Surface s = Canvas(200, 60);
  DrawLog(s, log);
  EXPECT_EQ(s.Pixels(), Surface(200, 60).Pixels()) << "an empty log draws nothing";

  // This goes to entry 9, since Clear keeps the index. Entries 8 and 7 are blank, so the two upper
  // rows stay empty.
  log.AddMes(LogLineText(Chain(1)));
  DrawLog(s, log);
  Surface expected(200, 60);
  Expect(expected, 20, 40, LogLineText(Chain(1)));
  EXPECT_EQ(s.Pixels(), expected.Pixels());
}

}  // namespace
}  // namespace pm
