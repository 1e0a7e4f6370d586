#include "platform/sdl/sdl_font.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/utf8_path.h"
#include "platform/font_file.h"
#include "platform/platform.h"
#include "platform/surface.h"
#include "platform/text_decode.h"

namespace pm {

namespace {

constexpr int kPixelSize = 13;  // 9.75 pt at 96 dpi

// SDL_ttf counts its users, so every font can hold its own reference.
class TtfLibrary {
 public:
  TtfLibrary() {
    if (TTF_Init() != 0) throw PlatformError(std::string("window font: ") + TTF_GetError());
  }
  TtfLibrary(const TtfLibrary&) = delete;
  TtfLibrary& operator=(const TtfLibrary&) = delete;
  ~TtfLibrary() { TTF_Quit(); }
};

struct TtfFontDeleter {
  void operator()(TTF_Font* f) const { TTF_CloseFont(f); }
};
struct SdlSurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};

// One glyph as horizontal runs of set pixels, relative to the pen at the text cell's top.
struct Glyph {
  struct Run {
    int x, y, length;
  };
  int advance = 0;
  std::vector<Run> runs;
};

class TtfFont final : public Font {
 public:
  explicit TtfFont(const FontFile& file) {
    const std::u8string name = file.path.u8string();  // SDL takes UTF-8 names on every system
    font_.reset(TTF_OpenFontIndexRW(SDL_RWFromFile(reinterpret_cast<const char*>(name.c_str()), "rb"), 1,
                                    kPixelSize, file.index));
    if (!font_) throw PlatformError("window font: " + Utf8(file.path) + ": " + TTF_GetError());
    // Bold is synthesised: the free faces have no bold of their own. Mono hinting gives the
    // cleanest one-bit glyphs at this size; kerning is off so that glyphs line up by advance.
    TTF_SetFontStyle(font_.get(), TTF_STYLE_BOLD);
    TTF_SetFontHinting(font_.get(), TTF_HINTING_MONO);
    TTF_SetFontKerning(font_.get(), 0);
    ascent_ = TTF_FontAscent(font_.get());
  }

  int TextWidth(std::string_view text) const override {
    int width = 0;
    ForEachCodePoint(text, [&](char32_t cp) { width += GlyphFor(cp).advance; });
    return width;
  }

  void Draw(Surface& dst, int x, int y, std::string_view text, Colour c) const override {
    int penX = x;
    ForEachCodePoint(text, [&](char32_t cp) {
      const Glyph& g = GlyphFor(cp);
      for (const Glyph::Run& r : g.runs) {
        const int left = penX + r.x, top = y + r.y;
        // One fill for each run: the surface then counts the run as drawn once, not each of its pixels.
        dst.BltColorFill(Rect{left, top, left + r.length, top + 1}, c);
      }
      penX += g.advance;
    });
  }

 private:
  const Glyph& GlyphFor(char32_t cp) const {
    if (cp < ascii_.size() && ascii_[cp] != nullptr) return *ascii_[cp];
    auto it = glyphs_.find(cp);
    if (it == glyphs_.end()) it = glyphs_.emplace(cp, Render(cp)).first;
    if (cp < ascii_.size()) ascii_[cp] = &it->second;  // map nodes do not move
    return it->second;
  }

  Glyph Render(char32_t cp) const {
    Glyph g;
    if (cp == 0) return g;  // SDL_ttf ends its strings there
    // The advance as SDL_ttf lays out a line: the width one more copy adds. The emboldened
    // glyph reaches one pixel past it, as the bold of the original window font does.
    std::string one;
    AppendUtf8(one, cp);
    const std::string two = one + one;
    int w1 = 0, w2 = 0, h = 0;
    if (TTF_SizeUTF8(font_.get(), one.c_str(), &w1, &h) != 0 ||
        TTF_SizeUTF8(font_.get(), two.c_str(), &w2, &h) != 0)
      return g;
    g.advance = w2 - w1;

    std::unique_ptr<SDL_Surface, SdlSurfaceDeleter> s(
        TTF_RenderGlyph32_Solid(font_.get(), static_cast<Uint32>(cp), SDL_Color{255, 255, 255, 255}));
    int minx = 0, maxx = 0, miny = 0, maxy = 0, adv = 0;
    if (!s || TTF_GlyphMetrics32(font_.get(), static_cast<Uint32>(cp), &minx, &maxx, &miny, &maxy, &adv) != 0)
      return g;
    // The rendered line starts at the glyph's left edge when that lies left of the pen, and at
    // its top when that lies above the ascent line.
    const int originX = minx < 0 ? -minx : 0;
    const int originY = maxy > ascent_ ? maxy - ascent_ : 0;
    if (SDL_MUSTLOCK(s.get())) SDL_LockSurface(s.get());
    const auto* pixels = static_cast<const Uint8*>(s->pixels);  // 8-bit palette: 0 is background
    for (int row = 0; row < s->h; ++row) {
      const Uint8* line = pixels + static_cast<ptrdiff_t>(row) * s->pitch;
      for (int col = 0; col < s->w;) {
        if (line[col] == 0) {
          ++col;
          continue;
        }
        const int start = col;
        while (col < s->w && line[col] != 0) ++col;
        g.runs.push_back({start - originX, row - originY, col - start});
      }
    }
    if (SDL_MUSTLOCK(s.get())) SDL_UnlockSurface(s.get());
    return g;
  }

  TtfLibrary library_;
  std::unique_ptr<TTF_Font, TtfFontDeleter> font_;
  int ascent_ = 0;
  mutable std::unordered_map<char32_t, Glyph> glyphs_;
  mutable std::array<const Glyph*, 128> ascii_{};
};

}  // namespace

std::unique_ptr<Font> OpenWindowFont() {
  // Reading the font list takes milliseconds and its answer does not change while we run:
  // every headless game in a test run opens the font. A failed lookup is tried again.
  static const FontFile file = FindWindowFontFile();
  return std::make_unique<TtfFont>(file);
}

}  // namespace pm
