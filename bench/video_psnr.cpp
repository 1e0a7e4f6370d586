// pelmarrow_video_psnr: how close a replay's video is to the pictures the game draws. Plays the
// replay headless, as the replay checker does for its pictures, decodes the video beside it
// picture by picture, and compares each decoded picture, as RGB, with the game's frame scaled
// by the video's whole number with sharp pixels.
//   pelmarrow_video_psnr REPLAY VIDEO
// Prints one line: the PSNR of all the pictures together (from their mean squared error), the
// worst picture's PSNR and its number, and the number of pictures compared. Exit status 2 when
// the video cannot be read or does not match the replay's pictures in number or size.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/utf8_path.h"
#include "game/session.h"
#include "platform/files.h"
#include "platform/sdl/sdl_font.h"
#include "store/replay_file.h"
#include "verify/replay_check.h"
#include "video/av_error.h"
#include "video/av_handles.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

struct SwsFree {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// The pictures of a video's first video stream, one at a time, as packed RGB.
class PictureDecoder {
 public:
  explicit PictureDecoder(const std::filesystem::path& file) {
    AVFormatContext* input = nullptr;
    const std::string url = "file:" + pm::Utf8(file);
    if (const int ret = avformat_open_input(&input, url.c_str(), nullptr, nullptr); ret < 0)
      throw std::runtime_error("cannot open " + pm::Utf8(file) + ": " + pm::av::ErrorText(ret));
    input_.reset(input);
    if (const int ret = avformat_find_stream_info(input, nullptr); ret < 0)
      throw std::runtime_error("cannot read " + pm::Utf8(file) + ": " + pm::av::ErrorText(ret));
    stream_ = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream_ < 0) throw std::runtime_error(pm::Utf8(file) + " has no pictures");
    const AVCodecParameters* parameters = input->streams[stream_]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec) throw std::runtime_error(std::string("no decoder for ") + avcodec_get_name(parameters->codec_id));
    decoder_.reset(avcodec_alloc_context3(codec));
    int ret = decoder_ ? avcodec_parameters_to_context(decoder_.get(), parameters) : AVERROR(ENOMEM);
    if (ret >= 0) {
      decoder_->thread_count = 4;
      ret = avcodec_open2(decoder_.get(), codec, nullptr);
    }
    if (ret < 0) throw std::runtime_error("cannot open the decoder: " + pm::av::ErrorText(ret));
    packet_.reset(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    if (!packet_ || !frame_) throw std::runtime_error("out of memory");
  }

  int Width() const { return decoder_->width; }
  int Height() const { return decoder_->height; }

  // The next picture into rgb (Width() x Height() x 3 bytes); false after the last one.
  bool Next(std::vector<uint8_t>& rgb) {
    for (;;) {
      const int ret = avcodec_receive_frame(decoder_.get(), frame_.get());
      if (ret >= 0) break;
      if (ret == AVERROR_EOF) return false;
      if (ret != AVERROR(EAGAIN)) throw std::runtime_error("cannot decode: " + pm::av::ErrorText(ret));
      Feed();
    }
    const AVFrame* f = frame_.get();
    // Nearest-neighbour chroma, as the video's own test reads it: a flat block of 2 x 2 pixels
    // comes back as one colour.
    if (!toRgb_) {
      toRgb_.reset(sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width, f->height,
                                  AV_PIX_FMT_RGB24, SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_BITEXACT, nullptr, nullptr, nullptr));
      if (!toRgb_) throw std::runtime_error("cannot convert the pictures to RGB");
      sws_setColorspaceDetails(toRgb_.get(), sws_getCoefficients(f->colorspace), f->color_range == AVCOL_RANGE_JPEG,
                               sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    }
    // swscale may write past a row's end: a padded row each, copied out.
    const int row = f->width * 3, padded = row + 64;
    padded_.resize(static_cast<size_t>(padded) * static_cast<size_t>(f->height + 1));
    uint8_t* planes[4] = {padded_.data(), nullptr, nullptr, nullptr};
    int strides[4] = {padded, 0, 0, 0};
    sws_scale(toRgb_.get(), f->data, f->linesize, 0, f->height, planes, strides);
    rgb.resize(static_cast<size_t>(row) * static_cast<size_t>(f->height));
    for (int y = 0; y < f->height; ++y)
      std::copy_n(padded_.data() + static_cast<size_t>(y) * padded, row, rgb.data() + static_cast<size_t>(y) * row);
    av_frame_unref(frame_.get());
    return true;
  }

