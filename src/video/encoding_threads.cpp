/*
 * Runs one consumer thread for pictures and one for sound, each fed by a bounded queue. The caller
 * waits for room, receives a used buffer if one is spare, fills it and queues it; the thread
 * encodes it outside the lock and puts the buffer back on the spare list. One mutex guards both
 * queues, the ending flags and the failure text, and one condition variable serves every wait.
 * Finish must come before destruction if the queued items are to be kept.
 */
#include "video/encoding_threads.h"

#include <utility>

#include "video/video_container.h"

namespace pm {
namespace {

// Pictures and pieces of sound waiting for their threads; enough to ride out uneven encoding
// times, few enough that the caller never runs far ahead.
constexpr size_t kQueuedPictures = 4;
constexpr size_t kQueuedSound = 16;

}  // namespace

EncodingThreads::EncodingThreads(VideoContainer& container, SoundEncoder sound)
    : container_(container), sound_(std::move(sound)), pictures_{kQueuedPictures, {}, {}},
      soundPieces_{kQueuedSound, {}, {}} {
  pictureThread_ = std::thread([this] {
    Run(
        pictures_,
        [this](av::Frame& picture, std::string& error) {
          return container_.Encode(container_.Video(), picture.get(), error);
        },
        [this](std::string& error) { return container_.Encode(container_.Video(), nullptr, error); });
  });
  soundThread_ = std::thread([this] {
    const size_t channels = static_cast<size_t>(sound_.InputChannels());
    Run(
        soundPieces_,
        [this, channels](std::vector<int16_t>& piece, std::string& error) {
          // Samples are interleaved, so a piece of 2400 values in two channels is 1200 frames.
          return sound_.Add(piece.data(), static_cast<int>(piece.size() / channels), error);
        },
        [this](std::string& error) { return sound_.Finish(error); });
  });
}

EncodingThreads::~EncodingThreads() { Stop(true); }

bool EncodingThreads::WaitForPictureRoom(av::Frame& spare) { return WaitForRoom(pictures_, spare); }
void EncodingThreads::QueuePicture(av::Frame picture) { Put(pictures_, std::move(picture)); }
bool EncodingThreads::WaitForSoundRoom(std::vector<int16_t>& spare) { return WaitForRoom(soundPieces_, spare); }
void EncodingThreads::QueueSound(std::vector<int16_t> piece) { Put(soundPieces_, std::move(piece)); }

void EncodingThreads::Finish() { Stop(false); }

std::string EncodingThreads::Failure() {
  std::lock_guard<std::mutex> hold(lock_);
  return failure_;
}

template <class Item>
bool EncodingThreads::WaitForRoom(Queue<Item>& queue, Item& spare) {
  std::unique_lock<std::mutex> hold(lock_);
  // A failure ends the wait too: a failed thread takes nothing more, so a full queue would never
  // gain room.
  wake_.wait(hold, [&] { return queue.queued.size() < queue.limit || !failure_.empty(); });
  if (!failure_.empty()) return false;
  if (!queue.spare.empty()) {
    spare = std::move(queue.spare.back());
    queue.spare.pop_back();
  }
  return true;
}

template <class Item>
void EncodingThreads::Put(Queue<Item>& queue, Item item) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    queue.queued.push_back(std::move(item));
  }
  // The caller and both threads wait on the same variable, so waking just one could pick a waiter
  // this item is not for.
  wake_.notify_all();
}

template <class Item, class Encode, class Flush>
void EncodingThreads::Run(Queue<Item>& queue, Encode&& encode, Flush&& flush) {
  std::string error;
  for (;;) {
    Item item;
    {
      std::unique_lock<std::mutex> hold(lock_);
      wake_.wait(hold, [&] { return !queue.queued.empty() || closing_ || abandoned_; });
      // Closing alone does not end the loop while items remain: with three queued, three more
      // passes run before the empty queue breaks it.
      if (abandoned_ || queue.queued.empty()) break;
      item = std::move(queue.queued.front());
      queue.queued.pop_front();
    }
    wake_.notify_all();  // there is room in the queue
    const bool ok = encode(item, error);
    {
      std::lock_guard<std::mutex> hold(lock_);
      queue.spare.push_back(std::move(item));
    }
    if (!ok) return Failed(error);  // the rest are dropped
  }
  bool flushing = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    flushing = !abandoned_;
  }
  if (flushing && !flush(error)) Failed(error);
}

void EncodingThreads::Failed(const std::string& error) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (failure_.empty()) failure_ = error;
  }
  wake_.notify_all();  // a caller waiting for room sees it
}

void EncodingThreads::Stop(bool abandon) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    closing_ = true;
    // Once set, abandoning stays set, whatever a later call passes.
    abandoned_ = abandoned_ || abandon;
  }
  wake_.notify_all();
  // The joinable checks let the destructor call this again after Finish has joined both threads.
  if (pictureThread_.joinable()) pictureThread_.join();
  if (soundThread_.joinable()) soundThread_.join();
}

}  // namespace pm
