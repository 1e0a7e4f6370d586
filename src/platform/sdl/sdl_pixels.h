#pragma once
// Showing the client picture in an SDL surface of any pixel format: enlarged to whole
// squares of pixels, or shrunk smoothly when even one window pixel per picture pixel is too
// many.
#include <SDL.h>

#include "platform/rect.h"
#include "platform/sdl/sdl_scale.h"

namespace pm {

class ClientPicture;

// Whether a surface of surfaceFormat takes the picture's words as they are.
bool SameChannelOrder(Uint32 pictureFormat, Uint32 surfaceFormat);

// The output rectangle that part of the client picture covers at shown's integer scale.
SDL_Rect OutputRect(const Rect& part, const ShownRect& shown);

// Writes part of the picture (client pixels) into `to` as scale x scale squares at its place
// in shown (whose scale is at least 1, and which lies inside `to`). A plain copy when the
// surface has the picture's channel order, SDL's general conversion of each row otherwise.
void ScaleInto(const ClientPicture& picture, const Rect& part, const ShownRect& shown, SDL_Surface* to);

// Writes the whole picture into shown (scale 0, smaller than the picture), each output
// pixel the average of the picture pixels it covers.
void ShrinkInto(const ClientPicture& picture, const ShownRect& shown, SDL_Surface* to);

}  // namespace pm
