/*
 * Checks how bytes become characters and characters become pixels. The WindowFont tests draw onto
 * a plain surface and compare pixels or widths, so they need a font that can be opened; the
 * TextDecode tests look at the decoding alone. Both rest on one rule: text that is valid UTF-8 is
 * read as such, and everything else as Shift-JIS.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "platform/font.h"
#include "platform/surface.h"
#include "platform/text_decode.h"
#include "support/window_font.h"

namespace pm {
namespace {

// Two colours far apart, so a blended edge pixel would show up as a third value.
constexpr Colour kBack = 0x123456;
constexpr Colour kInk = 0xF0E0D0;

class WindowFont : public testing::WindowFontTest {
 protected:
  static Surface Draw(int w, int h, int x, int y, std::string_view text) {
    Surface s(w, h);
    // Filled before drawing, so that a pixel which differs from kBack was put there by the text.
    s.BltColorFill(Rect{0, 0, w, h}, kBack);
    s.SetFont(&font());
    s.SetForeColor(kInk);
    s.DrawText(x, y, text);
    return s;
  }
  static Rect InkBounds(const Surface& s) {
    // Starts inside out, so the first ink pixel sets all four sides. Right and Bottom are one past
    // the last ink pixel, and with no ink at all Right stays -1.
    Rect b{s.Width(), s.Height(), -1, -1};
    for (int y = 0; y < s.Height(); ++y)
      for (int x = 0; x < s.Width(); ++x)
        if (s.Pixel(x, y) != kBack) b = Rect{std::min(b.Left, x), std::min(b.Top, y), std::max(b.Right, x + 1),
                                             std::max(b.Bottom, y + 1)};
    return b;
  }
};

TEST_F(WindowFont, DrawsGlyphPixelsOnlyInTheForeColourInsideTheTextCell) {
  const std::string text = "Score 12345";
  const Surface s = Draw(120, 30, 4, 6, text);
  int ink = 0;
  for (Colour c : s.Pixels()) {
    ASSERT_TRUE(c == kBack || c == kInk) << std::hex << c;  // no background box, no grey edges
    ink += c == kInk;
  }
  // The loop above would also pass on an empty picture, so some ink is asked for.
  EXPECT_GT(ink, 60);
  const Rect b = InkBounds(s);
  EXPECT_GE(b.Left, 4);
  EXPECT_GE(b.Top, 6);
  // The text cell is 13 pixels high: drawn from y = 6, the ink must end by 19 and reach at least
  // 15.
  EXPECT_LE(b.Bottom, 6 + 13);
  EXPECT_LE(b.Right, 4 + font().TextWidth(text) + 1);  // the synthesised bold's one pixel
  EXPECT_GE(b.Bottom, 6 + 9);  // digits sit on the baseline, not at the top
}

TEST_F(WindowFont, HalfWidthCharactersAreSevenPixels) {
  // The width the screens are laid out for, with either preferred gothic face; a font that
  // fontconfig picks in their place (a Latin sans) comes out wider.
  EXPECT_EQ(font().TextWidth("0123456789"), 70);
  EXPECT_EQ(font().TextWidth("Game Start"), 70);
  // Widths simply add up, so text may be measured in pieces.
  EXPECT_EQ(font().TextWidth("Time 3600"), font().TextWidth("Time ") + font().TextWidth("3600"));
  EXPECT_EQ(font().TextWidth(""), 0);
  EXPECT_GT(font().TextWidth("漢字"), font().TextWidth("AB"));  // full-width glyphs are wider
}

TEST_F(WindowFont, TextIsTheSameWhereverItIsDrawn) {
  const Surface a = Draw(80, 20, 0, 0, "Ag");
  const Surface b = Draw(80, 20, 7, 5, "Ag");
  // 70 by 15 is what both pictures share: shifted by (7, 5) it ends at row 20, the bottom edge of
  // the second.
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 70; ++x) ASSERT_EQ(a.Pixel(x, y), b.Pixel(x + 7, y + 5)) << x << "," << y;
}

TEST_F(WindowFont, ClippedAtEveryEdge) {
  const Surface whole = Draw(60, 40, 20, 15, "WgW");
  for (const auto& [x, y] : {std::pair{-10, 4}, {14, -8}, {-5, -5}, {12, 10}}) {
    // A 20 x 12 window onto the same text.
    const Surface part = Draw(20, 12, x, y, "WgW");
    // The same glyph pixel lies at px - x in one picture and at px + 20 - x in the other. With x =
    // -10, column 0 of the small picture is column 30 of the whole one, so the text is cut and not
    // moved.
    for (int py = 0; py < 12; ++py)
      for (int px = 0; px < 20; ++px)
        ASSERT_EQ(part.Pixel(px, py), whole.Pixel(px + 20 - x, py + 15 - y)) << x << "," << y;
  }
}

TEST_F(WindowFont, ShiftJisTextDrawsAsItsCharacters) {
  const std::string sjis = "\x83\x65\x83\x58\x83\x67";  // テスト
  const Surface a = Draw(60, 16, 0, 0, sjis);
  const Surface b = Draw(60, 16, 0, 0, "テスト");
  EXPECT_EQ(a.Pixels(), b.Pixels());
  EXPECT_EQ(font().TextWidth(sjis), font().TextWidth("テスト"));
  EXPECT_GT(font().TextWidth(sjis), 0);
}

TEST_F(WindowFont, HostileBytesNeverCrash) {
  // A fixed seed, so a string that fails turns up again in the next run.
  std::mt19937 rng(12345);
  // The length is given because the string holds a zero byte, where a plain literal would end.
  const std::string fixed[] = {std::string("A\0B", 3), "\xFF\xFE\xFD", "\x81", "\x83", "\xC3", "\xED\xA0\x80",
                               "\xF4\x90\x80\x80", std::string(300, '\x82')};
  for (const std::string& t : fixed) {
    Draw(40, 16, -3, 2, t);
    EXPECT_GE(font().TextWidth(t), 0);
  }
  for (int i = 0; i < 300; ++i) {
    std::string t(rng() % 24, '\0');
    for (char& c : t) c = static_cast<char>(rng());
    // Positions from -30 to 29 and from -15 to 14 on a 40 by 16 surface, so many draws are cut at
    // an edge.
    Draw(40, 16, static_cast<int>(rng() % 60) - 30, static_cast<int>(rng() % 30) - 15, t);
    EXPECT_GE(font().TextWidth(t), 0);
  }
}

TEST(TextDecode, ValidUtf8IsKeptAndAnythingElseIsShiftJis) {
  EXPECT_EQ(DecodeText("Ab 1"), U"Ab 1");
  EXPECT_EQ(DecodeText("テスト"), U"テスト");
  EXPECT_EQ(DecodeText("\x83\x65\x83\x58\x83\x67"), U"テスト");
  // Neither byte can start a UTF-8 character, so the text falls to Shift-JIS.
  EXPECT_EQ(DecodeText("\xB1\xB2"), U"ｱｲ");  // half-width katakana are single bytes
  EXPECT_EQ(DecodeText(""), U"");
  // Bytes that start no character, and a character cut short, each show as '?'.
  EXPECT_EQ(DecodeText("\x83\x65\xFF\x83"), U"テ??");
  // A zero byte is a character like the others and does not end the text; both sides need explicit
  // lengths to keep it.
  EXPECT_EQ(DecodeText(std::string("\x83\x65\0A", 4)), std::u32string(U"テ\0A", 3));
}

TEST(TextDecode, StrictUtf8) {
  EXPECT_TRUE(IsValidUtf8("plain"));
  EXPECT_TRUE(IsValidUtf8("\xC3\xA9"));
  EXPECT_TRUE(IsValidUtf8("\xF0\x9F\x98\x80"));
  EXPECT_FALSE(IsValidUtf8("\xC3"));              // cut short
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));          // overlong
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));  // past U+10FFFF
  // A continuation byte with nothing before it.
  EXPECT_FALSE(IsValidUtf8("\x80"));
}

}  // namespace
}  // namespace pm
