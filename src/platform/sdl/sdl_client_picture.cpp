/*
 * Keeps the client picture as 32-bit words in one of two channel orders, with a changed flag for
 * each 32-pixel run of each row. Write converts the game's colours to that order, compares them
 * with the words already held and flags the runs that differ. TakeChanged turns the flags into
 * rectangles and clears them; a switch of channel order flags the whole picture again.
 */
#include "platform/sdl/sdl_client_picture.h"

#include <algorithm>
#include <cstring>

#include "platform/sdl/vector_words.h"
#include "platform/surface.h"

namespace pm {

namespace {

bool IsBgrOrder(Uint32 format) { return format == SDL_PIXELFORMAT_XBGR8888 || format == SDL_PIXELFORMAT_ABGR8888; }
bool IsRgbOrder(Uint32 format) { return format == SDL_PIXELFORMAT_XRGB8888 || format == SDL_PIXELFORMAT_ARGB8888; }

// The game's colours are 0x00BBGGRR words: XBGR8888 as they are, XRGB8888 with red and blue
// swapped.
template <bool kSwap, class W>
W Convert(W c) {
  // Green keeps its place while red and blue trade theirs: 0x00102030 becomes 0xFF302010.
  if constexpr (kSwap) {
    return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
  } else {
    return 0xFF000000u | c;
  }
}
// Converts n of them and says whether any differed from what out held. With a mirror the
// words go there too, changed or not: storing them beside the picture's own costs less than
// copying the changed runs afterwards.
template <bool kSwap>
bool WriteRun(const Colour* in, Uint32* out, Uint32* mirror, int n) {
  Words4 diff4 = {0, 0, 0, 0};
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const Words4 v = Convert<kSwap>(Load4(in + i));
    // Compared before the store below overwrites the old words. Both sides have 0xFF on top, so
    // only a changed colour leaves a bit set.
    diff4 |= v ^ Load4(out + i);
    Store4(out + i, v);
    if (mirror != nullptr) Store4(mirror + i, v);
  }
  Uint32 diff = diff4[0] | diff4[1] | diff4[2] | diff4[3];
  for (; i < n; ++i) {
    const Uint32 v = Convert<kSwap>(in[i]);
    diff |= v ^ out[i];
    out[i] = v;
    if (mirror != nullptr) mirror[i] = v;
  }
  return diff != 0;
}

}  // namespace

// The run count rounds up: a width of 70 gives (70 + 31) / 32 = 3 runs.
ClientPicture::ClientPicture(int width, int height)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      runsPerRow_((width_ + kRunWidth - 1) / kRunWidth),
      words_(static_cast<size_t>(width_) * height_, 0xFF000000u),
      changed_(static_cast<size_t>(runsPerRow_) * height_, 0) {
  MarkAllChanged();
}

void ClientPicture::UseFormatOf(Uint32 outputFormat) {
  Uint32 wanted = format_;
  if (IsBgrOrder(outputFormat)) wanted = SDL_PIXELFORMAT_XBGR8888;
  if (IsRgbOrder(outputFormat)) wanted = SDL_PIXELFORMAT_XRGB8888;
  if (wanted == format_) return;
  // The swap is its own inverse, so one expression serves both directions.
  for (Uint32& v : words_) v = 0xFF000000u | ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu);
  format_ = wanted;
  MarkAllChanged();
}

void ClientPicture::Write(const Surface& picture, int sx, int sy, int w, int h, int dx, int dy, Uint32* mirror,
                          int mirrorPitch) {
  if (w <= 0 || h <= 0) return;
  const bool swap = format_ == SDL_PIXELFORMAT_XRGB8888;
  for (int row = 0; row < h; ++row) {
    const Colour* in = picture.Pixels().data() + static_cast<size_t>(sy + row) * picture.Width() + sx;
    Uint32* out = words_.data() + static_cast<size_t>(dy + row) * width_ + dx;
    Uint32* shown = mirror == nullptr ? nullptr : mirror + static_cast<ptrdiff_t>(dy + row) * mirrorPitch + dx;
    uint8_t* runs = changed_.data() + static_cast<size_t>(dy + row) * runsPerRow_;
    for (int x = 0; x < w;) {
      const int column = dx + x;
      // Stops at the next run border, so each WriteRun answers for one flag: dx 20 and w 50 give
      // pieces of 12, 32 and 6 pixels.
      const int n = std::min(w - x, kRunWidth - column % kRunWidth);
      Uint32* mirrored = shown == nullptr ? nullptr : shown + x;
      const bool differs =
          swap ? WriteRun<true>(in + x, out + x, mirrored, n) : WriteRun<false>(in + x, out + x, mirrored, n);
      // Counted only when a flag goes from 0 to 1: changedRuns_ must equal the number of flags
      // set, since TakeChanged stops when it reaches 0.
      if (differs && runs[column / kRunWidth] == 0) {
        runs[column / kRunWidth] = 1;
        ++changedRuns_;
      }
      x += n;
    }
  }
}

void ClientPicture::MarkAllChanged() {
  std::fill(changed_.begin(), changed_.end(), uint8_t{1});
  changedRuns_ = static_cast<int>(changed_.size());
}

const std::vector<Rect>& ClientPicture::TakeChanged() {
  rects_.clear();
  open_.clear();
  for (int y = 0; y < height_ && changedRuns_ > 0; ++y) {
    uint8_t* runs = changed_.data() + static_cast<size_t>(y) * runsPerRow_;
    nextOpen_.clear();
    for (int r = 0; r < runsPerRow_;) {
      if (runs[r] == 0) {
        ++r;
        continue;
      }
      const int first = r;
      while (r < runsPerRow_ && runs[r] != 0) {
        runs[r++] = 0;
        --changedRuns_;
      }
      // The last run may reach past the picture: with width 70, runs 1 and 2 span 32 to 70, not
      // 96.
      const int left = first * kRunWidth, right = std::min(r * kRunWidth, width_);
      const auto above = std::find_if(open_.begin(), open_.end(), [&](size_t i) {
        return rects_[i].Left == left && rects_[i].Right == right;
      });
      if (above != open_.end()) {
        rects_[*above].Bottom = y + 1;
        nextOpen_.push_back(*above);
      } else {
        // Taken before the push, so it is the new rectangle's index; an index stays good when
        // rects_ reallocates.
        nextOpen_.push_back(rects_.size());
        rects_.push_back(Rect{left, y, right, y + 1});
      }
    }
    // A row without changes leaves an empty list here, so no rectangle grows across a gap.
    std::swap(open_, nextOpen_);
  }
  changedRuns_ = 0;
  return rects_;
}

}  // namespace pm
