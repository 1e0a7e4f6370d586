/*
 * Loads sounds into a mixer that is read on request. LoadWav reads and converts a file, adds it as
 * a voice and returns a handle to it; Mix then draws samples from that same mixer.
 */
#include "platform/headless/offline_audio.h"

#include "platform/sdl/sound_file.h"

namespace pm {

namespace {

// A voice of the offline mixer; as the audio device's sounds, positions are bytes of the
// file's own data.
class OfflineSound final : public Sound {
 public:
  OfflineSound(Mixer& mixer, Mixer::VoiceId voice, size_t sourceBytes)
      : mixer_(mixer), voice_(voice), sourceBytes_(sourceBytes) {}
  ~OfflineSound() override { mixer_.Remove(voice_); }
  // A copy would remove the same voice twice.
  OfflineSound(const OfflineSound&) = delete;
  OfflineSound& operator=(const OfflineSound&) = delete;

  void Play() override { mixer_.Play(voice_); }
  void SetCurrentPosition(uint32_t position) override {
    // Conversion can change a sound's length, so the byte position is mapped to a converted frame
    // using the original size.
    mixer_.SetPosition(voice_, ConvertedFrameAt(position, mixer_.Frames(voice_), sourceBytes_));
  }

 private:
  Mixer& mixer_;
  Mixer::VoiceId voice_;
  size_t sourceBytes_;
};

}  // namespace

OfflineAudio::OfflineAudio(Files& files, int rate, int channels) : files_(files), rate_(rate), mixer_(channels) {}

std::unique_ptr<Sound> OfflineAudio::LoadWav(const std::filesystem::path& file) {
  const WavData wav = ReadSoundFile(files_, file);
  const Mixer::VoiceId voice = mixer_.Add(ConvertSound(file, wav, rate_, mixer_.Channels()));
  return std::make_unique<OfflineSound>(mixer_, voice, wav.bytes.size());
}

void OfflineAudio::Mix(size_t frames, std::vector<int16_t>& out) {
  const size_t start = out.size();
  // Resizing may move the buffer, so the write address is taken afterwards. 100 stereo frames add
  // 200 samples.
  out.resize(start + frames * static_cast<size_t>(mixer_.Channels()));
  mixer_.Mix(out.data() + start, frames);
}

}  // namespace pm
