#pragma once
// The pictures and the sound encoded on threads of their own, so that the caller's drawing,
// both encoders and the video encoder's own threads all run at once. The caller queues
// converted pictures and pieces of sound; each thread takes its own in order, and both hand
// their packets to the container, which puts them in order of time, so the file does not
// depend on how the threads ran. Buffers go back to the caller once encoded, to be reused.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "video/av_handles.h"
#include "video/sound_encoder.h"

namespace pm {

class VideoContainer;

class EncodingThreads {
 public:
  // Starts both threads, encoding into container.
  EncodingThreads(VideoContainer& container, SoundEncoder sound);
  EncodingThreads(const EncodingThreads&) = delete;
  EncodingThreads& operator=(const EncodingThreads&) = delete;
  // Ends both threads at once, dropping what is queued.
  ~EncodingThreads();

  // Waits until there is room for another picture, so the caller never runs far ahead of the
  // encoder, and hands over an encoded picture's frame to reuse (or none). False once a
  // thread has failed.
  bool WaitForPictureRoom(av::Frame& spare);
  void QueuePicture(av::Frame picture);

  // The same for a piece of sound.
  bool WaitForSoundRoom(std::vector<int16_t>& spare);
  void QueueSound(std::vector<int16_t> piece);

  // Encodes everything queued, flushes both encoders and ends the threads.
  void Finish();

  // The first failure of either thread, or empty while there is none.
  std::string Failure();

 private:
  // Items waiting for a thread, in order, and encoded ones whose buffers are reused.
  template <class Item>
  struct Queue {
    size_t limit;
    std::deque<Item> queued;
    std::vector<Item> spare;
  };

  template <class Item>
  bool WaitForRoom(Queue<Item>& queue, Item& spare);
  template <class Item>
  void Put(Queue<Item>& queue, Item item);
  // Takes the queue's items in order through encode(item, error), then ends the stream
  // through flush(error) unless abandoned.
  template <class Item, class Encode, class Flush>
  void Run(Queue<Item>& queue, Encode&& encode, Flush&& flush);
  // Notes a thread's failure; the first one is the one reported.
  void Failed(const std::string& error);
  // Ends the threads: at once when abandoning, else after they have flushed the encoders.
  void Stop(bool abandon);

  VideoContainer& container_;
  SoundEncoder sound_;  // the sound thread's own

  std::mutex lock_;  // around everything below
  std::condition_variable wake_;
  Queue<av::Frame> pictures_;
  Queue<std::vector<int16_t>> soundPieces_;
  bool closing_ = false;    // nothing more comes: finish both streams
  bool abandoned_ = false;  // nothing more comes: stop at once
  std::string failure_;

  std::thread pictureThread_;  // last, so they start after everything they use exists
  std::thread soundThread_;
};

}  // namespace pm