 private:
  // Hands the decoder the stream's next packet, or the end of the stream.
  void Feed() {
    for (;;) {
      const int ret = av_read_frame(input_.get(), packet_.get());
      if (ret < 0) {
        avcodec_send_packet(decoder_.get(), nullptr);
        return;
      }
      const bool ours = packet_->stream_index == stream_;
      if (ours) avcodec_send_packet(decoder_.get(), packet_.get());
      av_packet_unref(packet_.get());
      if (ours) return;
    }
  }

  pm::av::Input input_;
  int stream_ = -1;
  pm::av::CodecContext decoder_;
  pm::av::Packet packet_;
  pm::av::Frame frame_;
  std::unique_ptr<SwsContext, SwsFree> toRgb_;
  std::vector<uint8_t> padded_;
};

int Measure(const std::filesystem::path& replay, const std::filesystem::path& video) {
  pm::Record record;
  if (const std::string why = pm::LoadGivenReplay(pm::SystemFiles(), record, replay); !why.empty()) {
    std::fprintf(stderr, "pelmarrow_video_psnr: %s\n", why.c_str());
    return 2;
  }
  PictureDecoder decoder(video);
  const std::unique_ptr<pm::Font> font = pm::OpenWindowFont();
  std::vector<uint8_t> decoded;
  double allSquares = 0.0, worst = 1e9;
  long pictures = 0, worstPicture = 0;
  std::string problem;
  pm::PlayBackHeadless(
      record, font.get(),
      [&](const pm::Session& s) {
        const int n = pm::kGameFrames - s.TimeLeft;  // the frames the checker draws: 1 to kShownFrames
        if (n < 1 || n > pm::kShownFrames || !problem.empty()) return;
        const pm::Surface& picture = s.dev.BackBuffer;
        const int width = picture.Width(), height = picture.Height();
        if (!decoder.Next(decoded)) {
          problem = "the video ends before frame " + std::to_string(n);
          return;
        }
        const int scale = decoder.Width() / width;
        if (scale < 1 || decoder.Width() != width * scale || decoder.Height() != height * scale) {
          problem = "the video's pictures are no whole multiple of the game's";
          return;
        }
        const std::vector<uint32_t>& pixels = picture.Pixels();
        double squares = 0.0;
        const uint8_t* d = decoded.data();
        for (int y = 0; y < decoder.Height(); ++y) {
          const uint32_t* source = pixels.data() + static_cast<size_t>(y / scale) * width;
          for (int x = 0; x < decoder.Width(); ++x, d += 3) {
            const uint32_t p = source[x / scale];  // 0x00BBGGRR
            for (int c = 0; c < 3; ++c) {
              const double diff = static_cast<double>(d[c]) - static_cast<double>((p >> (8 * c)) & 0xFF);
              squares += diff * diff;
            }
          }
        }
        const double mse = squares / (3.0 * decoder.Width() * decoder.Height());
        const double psnr = mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
        if (psnr < worst) {
          worst = psnr;
          worstPicture = n;
        }
        allSquares += mse;
        ++pictures;
      },
      {});
  if (problem.empty() && pictures != pm::kShownFrames) problem = "the replay shows too few frames";
  if (problem.empty() && decoder.Next(decoded)) problem = "the video has more pictures than the replay shows";
  if (!problem.empty()) {
    std::fprintf(stderr, "pelmarrow_video_psnr: %s\n", problem.c_str());
    return 2;
  }
  const double mean = allSquares / static_cast<double>(pictures);
  std::printf("psnr %.2f dB  worst %.2f dB (frame %ld)  pictures %ld\n",
              mean == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mean), worst, worstPicture, pictures);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pelmarrow_video_psnr REPLAY VIDEO\n");
    return 2;
  }
  try {
    return Measure(pm::PathFromUtf8(argv[1]), pm::PathFromUtf8(argv[2]));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pelmarrow_video_psnr: %s\n", e.what());
    return 2;
  }
}
