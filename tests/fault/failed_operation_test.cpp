// A save is one commit: failing at any of its file operations, it leaves the folder, once the
// game has started again, as the old ranking or the new one, with every entry's replay beside
// it and nothing left over.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "fault_support.h"
#include "ranked_folder.h"
#include "saved_ranking.h"
#include "store/ranking_save.h"
#include "support/failing_files.h"
#include "support/temp_folder.h"

namespace pm::testing {
namespace {

SaveResult Save(Files& files, const std::filesystem::path& dir, const RecordedGame& g) {
  return SaveRankedGame(files, dir, g.name, g.score, g.record);
}

struct FailureCase {
  const char* name;
  std::errc error;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FailedFileOperation : public ::testing::TestWithParam<FailureCase> {};

// Fails the first operation of a save, then the second, and so on, until a save gets through.
TEST_P(FailedFileOperation, EachOneLeavesTheOldRankingOrTheNewAndSaysSoOnce) {
  const std::vector<RecordedGame>& games = RecordedGames(12);
  const std::vector<int> oldIds = RankingOf(0, 8), newIds = RankingOf(0, 9);
  int operations = 0, keptOld = 0, gotNew = 0;
  for (int k = 1;; ++k) {
    SCOPED_TRACE("failing operation " + std::to_string(k));
    TempFolder folder;
    WriteRanking(folder.path(), games, oldIds);
    FailingFiles files(k, GetParam().error);
    StderrCapture capture;
    const SaveResult result = Save(files, folder.path(), games[9]);
    const std::string said = capture.Take();
    if (!files.failed()) {
      EXPECT_EQ(result, SaveResult::Saved);
      operations = files.operations();
      break;
    }
    if (result != SaveResult::Saved) {
      EXPECT_EQ(LineCount(said), 1u) << said;
      EXPECT_NE(said.find(std::make_error_code(GetParam().error).message()), std::string::npos) << said;
    }
    ASSERT_TRUE(RecoverRanking(SystemFiles(), folder.path()));
    std::vector<int> ids;
    ASSERT_TRUE(WholeRanking(folder.path(), games, ids));
    ASSERT_TRUE(ids == oldIds || ids == newIds);
    (ids == oldIds ? keptOld : gotNew) += 1;
    ASSERT_TRUE(VerifiesOk(folder.path(), 9));
  }
  EXPECT_GT(keptOld, 0);
  EXPECT_GT(gotNew, 0) << "a failure after the journal is finished at the next start";
  std::cout << "[ figures  ] " << GetParam().name << ": a save makes " << operations << " file operations; failing each in turn left the old ranking "
            << keptOld << " times and the new one " << gotNew << " times\n";
}

INSTANTIATE_TEST_SUITE_P(Errors, FailedFileOperation,
                         ::testing::Values(FailureCase{"NoSpace", std::errc::no_space_on_device},
                                           FailureCase{"Permission", std::errc::permission_denied},
                                           FailureCase{"IsADirectory", std::errc::is_a_directory}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pm::testing
