// An arrow key repeating for minutes on a screen that never empties its counter: the name
// entry reads only the last key, so the Left counter fills up while the player types.
#include <gtest/gtest.h>

#include <limits>

#include "ranked_folder.h"
#include "platform/files.h"
#include "support/temp_folder.h"

namespace pm::testing {
namespace {

TEST(KeyCounters, FortyThousandLeftsDuringTypingStopAtTheMaximum) {
  TempFolder folder;
  HeadlessGame g;
  g.session.scoring.Score = 250;
  uint32_t t = kTypingStarts + 50;
  g.window().PostKeyPress(t, kKeyA);
  // 40000 key-downs without a key-up, as auto-repeat sends them: 1000 to a pass.
  for (int burst = 0; burst < 40; ++burst) {
    t += 20;
    for (int i = 0; i < 1000; ++i) g.window().PostKeyDown(t, kKeyLeft);
  }
  g.window().PostKeyPress(t + 20, kKeyA + 1);
  g.window().PostKeyPress(t + 40, kKeyEnter);

  NameEntry(g.session, folder.path());

  EXPECT_EQ(g.window().PendingEvents(), 0u);
  EXPECT_EQ(g.session.keys.KeyState[kLeft], std::numeric_limits<int16_t>::max());
  EXPECT_EQ(g.session.keys.KeyState[kRight], 0);
  RankingTable saved;
  LoadRanking(SystemFiles(), saved, folder.path());
  EXPECT_EQ(saved.RankName[0], "AB");
  EXPECT_EQ(saved.RankScore[0], 250);
}

}  // namespace
}  // namespace pm::testing
