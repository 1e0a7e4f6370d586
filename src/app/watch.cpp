#include "app/watch.h"

#include <algorithm>
#include <iostream>
#include <optional>

#include "common/utf8_path.h"
#include "game/playback.h"
#include "game/session.h"
#include "online/world_ranking.h"
#include "platform/keys.h"
#include "present/margin_note.h"
#include "rules/record.h"
#include "store/replay_file.h"

namespace pm {

std::string WatchCaption(const std::string& name, int speed, bool paused, int frame) {
  const std::string playing = std::to_string(speed) + "x - " + name + " - Pelmarrow";
  if (!paused) return playing;
  return "PAUSED at frame " + std::to_string(frame) + " of " + std::to_string(kShownFrames) + " - " + playing;
}

std::vector<std::string> WatchMarginLines(int speed, bool paused, int frame) {
  std::vector<std::string> lines = {std::to_string(speed) + "x"};
  if (paused) {
    lines.emplace_back("||");  // the pause sign: a word would not fit beside the picture at 1x
    lines.push_back(std::to_string(frame));
  }
  return lines;
}

namespace {

// The speed a key chooses (the digit row or the keypad), or 0.
int SpeedOfKey(int16_t key) {
  for (int n = 1; n <= static_cast<int>(kWatchSpeeds.size()); ++n)
    if (key == DigitKey(n) || key == NumpadKey(n)) return kWatchSpeeds[static_cast<size_t>(n - 1)];
  return 0;
}

// The window's events while a replay is watched: the controls are taken here, so the keys
// never reach the game's key state; the rest goes to the session as always.
class WatchControls final : public EventSink {
 public:
  explicit WatchControls(Session& s) : s_(s), note_(s.platform.font()) { s_.platform.window().SetEventSink(this); }
  ~WatchControls() override {
    note_.Clear(s_.platform.window(), s_.ScreenSize);
    s_.platform.window().SetEventSink(&s_);
  }
  WatchControls(const WatchControls&) = delete;
  WatchControls& operator=(const WatchControls&) = delete;

  // Watches record from its start.
  void Start(const Record& record, const std::string& name) {
    s_.record = record;
    name_ = name;
    anchored_ = false;
    next_.reset();
    ShowCaption();
  }
  bool Escaped() const { return escaped_; }
  // The replay dropped on the window to be watched next, with its file.
  std::optional<std::pair<Record, std::filesystem::path>>& Next() { return next_; }

  // The wait after a frame is shown: until the frame period of the speed has passed since the
  // last frame, or, while paused, until Right or Space. False to stop watching this replay.
  bool Wait() {
    Clock& clock = s_.platform.clock();
    if (!anchored_) Anchor(s_.frameDeadline);  // the first frame was shown when the frames began
    ShowCaption();
    bool idled = false;  // the idle hook had its turn before the coming frame
    for (;;) {
      s_.DoEvents();
      if (escaped_ || next_) return false;
      const uint32_t now = clock.GetTickCount();
      if (changed_) {
        // A new speed or the end of a pause: the next frame comes a whole period from now.
        changed_ = false;
        idled = false;
        Anchor(now);
        ShowCaption();
      }
      if (paused_) {
        if (steps_ > 0) {
          --steps_;
          Anchor(now);
          return true;
        }
        s_.AwaitInput(Session::kInputSliceMs);
        continue;
      }
      // In microseconds, so that 8x keeps its 6.25 ms exactly on a clock of milliseconds.
      const int64_t period = int64_t{kFrameMs} * 1000 / speed_;
      const int64_t due = (framesSinceAnchor_ + 1) * period;
      const int64_t elapsed = int64_t{TicksSince(now, anchor_)} * 1000;
      if (elapsed >= due) {
        ++framesSinceAnchor_;
        // Far behind (a slow machine at 8x): go on from now instead of rushing to catch up.
        if (elapsed > due + period) Anchor(now);
        return true;
      }
      // Work beside the game has the time until the frame is due, once per frame and when it
      // asks; the events that come meanwhile are taken in the next pass, before the frame.
      if (!idled || s_.TakeIdleRequest()) {
        idled = true;
        if (s_.RunIdle(anchor_ + static_cast<uint32_t>((due + 999) / 1000))) continue;
      }
      // One wait until the frame is due, ended early by a key (a new speed, a pause, Escape).
      s_.platform.window().WaitEvents(static_cast<uint32_t>((due - elapsed + 999) / 1000));
    }
  }

