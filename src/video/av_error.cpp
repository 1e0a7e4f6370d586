/*
 * Turns FFmpeg error codes into printable text.
 */
#include "video/av_error.h"

extern "C" {
#include <libavutil/error.h>
}

namespace pm::av {

std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  // A code FFmpeg cannot describe is reported by number.
  if (av_strerror(code, text, sizeof text) < 0) return "error " + std::to_string(code);
  return text;
}

}  // namespace pm::av
