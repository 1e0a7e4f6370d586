#include "video/video_writer.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/files.h"
#include "store/staged_file.h"
#include "video/av_error.h"
#include "video/encoding_threads.h"
#include "video/sound_encoder.h"
#include "video/video_container.h"
#include "video/yuv_picture.h"

extern "C" {
#include <libavutil/log.h>
}

namespace pm {
namespace {

// Everything that can be told before a file is made: why out cannot take a video of format,
// or nullopt, with out's container and its encoders, and the file the video replaces: out, or
// where its links lead, so that a link stays a link. Only a new name or a regular file takes a
// video; a device or a FIFO is not replaced.
std::optional<std::string> Refusal(Files& files, const std::filesystem::path& out, const VideoFormat& format,
                                   std::optional<Container>& container, std::optional<Encoders>& encoders,
                                   std::filesystem::path& target) {
  container = ContainerFor(out);
  if (!container) return "the file name must end in .mp4, .webm or .mkv";
  if (std::optional<std::string> problem = CheckFormat(format)) return problem;
  std::string missing;
  encoders = FindEncoders(*container, missing);
  if (!encoders) return missing;
  if (!out.has_filename()) return "it names a folder, not a file";
  std::error_code ec;
  target = files.FinalName(out, ec);
  const FileKind kind = ec ? FileKind::Missing : files.Kind(target, ec);
  if (kind == FileKind::Directory) return "a folder of that name is in the way";
  if (kind == FileKind::Other) return "something that is no regular file (a device, a FIFO) is in the way";
  if (ec) target = out;  // the making of the file says what is wrong
  return std::nullopt;
}

// Why a picture of width x height cannot become one of the format's, or nullopt; scale is the
// whole number it is scaled by.
std::optional<std::string> CheckPicture(const VideoFormat& f, int width, int height, int stride, int& scale) {
  scale = width > 0 ? f.width / width : 0;
  if (width <= 0 || height <= 0 || stride < width || scale == 0 || width * scale != f.width ||
      height != f.height / scale || f.height % scale != 0) {
    return "a picture of " + std::to_string(width) + "x" + std::to_string(height) +
           " does not scale by a whole number to the video's " + std::to_string(f.width) + "x" +
           std::to_string(f.height);
  }
  return std::nullopt;
}

// A frame the video encoder takes, with buffers of its own.
av::Frame NewPicture(const AVCodecContext* v, std::string& error) {
  av::Frame picture(av_frame_alloc());
  if (!picture) {
    error = "cannot allocate a picture: out of memory";
    return picture;
  }
  picture->format = v->pix_fmt;
  picture->width = v->width;
  picture->height = v->height;
  picture->color_range = v->color_range;
  picture->color_primaries = v->color_primaries;
  picture->color_trc = v->color_trc;
  picture->colorspace = v->colorspace;
  if (const int ret = av_frame_get_buffer(picture.get(), 0); ret < 0) {
    error = "cannot allocate a picture: " + av::ErrorText(ret);
    picture.reset();
  }
  return picture;
}

}  // namespace

// The file is staged beside out and FFmpeg writes it by its temporary name; only a complete
// file, flushed to the disk, is renamed to out.
struct VideoWriter::State {
  // Declared first so that it goes last: the muxer's file is closed before it is removed.
  std::optional<StagedFile> file;
  Files* files = nullptr;
  VideoFormat format;
  std::unique_ptr<VideoContainer> container;
  // After the container, so that the threads are stopped before it goes.
  std::unique_ptr<EncodingThreads> threads;

  int64_t picturesSent = 0;
  std::string failure;  // the first error; every later call repeats it
  bool finished = false;
  bool tooLarge = false;
  VideoBytes written;

