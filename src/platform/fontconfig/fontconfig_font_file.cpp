// The window font's file through fontconfig.
#include <fontconfig/fontconfig.h>

#include <memory>
#include <string>

#include "platform/font_file.h"
#include "platform/platform.h"

namespace pm {

namespace {

constexpr const char* kFamily = "ＭＳ ゴシック";
constexpr int kPixelSize = 13;  // the window font's 9.75 pt at 96 dpi

// The window font's family is a Windows one; these are the free faces that match its
// metrics, in order of preference. Loaded ahead of the system configuration so that no
// system rule gets in first.
constexpr const char* kAliasConfig = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="same">
    <family>ＭＳ ゴシック</family>
    <prefer>
      <family>IPAGothic</family>
      <family>VL Gothic</family>
    </prefer>
  </alias>
</fontconfig>
)";

struct FcConfigDeleter {
  void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
struct FcPatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using FcConfigPtr = std::unique_ptr<FcConfig, FcConfigDeleter>;
using FcPatternPtr = std::unique_ptr<FcPattern, FcPatternDeleter>;

}  // namespace

FontFile FindWindowFontFile() {
  FcConfigPtr config(FcConfigCreate());
  if (!config) throw PlatformError("window font: fontconfig could not start");
  if (!FcConfigParseAndLoadFromMemory(config.get(), reinterpret_cast<const FcChar8*>(kAliasConfig), FcTrue))
    throw PlatformError("window font: the font alias could not be loaded");
  // The system configuration (fonts.conf), then the font list it names.
  if (!FcConfigParseAndLoad(config.get(), nullptr, FcTrue) || !FcConfigBuildFonts(config.get()))
    throw PlatformError("window font: the fontconfig configuration could not be loaded");

  FcPatternPtr pattern(FcPatternCreate());
  if (!pattern) throw PlatformError("window font: out of memory");
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(kFamily));
  FcPatternAddDouble(pattern.get(), FC_PIXEL_SIZE, kPixelSize);
  FcConfigSubstitute(config.get(), pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  FcPatternPtr match(FcFontMatch(config.get(), pattern.get(), &result));
  FcChar8* file = nullptr;
  if (!match || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch || file == nullptr)
    throw PlatformError(std::string("window font: no font found for \"") + kFamily + "\"");
  int index = 0;
  FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
  return {std::filesystem::path(reinterpret_cast<const char*>(file)), index & 0xFFFF};  // high bits: named instance
}

}  // namespace pm
