#pragma once
// Where the window font's file is: the one lookup each system does its own way (fontconfig on
// Linux; a file shipped with the game elsewhere).
#include <filesystem>

namespace pm {

struct FontFile {
  std::filesystem::path path;
  int index = 0;  // the face within a collection
};

// Finds the file of the window font. Throws PlatformError when there is none.
FontFile FindWindowFontFile();

}  // namespace pm
