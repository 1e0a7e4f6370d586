#include "video/replay_video.h"

#include <memory>

#include "game/session.h"
#include "platform/mixer.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_font.h"
#include "video/soundtrack.h"
#include "video/video_writer.h"

namespace pm {

namespace {

// Ends the playback early, from inside a frame.
struct VideoStopped {};

}  // namespace

bool WriteReplayVideo(Files& files, const Record& record, const std::filesystem::path& out,
                      const ReplayVideoOptions& options, std::string& error) {
  if (options.scale < kVideoScaleMin || options.scale > kVideoScaleMax) {
    error = "the scale " + std::to_string(options.scale) + " is not a whole number from " +
            std::to_string(kVideoScaleMin) + " to " + std::to_string(kVideoScaleMax);
    return false;
  }
  int channels = 0;
  try {
    channels = SoundtrackChannels(options.soundFolders);
  } catch (const PlatformError& e) {
    error = e.what();
    return false;
  }
  // The picture is the game's back buffer, the screen's size whatever the window's: the video
  // takes its size from the first frame.
  std::unique_ptr<VideoWriter> writer;
  try {
    const std::unique_ptr<Font> font = OpenWindowFont();
    PlayBackWithSound(
        record, font.get(), options.soundFolders, channels, [&](int frame, const Session& s, std::span<const int16_t> sound) {
          const Surface& picture = s.dev.BackBuffer;
          if (!writer) {
            const VideoFormat format{picture.Width() * options.scale, picture.Height() * options.scale,
                                     1000 / kFrameMs, kMixRate, channels};
            writer = VideoWriter::Create(files, out, format, error);
            if (!writer) throw VideoStopped{};
          }
          if (!writer->AddPicture(picture.Pixels().data(), picture.Width(), picture.Height(), picture.Width(), error) ||
              !writer->AddSound(sound.data(), sound.size() / static_cast<size_t>(channels), error))
            throw VideoStopped{};
          if (options.progress && !options.progress(frame, kShownFrames)) {
            error = "stopped before the end; no video written";
            throw VideoStopped{};
          }
        });
  } catch (const VideoStopped&) {
    return false;
  } catch (const PlatformError& e) {
    error = e.what();
    return false;
  }
  if (!writer) {
    error = "the replay shows no frame";
    return false;
  }
  return writer->Finish(error);
}

}  // namespace pm
