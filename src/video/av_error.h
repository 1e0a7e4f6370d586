#pragma once
// FFmpeg's own words for an error code, for one-line messages.
#include <string>

namespace pm::av {

// The text av_strerror gives for an AVERROR code, e.g. "No such file or directory".
std::string ErrorText(int code);

}  // namespace pm::av