  // Why the writer takes no more, or empty while it does; a failure of a thread becomes the
  // writer's own.
  std::string Stopped() {
    if (finished) return "the video is already finished";
    if (!failure.empty()) return "the video writer stopped after an error: " + failure;
    failure = threads->Failure();  // reported in its own words the first time
    return failure;
  }
};

VideoWriter::VideoWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
VideoWriter::~VideoWriter() = default;

std::unique_ptr<VideoWriter> VideoWriter::Create(Files& files, const std::filesystem::path& out,
                                                 const VideoFormat& format, std::string& error) {
  // FFmpeg's libraries report every encoder's settings and statistics on standard error unless
  // told not to; what goes wrong is told in the writer's own words.
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
  const std::string cannot = "cannot write a video to " + Quoted(out) + ": ";
  std::optional<Container> container;
  std::optional<Encoders> encoders;
  std::filesystem::path target;
  if (std::optional<std::string> problem = Refusal(files, out, format, container, encoders, target)) {
    error = cannot + *problem;
    return nullptr;
  }

  auto state = std::make_unique<State>();
  state->files = &files;
  state->format = format;
  // What a writer that was killed left beside out goes first; then an empty file under a
  // temporary name beside out, which FFmpeg writes.
  StagedFile::RemoveStale(files, {target});
  std::string why;
  std::optional<StagedFile> staged = StagedFile::Create(files, target, "", why);
  if (!staged) {
    error = cannot + "cannot create a file in " + Quoted(FolderOf(target)) + ": " + why;
    return nullptr;
  }
  state->file.emplace(std::move(*staged));
  state->container = VideoContainer::Open(*container, *encoders, format, state->file->Temp(), out, why);
  std::optional<SoundEncoder> sound;
  if (state->container) sound = SoundEncoder::Create(*state->container, format.sampleRate, format.channels, why);
  if (!sound) {
    error = cannot + why;
    return nullptr;
  }
  state->threads = std::make_unique<EncodingThreads>(*state->container, std::move(*sound));
  return std::unique_ptr<VideoWriter>(new VideoWriter(std::move(state)));
}

bool VideoWriter::Fail(std::string& error, std::string message) {
  state_->failure = message;
  error = std::move(message);
  return false;
}

bool VideoWriter::AddPicture(const uint32_t* pixels, int width, int height, int stride, std::string& error) {
  State& s = *state_;
  if (const std::string why = s.Stopped(); !why.empty()) {
    error = why;
    return false;
  }
  if (!pixels) return Fail(error, "a picture without pixels");
  int scale = 0;
  if (std::optional<std::string> problem = CheckPicture(s.format, width, height, stride, scale))
    return Fail(error, *problem);
  // Converted on this thread into a spare frame, and encoded on the picture thread; waits
  // while the queue is full.
  av::Frame picture;
  if (!s.threads->WaitForPictureRoom(picture)) {
    error = s.Stopped();
    return false;
  }
  std::string why;
  if (!picture && !(picture = NewPicture(s.container->Video().encoder.get(), why))) return Fail(error, why);
  // The encoder may still hold a reference to a spare's buffer; then this gives it a new one.
  if (const int ret = av_frame_make_writable(picture.get()); ret < 0) {
    return Fail(error, "cannot allocate a picture: " + av::ErrorText(ret));
  }
  ToYuv420(pixels, width, height, stride, scale, picture->data, picture->linesize);
  picture->pts = s.picturesSent++;
  s.threads->QueuePicture(std::move(picture));
  return true;
}

bool VideoWriter::AddSound(const int16_t* samples, size_t frames, std::string& error) {
  State& s = *state_;
  if (const std::string why = s.Stopped(); !why.empty()) {
    error = why;
    return false;
  }
  if (!samples && frames > 0) return Fail(error, "sound without samples");
  // In pieces, so a whole soundtrack at once needs no buffer of its size on the way.
  constexpr size_t kPiece = 8192;
  const size_t channels = static_cast<size_t>(s.format.channels);
  while (frames > 0) {
    const size_t piece = std::min(frames, kPiece);
    std::vector<int16_t> copy;
    if (!s.threads->WaitForSoundRoom(copy)) {
      error = s.Stopped();
      return false;
    }
    copy.assign(samples, samples + piece * channels);
    s.threads->QueueSound(std::move(copy));
    samples += piece * channels;
    frames -= piece;
  }
  return true;
}

bool VideoWriter::Finish(std::string& error) {
  State& s = *state_;
  if (const std::string why = s.Stopped(); !why.empty()) {
    error = why;
    return false;
  }
  // The threads encode what is queued and flush their encoders.
  s.threads->Finish();
  if (const std::string why = s.Stopped(); !why.empty()) {
    error = why;
    return false;
  }
  std::string message;
  if (!s.container->Finish(message)) return Fail(error, message);
  s.written = VideoBytes{s.container->FileBytes(), s.container->Video().bytes, s.container->Audio().bytes};
  // A file over its bound is an error: it is removed with the writer, and never put in place.
  if (s.format.maxBytes > 0 && s.written.file > s.format.maxBytes) {
    s.tooLarge = true;
    return Fail(error, "the video came to " + std::to_string(s.written.file) + " bytes, over its bound of " +
                           std::to_string(s.format.maxBytes));
  }
  // What FFmpeg wrote goes to the disk before the file is put in place, so a crash never leaves
  // the name on a video whose end is missing.
  std::error_code ec;
  if (!s.files->SyncFile(s.file->Temp(), ec))
    return Fail(error, "cannot flush " + Quoted(s.file->Temp()) + " to disk: " + ec.message());
  if (!s.file->Commit(message))
    return Fail(error, "cannot move the finished video to " + Quoted(s.file->Final()) + ": " + message);
  s.finished = true;
  return true;
}

bool VideoWriter::TooLarge() const { return state_->tooLarge; }

VideoBytes VideoWriter::Written() const { return state_->written; }

}  // namespace pm
