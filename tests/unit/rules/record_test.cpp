// The game record never writes or reads outside its arrays, whatever the counters say.
#include "rules/record.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace pm {
namespace {

// ReplayData is indexed by the time left, so 3600 is a valid index and 3601 the first one past the
// end.
TEST(Record, AddReplayStoresAtTimeLeftAndIgnoresTimesOffTheRecord) {
  Record record;
  record.AddReplay(3600, kActionRotateMode);
  record.AddReplay(3600, kActionRotateColumnUp);  // a later call of the frame replaces it
  record.AddReplay(1, kActionLeft);
  const Record before = record;
  for (int32_t t : {-1, 3601, 100000, INT32_MIN}) record.AddReplay(t, kActionDown);
  EXPECT_EQ(record.ReplayData, before.ReplayData);
  EXPECT_EQ(record.ReplayData[3600], kActionRotateColumnUp);
  EXPECT_EQ(record.ReplayData[1], kActionLeft);
  EXPECT_EQ(record.ReplayData[0], 0);
}

// AppendBlock writes at BlockCount and then advances it. At kBlockSeqEntries, or below zero, it
// must neither write nor move the counter.
TEST(Record, AppendFillsTheLastEntryAndThenRecordsNothing) {
  Record record;
  record.AppendBlock(6);
  EXPECT_EQ(record.BlockCount, 1);
  EXPECT_EQ(record.BlockSeq[0], 6);

  // The counter is set by hand to reach the last entry without filling the others.
  record.BlockCount = kBlockSeqEntries - 1;
  record.AppendBlock(3);
  EXPECT_EQ(record.BlockSeq[kBlockSeqEntries - 1], 3);
  EXPECT_EQ(record.BlockCount, kBlockSeqEntries);
  const Record full = record;
  record.AppendBlock(5);
  EXPECT_EQ(record.BlockCount, kBlockSeqEntries);
  EXPECT_EQ(record.BlockSeq, full.BlockSeq);

  record.BlockCount = -1;
  record.AppendBlock(5);
  EXPECT_EQ(record.BlockCount, -1);
  EXPECT_EQ(record.BlockSeq, full.BlockSeq);
}

// Reading uses BlockCount as its position, so a record being read starts from 0 and the count
// afterwards is the number of blocks taken.
TEST(Record, ReadBlockGivesZeroPastTheEndAndStopsThere) {
  Record record;
  record.BlockSeq[0] = 4;
  record.BlockSeq[1] = 7;
  record.BlockSeq[kBlockSeqEntries - 1] = 2;
  EXPECT_EQ(record.ReadBlock(), 4);
  EXPECT_EQ(record.ReadBlock(), 7);
  EXPECT_EQ(record.BlockCount, 2);

  record.BlockCount = kBlockSeqEntries - 1;
  EXPECT_EQ(record.ReadBlock(), 2);
  for (int i = 0; i < 40000; ++i) ASSERT_EQ(record.ReadBlock(), 0);
  EXPECT_EQ(record.BlockCount, kBlockSeqEntries) << "never runs on towards overflow";

  // Unlike AppendBlock, a read at a negative position still advances by one, from -3 to -2, while
  // giving 0.
  record.BlockCount = -3;
  EXPECT_EQ(record.ReadBlock(), 0);
  EXPECT_EQ(record.BlockCount, -2);
}

}  // namespace
}  // namespace pm
