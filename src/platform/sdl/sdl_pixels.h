#pragma once
// Copying the game's picture into an SDL surface of any pixel format.
#include <SDL.h>

namespace pm {

class Surface;

// Copies w x h pixels of picture from (sx, sy) to (dx, dy) of `to`, both rectangles already
// clipped: a plain loop for the usual window formats, SDL's general conversion for the others.
void CopyPixels(const Surface& picture, int sx, int sy, int w, int h, SDL_Surface* to, int dx, int dy);

}  // namespace pm
