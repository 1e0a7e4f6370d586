/*
 * Sums playing voices of 16-bit samples into one output buffer. The id is an index into the
 * vector, so a removed voice leaves a free slot and the other ids stay valid. Find turns an
 * unknown or freed id into null, which makes the calls do nothing or return zero or false. Nothing
 * here locks, so threads sharing a mixer need a lock outside.
 */
#include "platform/mixer.h"

#include <algorithm>
#include <utility>

namespace pm {

Mixer::Voice* Mixer::Find(VoiceId id) {
  return id < voices_.size() && voices_[id].used ? &voices_[id] : nullptr;
}

const Mixer::Voice* Mixer::Find(VoiceId id) const {
  return id < voices_.size() && voices_[id].used ? &voices_[id] : nullptr;
}

Mixer::VoiceId Mixer::Add(std::vector<int16_t> samples) {
  // A partial last frame could never be played whole.
  samples.resize(samples.size() - samples.size() % static_cast<size_t>(channels_));
  // The lowest free slot is taken first: with 0 and 2 in use, the new id is 1.
  auto free = std::find_if(voices_.begin(), voices_.end(), [](const Voice& v) { return !v.used; });
  if (free == voices_.end()) free = voices_.insert(voices_.end(), Voice{});
  *free = Voice{std::move(samples), 0, false, true};
  return static_cast<VoiceId>(free - voices_.begin());
}

void Mixer::Remove(VoiceId id) {
  if (Voice* v = Find(id)) *v = Voice{};
}

void Mixer::Play(VoiceId id) {
  if (Voice* v = Find(id)) v->playing = true;
}

void Mixer::SetPosition(VoiceId id, size_t frame) {
  if (Voice* v = Find(id)) v->position = std::min(frame, v->samples.size() / static_cast<size_t>(channels_));
}

bool Mixer::Playing(VoiceId id) const {
  const Voice* v = Find(id);
  return v != nullptr && v->playing;
}

size_t Mixer::Position(VoiceId id) const {
  const Voice* v = Find(id);
  return v != nullptr ? v->position : 0;
}

size_t Mixer::Frames(VoiceId id) const {
  const Voice* v = Find(id);
  return v != nullptr ? v->samples.size() / static_cast<size_t>(channels_) : 0;
}

void Mixer::Mix(int16_t* out, size_t frames) {
  const size_t ch = static_cast<size_t>(channels_);
  const size_t count = frames * ch;
  sum_.assign(count, 0);
  for (Voice& v : voices_) {
    if (!v.used || !v.playing) continue;
    const size_t start = v.position * ch;
    // Both operands are whole frames, since Add trimmed the samples, so n / ch is exact. With 2
    // channels and 10 samples left, a longer buffer gets 10 from this voice, which then stops.
    const size_t n = std::min(count, v.samples.size() - start);
    for (size_t i = 0; i < n; ++i) sum_[i] += v.samples[start + i];
    v.position += n / ch;
    if (v.position * ch >= v.samples.size()) {
      v.playing = false;
      v.position = 0;
    }
  }
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<int16_t>(std::clamp(sum_[i], -32768, 32767));
}

}  // namespace pm
