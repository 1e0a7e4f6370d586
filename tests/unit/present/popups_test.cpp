// The floating combo texts: where they start, how their letters close up, when they end.
#include "present/popups.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/chain_clear.h"
#include "support/window_font.h"

namespace pm {
namespace {

using testing::Chain;

// Takes the letter count as well as the position because the letters are spread around x, so a
// longer text starts further left.
std::vector<int32_t> LetterXs(int16_t x, int16_t age, int letters) {
  std::vector<int32_t> xs;
  for (int j = 0; j < letters; ++j) xs.push_back(PopupLetterX(x, age, letters, j));
  return xs;
}

// Letter j of n stands at x + (j - n / 2) * d, halves to even, with n / 2 not cut to a whole
// number. The spacing d is 10 up to age 20 and then (40 - age) / 2: at age 21 it is 9.5, so the
// first of 15 letters is at 100 - 71.25 = 28.75, drawn at 29.
TEST(PopupLetterX, TenApartThenClosingUpToTheCentre) {
  const std::vector<int32_t> tenApart = {25, 35, 45, 55, 65, 75, 85, 95, 105, 115, 125, 135, 145, 155, 165};
  for (int16_t age = 0; age <= 20; ++age) EXPECT_EQ(LetterXs(100, age, 15), tenApart) << "age " << age;

  EXPECT_EQ(LetterXs(100, 21, 15),
            (std::vector<int32_t>{29, 38, 48, 57, 67, 76, 86, 95, 105, 114, 124, 133, 143, 152, 162}));
  EXPECT_EQ(LetterXs(100, 21, 16), (std::vector<int32_t>{24, 34, 43, 52, 62, 72, 81, 90, 100, 110, 119,
                                                         128, 138, 148, 157, 166}));
  EXPECT_EQ(LetterXs(100, 22, 15).front(), 32);  // d = 9: 100 - 67.5, the half to even
  EXPECT_EQ(LetterXs(100, 40, 16), std::vector<int32_t>(16, 100));
}

// X is c * (column + 1) and Y is c * (row + 3) - 20, so column 7, row 7 at c = 30 gives 240 and
// 300 - 20 = 280.
TEST(AddPopup, AnchorsOnTheCellsLeftEdgeTwentyAbove) {
  Popups popups;
  AddPopup(popups, Chain(1, 0, 0), 30);
  AddPopup(popups, Chain(2, 7, 7), 30);
  AddPopup(popups, Chain(3, 3, 5), 2730);  // the largest cell the window allows still fits 16 bits
  EXPECT_EQ(popups[0].X, 30);
  EXPECT_EQ(popups[0].Y, 70);
  EXPECT_EQ(popups[0].Text, "1Combo 100Point");
  EXPECT_EQ(popups[1].X, 240);
  EXPECT_EQ(popups[1].Y, 280);
  EXPECT_EQ(popups[2].X, 10920);
  EXPECT_EQ(popups[2].Y, 21820);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(popups[static_cast<size_t>(i)].Active);
    EXPECT_EQ(popups[static_cast<size_t>(i)].Age, 0);
  }
}

// With all six entries taken a new popup is dropped, not swapped for an old one. Freeing entry 2
// makes it the next one used.
TEST(AddPopup, SixAtOnceAndAFreedEntryIsReusedFirst) {
  Popups popups;
  for (int combo = 1; combo <= 7; ++combo) AddPopup(popups, Chain(combo, 0, 0), 30);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_TRUE(popups[i].Active);
    EXPECT_EQ(popups[i].Text, PopupTextFor(Chain(static_cast<int32_t>(i) + 1))) << "the seventh got none";
  }
  popups[2].Active = false;
  AddPopup(popups, Chain(8, 4, 4), 30);
  EXPECT_EQ(popups[2].Text, PopupTextFor(Chain(8)));
  EXPECT_EQ(popups[2].X, 150);
}

TEST(ClearPopups, FreesEveryEntryAndLeavesTheRest) {
  Popups popups;
  AddPopup(popups, Chain(4, 2, 2), 30);
  // A null surface draws nothing but still ages the popups, which is how Age gets to 1 here.
  DrawScore(nullptr, popups);
  ClearPopups(popups);
  EXPECT_FALSE(popups[0].Active);
  EXPECT_EQ(popups[0].Age, 1);
  EXPECT_EQ(popups[0].X, 90);
}

TEST(DrawScore, APopupIsDrawnFortyOneTimesThenFree) {
  Popups popups;
  AddPopup(popups, Chain(1, 0, 0), 30);
  // A call draws at the current age and then adds one, so the ages drawn are 0 to 40. The 41st
  // call brings Age to 41 and frees the entry.
  for (int n = 1; n <= 40; ++n) DrawScore(nullptr, popups);
  EXPECT_TRUE(popups[0].Active);
  EXPECT_EQ(popups[0].Age, 40);
  DrawScore(nullptr, popups);
  EXPECT_FALSE(popups[0].Active);
  EXPECT_EQ(popups[0].Age, 41);
  DrawScore(nullptr, popups);
  EXPECT_EQ(popups[0].Age, 41) << "a free entry is left alone";
}

using DrawScoreTest = testing::WindowFontTest;

TEST_F(DrawScoreTest, EachLetterDrawnOnItsOwnAtItsPosition) {
  struct Case {
    int16_t age;
    std::vector<int> xs;
  } cases[] = {
      {0, {25, 35, 45, 55, 65, 75, 85, 95, 105, 115, 125, 135, 145, 155, 165}},
      {21, {29, 38, 48, 57, 67, 76, 86, 95, 105, 114, 124, 133, 143, 152, 162}},
      {40, std::vector<int>(15, 100)},
  };
  const std::string text = PopupTextFor(Chain(1));
  for (const Case& c : cases) {
    Popups popups;
    // Entries 0 to 2 are free, so this also shows that drawing does not stop at the first free
    // entry.
    popups[3] = PopupText{100, 30, text, c.age, true};
    Surface s = Canvas(200, 60);
    DrawScore(&s, popups);

    Surface expected(200, 60);
    for (size_t j = 0; j < text.size(); ++j) Expect(expected, c.xs[j], 30, text.substr(j, 1));
    ASSERT_FALSE(Blank(expected));
    EXPECT_EQ(s.Pixels(), expected.Pixels()) << "age " << c.age;
    EXPECT_EQ(popups[3].Age, c.age + 1);
  }
}

}  // namespace
}  // namespace pm
