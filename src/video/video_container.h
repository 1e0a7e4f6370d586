#pragma once
// The file a video is written into: which muxer and encoders a file name ending stands for,
// the encoders opened with the settings that suit the game's pictures and sound, and the muxer
// with its two streams, which both encoding threads write their packets to.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "video/av_handles.h"
#include "video/video_writer.h"

namespace pm {

// What a file name ending is written as.
struct Container {
  const char* muxer;
  const char* videoEncoder;
  const char* audioEncoder;
  // The bound on a file's bytes when none is asked for, 0 for none.
  int64_t defaultMaxBytes;
  // The video encoder's constant rate factor for the game's pictures, and the coarsest it takes.
  double quality;
  double coarsest;
};

// A file's name in quotes, for messages.
std::string Quoted(const std::filesystem::path& path);

// The container for out's ending (.mp4, .webm or .mkv, in any case); nullopt for any other.
std::optional<Container> ContainerFor(const std::filesystem::path& out);

// Why the format cannot be written, or nullopt when it can.
std::optional<std::string> CheckFormat(const VideoFormat& format);

// The container's two encoders as this FFmpeg has them.
struct Encoders {
  const AVCodec* video = nullptr;
  const AVCodec* audio = nullptr;
};

// Both encoders, or nullopt with the one that is missing in error.
std::optional<Encoders> FindEncoders(const Container& container, std::string& error);

// One stream of the file and the encoder that feeds it. Only the thread that encodes the
// stream touches it once the file is open.
struct EncodedStream {
  const char* what = "";  // "the pictures" or "the sound", for messages
  av::CodecContext encoder;
  AVStream* stream = nullptr;
  av::Packet packet;
  int64_t shift = 0;  // added to every packet's timestamps before it is written
  int64_t bytes = 0;  // of the packets written so far
};

// The muxer writing a file, with a stream for the pictures and one for the sound.
class VideoContainer {
 public:
  // Opens both encoders, writes the header to file and returns the container; nullptr with the
  // reason in error (without the file's name) when any step fails. shownName is the name in
  // the messages of later writes.
  static std::unique_ptr<VideoContainer> Open(const Container& container, const Encoders& encoders,
                                              const VideoFormat& format, const std::filesystem::path& file,
                                              const std::filesystem::path& shownName, std::string& error);

  VideoContainer(const VideoContainer&) = delete;
  VideoContainer& operator=(const VideoContainer&) = delete;

  EncodedStream& Video() { return video_; }
  EncodedStream& Audio() { return audio_; }

  // Sends a frame (nullptr: the end of the stream) to the stream's encoder and writes every
  // packet it has ready. Either thread may call it for its own stream at the same time.
  bool Encode(EncodedStream& stream, const AVFrame* frame, std::string& error);

  // Writes the trailer and closes the file; call it once both streams have ended.
  bool Finish(std::string& error);
  // The finished file's size in bytes.
  int64_t FileBytes() const { return fileBytes_; }

 private:
  VideoContainer() = default;
  bool OpenVideo(const AVCodec* codec, const Container& container, const VideoFormat& format, std::string& error);
  bool OpenAudio(const AVCodec* codec, const Container& container, const VideoFormat& format, std::string& error);
  bool AddStream(EncodedStream& stream, std::string& error);
  bool WriteHeader(const Container& container, const std::string& url, std::string& error);
  bool WritePacket(AVPacket* packet, std::string& error);

  std::filesystem::path file_;
  std::filesystem::path shownName_;
  av::Output output_;
  std::mutex muxing_;  // around every call into the muxer while the threads run
  EncodedStream video_;
  EncodedStream audio_;
  int64_t fileBytes_ = 0;
};

}  // namespace pm
