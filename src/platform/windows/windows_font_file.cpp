// The window font's file on Windows: the face the window names, MS Gothic, where Windows has
// it; else IPAGothic, which the game ships beside its program.
#include <windows.h>

#include "common/utf8_path.h"
#include "platform/files.h"
#include "platform/font_file.h"
#include "platform/platform.h"
#include "platform/windows/known_folder.h"

namespace pm {

namespace {

bool IsFile(const std::filesystem::path& file) {
  const DWORD attributes = ::GetFileAttributesW(file.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

FontFile FindWindowFontFile() {
  const std::filesystem::path fonts = KnownFolder(FOLDERID_Fonts);
  // MS Gothic is the first face of its collection.
  const std::filesystem::path gothic = fonts.empty() ? std::filesystem::path() : fonts / "msgothic.ttc";
  if (!gothic.empty() && IsFile(gothic)) return {gothic, 0};
  const std::filesystem::path program = SystemFiles().ProgramFolder();
  const std::filesystem::path shipped = program / "ipag.ttf";
  if (!program.empty() && IsFile(shipped)) return {shipped, 0};
  throw PlatformError("window font: neither " + (gothic.empty() ? std::string("msgothic.ttc") : Utf8(gothic)) +
                      " nor " + Utf8(shipped) + " is there");
}

}  // namespace pm