  void OnKeyDown(int16_t key, int16_t /*typed*/) override {
    if (key == kKeyEscape) {
      escaped_ = true;
    } else if (key == kKeySpace) {
      paused_ = !paused_;
      steps_ = 0;
      changed_ = true;
    } else if (key == kKeyRight) {
      if (paused_) ++steps_;
    } else if (const int speed = SpeedOfKey(key); speed != 0 && speed != speed_) {
      speed_ = speed;
      changed_ = true;
    }
  }
  void OnKeyUp(int16_t /*key*/) override {}
  void OnResize(int width, int height) override { s_.OnResize(width, height); }
  void OnClose() override { s_.OnClose(); }
  void OnFileDropped(const std::filesystem::path& file) override {
    Record record;
    const std::string why = LoadGivenReplay(s_.platform.files(), record, file);
    if (!why.empty()) {
      std::cerr << "pelmarrow: " << why << '\n';
      return;
    }
    next_.emplace(record, file);
  }

 private:
  void Anchor(uint32_t tick) {
    anchor_ = tick;
    framesSinceAnchor_ = 0;
    anchored_ = true;
  }
  // Changes the caption only when its text changes: while playing, it stays as it is. The
  // margin beside the picture tells the same, where the window has one.
  void ShowCaption() {
    note_.Show(s_.platform.window(), s_.ScreenSize, WatchMarginLines(speed_, paused_, kGameFrames - s_.TimeLeft));
    std::string caption = WatchCaption(name_, speed_, paused_, kGameFrames - s_.TimeLeft);
    if (caption == caption_) return;
    s_.platform.window().SetCaption(caption);
    caption_ = std::move(caption);
  }

  Session& s_;
  std::string name_;
  std::string caption_;  // as last shown
  MarginNote note_;
  int speed_ = kWatchSpeeds[0];
  bool paused_ = false;
  int steps_ = 0;         // frames asked for with Right while paused
  bool changed_ = false;  // the speed or the pause changed since the last look
  bool escaped_ = false;
  uint32_t anchor_ = 0;  // the tick the frames are counted from
  int64_t framesSinceAnchor_ = 0;
  bool anchored_ = false;
  std::optional<std::pair<Record, std::filesystem::path>> next_;
};

}  // namespace

bool IsReplayAddress(std::string_view given) {
  return given.rfind("http://", 0) == 0 || given.rfind("https://", 0) == 0;
}

std::string LoadWatchedReplay(Files& files, const std::filesystem::path& given, Record& record, std::string& name) {
  const std::string text = Utf8(given);
  if (!IsReplayAddress(text)) {
    std::string why = LoadGivenReplay(files, record, given);
    if (why.empty()) name = Utf8(given.filename());
    return why;
  }
  std::string why = DownloadReplay(text, kWatchDownloadTimeout, record);
  if (why.empty()) name = ReplayUrlName(text);
  return why;
}

void WatchReplay(Session& s, const Record& record, const std::filesystem::path& file) {
  WatchReplayNamed(s, record, Utf8(file.filename()));
}

void WatchReplayNamed(Session& s, const Record& record, const std::string& name) {
  WatchControls controls(s);
  controls.Start(record, name);
  struct CaptionBack {
    Session& s;
    ~CaptionBack() { s.platform.window().SetCaption(""); }
  } captionBack{s};
  for (;;) {
    ReplayMain(s, FrameOptions{.draw = true, .pace = true, .wait = [&controls](Session&) { return controls.Wait(); }});
    if (controls.Escaped() || !controls.Next()) return;
    const auto next = *controls.Next();
    controls.Start(next.first, Utf8(next.second.filename()));
  }
}

}  // namespace pm
