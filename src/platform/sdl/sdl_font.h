#pragma once
// The window font: a Japanese gothic face, 13 pixels, bold, drawn without anti-aliasing by
// SDL2_ttf.
#include <memory>

#include "platform/font.h"

namespace pm {

// Opens the window font from the file the font-file seam finds (platform/font_file.h: through
// fontconfig on Linux, a file shipped with the game elsewhere). Throws PlatformError when no
// suitable font can be found or opened.
std::unique_ptr<Font> OpenWindowFont();

}  // namespace pm
