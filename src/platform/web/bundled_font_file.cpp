// The window font of a page: the file that comes with the page's data, since a browser has no
// font lookup a program can use. The page carries IPAGothic cut down to what the game shows
// (Pelmarrow Gothic), or the original under its own name.
#include <array>
#include <filesystem>
#include <system_error>

#include "common/utf8_path.h"
#include "platform/font_file.h"
#include "platform/platform.h"
#include "platform/web/page_folders.h"

namespace pm {

FontFile FindWindowFontFile() {
  const std::filesystem::path folder = kPageProgramFolder;
  for (const char* name : std::array{kPageFontName, "ipag.ttf"}) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(folder / name, ec)) return {folder / name, 0};
  }
  throw PlatformError("window font: the page's data holds no font in " + Utf8(folder));
}

}  // namespace pm
