// The message log: the ring of sixteen lines and the three drawn rows.
#include "present/message_log.h"

#include <gtest/gtest.h>

#include "support/chain_clear.h"
#include "support/window_font.h"

namespace pm {
namespace {

using testing::Chain;

TEST(LogLineText, ComboThenTwoBlanksThenPoints) {
  EXPECT_EQ(LogLineText(Chain(1)), "1Combo  100Point");
  EXPECT_EQ(LogLineText(Chain(3)), "3Combo  200Point");
  EXPECT_EQ(LogLineText(Chain(12)), "12Combo  650Point");
  EXPECT_EQ(LogLineText(LineClear{2, 7}), "2Combo  7Point") << "the points are the line check's";
}

TEST(MessageLog, SeventeenthAppendOverwritesEntryZero) {
  MessageLog log;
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
  for (int n = 1; n <= 17; ++n) log.AddMes(LogLineText(Chain(n)));
  Surface s = Canvas(200, 60);
  DrawLog(s, log);

  Surface expected(200, 60);
  Expect(expected, 20, 20, LogLineText(Chain(15)));
  Expect(expected, 20, 30, LogLineText(Chain(16)));
  Expect(expected, 20, 40, LogLineText(Chain(17)));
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

  log.AddMes(LogLineText(Chain(1)));
  DrawLog(s, log);
  Surface expected(200, 60);
  Expect(expected, 20, 40, LogLineText(Chain(1)));
  EXPECT_EQ(s.Pixels(), expected.Pixels());
}

}  // namespace
}  // namespace pm
