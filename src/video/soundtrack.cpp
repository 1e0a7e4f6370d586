/*
 * Replays a record headless while an offline mixer runs in step with it: the playback starts
 * sounds on the mixer, and the callback for each frame draws that frame's length of sound from it
 * and passes both on together.
 */
#include "video/soundtrack.h"

#include <algorithm>

#include "game/game_sounds.h"
#include "game/session.h"
#include "platform/files.h"
#include "platform/headless/offline_audio.h"
#include "platform/mixer.h"
#include "platform/sdl/sound_file.h"

namespace pm {

int SoundtrackChannels(const std::vector<std::filesystem::path>& soundFolders) {
  Files& files = SystemFiles();
  int channels = 1;
  for (const GameSound& g : kGameSounds)
    channels = std::max(channels, ReadSoundFile(files, FindSound(files, g.file, soundFolders)).channels);
  return std::min(channels, kMixChannels);
}

void PlayBackWithSound(const Record& record, const Font* draw, const std::vector<std::filesystem::path>& soundFolders,
                       int channels,
                       const std::function<void(int frame, const Session&, std::span<const int16_t> sound)>& shown,
                       std::vector<SoundStart>* starts) {
  OfflineAudio audio(SystemFiles(), kMixRate, channels);
  // Multiplied before dividing, so only a last fraction is lost: 50 ms at 44100 Hz would give 2205
  // samples a channel.
  const size_t framesPerPicture = static_cast<size_t>(audio.Rate()) * kFrameMs / 1000;
  std::vector<int16_t> sound;
  PlayBackHeadless(
      record, draw,
      [&](const Session& s) {
        // The frame's sounds have started: its share of the mix begins with its picture.
        const int frame = kGameFrames - s.TimeLeft;
        // Later frames are neither mixed nor passed on, so sound and pictures end together.
        if (frame > kShownFrames) return;
        sound.clear();
        audio.Mix(framesPerPicture, sound);
        // The span points into the buffer the next frame refills, so shown must copy what it
        // keeps.
        shown(frame, s, sound);
      },
      {}, PlaybackSounds{&audio, soundFolders, starts});
}

}  // namespace pm
