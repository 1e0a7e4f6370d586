/*
 * Plays recorded games through without a window and reports what they produce: sound starts, mixed
 * audio per picture, a JSON end state, or a check of the ranking's scores. PlayBackHeadless is the
 * core: it builds a fresh platform and session for a record, runs the game's own playback unpaced,
 * and hands the session to callbacks after frames and at the end. PlayBackWithSound adds a mixer
 * that advances in step with the pictures, and VerifyRanking compares the final score with the
 * stored one. The session lives only during the playback, so callbacks must take what they need
 * from it before they return.
 */
#include "checker/replay_check.h"

#include <algorithm>
#include <ostream>
#include <sstream>

#include "common/utf8_path.h"
#include "game/game_sounds.h"
#include "game/playback.h"
#include "game/session.h"
#include "platform/files.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/offline_audio.h"
#include "platform/mixer.h"
#include "platform/sound_file.h"
#include "store/ranking_file.h"
#include "store/replay_file.h"

namespace pm {

namespace {

// A sound that notes each start, with the frame it happens in, and passes it on.
class LoggedSound final : public Sound {
 public:
  // The frame is held by reference, so each start is logged with the count at the moment of
  // playing. The counter and the log must both outlive the sound.
  LoggedSound(std::unique_ptr<Sound> sound, const char* file, const int& frame, std::vector<SoundStart>& log)
      : sound_(std::move(sound)), file_(file), frame_(frame), log_(log) {}
  void Play() override {
    log_.push_back(SoundStart{frame_, file_});
    sound_->Play();
  }
  void SetCurrentPosition(uint32_t position) override { sound_->SetCurrentPosition(position); }

 private:
  std::unique_ptr<Sound> sound_;
  const char* file_;
  const int& frame_;
  std::vector<SoundStart>& log_;
};

}  // namespace

void PlayBackHeadless(const Record& record, bool draw, const std::function<void(const Session&)>& frameDone,
                      const std::function<void(const Session&)>& done, const PlaybackSounds& sounds) {
  HeadlessPlatform platform;
  Session s(platform);
  s.DoEvents();  // shown: the picture and cell sizes are the game's
  if (draw) s.CreateBackBuffer();
  if (sounds.audio) LoadGameSounds(s.dev, *sounds.audio, platform.files(), sounds.folders);
  int frame = 1;  // the frame being computed
  if (sounds.starts) {
    // Each sound is moved into a wrapper that takes its place in the device, so this has to follow
    // the loading; loading afterwards would put unlogged sounds back.
    for (const GameSound& g : kGameSounds)
      s.dev.*g.sound = std::make_unique<LoggedSound>(std::move(s.dev.*g.sound), g.file, frame, *sounds.starts);
  }
  s.record = record;
  // The callback runs before the count goes up, so sounds started while the first frame is
  // computed are logged as 1, and those of the next as 2.
  s.onFrame = [&](const Session& played) {
    if (frameDone) frameDone(played);
    ++frame;
  };
  ReplayMain(s, FrameOptions{.draw = draw, .pace = false});
  if (done) done(s);
}

// The widest of the game's sound files decides: one stereo file among mono ones gives 2. The
// result is at least 1 and at most kMixChannels.
int SoundtrackChannels(const std::vector<std::filesystem::path>& soundFolders) {
  Files& files = SystemFiles();
  int channels = 1;
  for (const GameSound& g : kGameSounds)
    channels = std::max(channels, ReadSoundFile(files, FindSound(files, g.file, soundFolders)).channels);
  return std::min(channels, kMixChannels);
}

void PlayBackWithSound(const Record& record, bool draw, const std::vector<std::filesystem::path>& soundFolders,
                       int channels,
                       const std::function<void(int frame, const Session&, std::span<const int16_t> sound)>& shown,
                       std::vector<SoundStart>* starts) {
  OfflineAudio audio(SystemFiles(), kMixRate, channels);
  // Whole sample frames for one picture, any remainder dropped: with 50 ms frames, a rate of 48000
  // would give 2400.
  const size_t framesPerPicture = static_cast<size_t>(audio.Rate()) * kFrameMs / 1000;
  std::vector<int16_t> sound;
  PlayBackHeadless(
      record, draw,
      [&](const Session& s) {
        // The frame's sounds have started: its share of the mix begins with its picture.
        const int frame = kGameFrames - s.TimeLeft;
        // Frames past the last shown one have no picture, so they get no share of the mix either.
        if (frame > kShownFrames) return;
        // One buffer serves all frames; the span given to shown is valid only during that call.
        sound.clear();
        audio.Mix(framesPerPicture, sound);
        shown(frame, s, sound);
      },
      {}, PlaybackSounds{&audio, soundFolders, starts});
}

namespace {

// A JSON string: UTF-8 as it stands, control characters escaped, and each byte that is not
// part of valid UTF-8 replaced by U+FFFD, so the line is always valid JSON.
void JsonString(std::ostream& out, std::string_view text) {
  static const char* hex = "0123456789abcdef";
  out << '"';
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out << '\\' << text[i++];
    } else if (c < 0x20 || c == 0x7F) {
      out << "\\u00" << hex[c >> 4] << hex[c & 15];
      ++i;
    } else if (c < 0x80) {
      out << text[i++];
    } else if (char32_t cp = 0; const size_t n = Utf8Sequence(text, i, cp)) {
      out << text.substr(i, n);
      i += n;
    } else {
      // Only one byte is skipped, so the next is judged afresh: 0xC3 followed by "A" gives the
      // replacement and then "A".
      out << "\\ufffd";
      ++i;
    }
  }
  out << '"';
}

}  // namespace

std::string EndStateJson(const std::string& name, const Session& s, const std::vector<SoundStart>& sounds) {
  std::ostringstream out;
  out << "{\"file\":";
  JsonString(out, name);
  // For ranked_score, the score is widened to 64 bits before the pending points are added, so the
  // sum cannot overflow 32 bits.
  out << ",\"frames\":" << kGameFrames - s.TimeLeft << ",\"score\":" << s.scoring.Score
      << ",\"pending\":" << s.scoring.PendingScore
      << ",\"ranked_score\":" << static_cast<int64_t>(s.scoring.Score) + s.scoring.PendingScore
      << ",\"combo\":" << s.scoring.Combo << ",\"blocks_read\":" << s.record.BlockCount << ",\"cursor\":["
      << s.cursorColumn << ',' << s.cursorRow << "],\"cell_size\":" << s.CellSize << ",\"board\":[";
  // The outer array holds rows: board[y][x] in the JSON is Map(x, y).
  for (int y = 0; y < kBoardSize; ++y) {
    out << (y ? ",[" : "[");
    for (int x = 0; x < kBoardSize; ++x) out << (x ? "," : "") << s.board.Map(x, y);
    out << ']';
  }
  out << "],\"log\":[";
  for (size_t i = 0; i < s.log.MsgLog.size(); ++i) {
    if (i) out << ',';
    JsonString(out, s.log.MsgLog[i]);
  }
  out << "],\"log_index\":" << s.log.MsgIndex << ",\"popups\":[";
  for (size_t i = 0; i < s.popups.size(); ++i) {
    const PopupText& p = s.popups[i];
    out << (i ? "," : "") << "{\"x\":" << p.X << ",\"y\":" << p.Y << ",\"text\":";
    JsonString(out, p.Text);
    out << ",\"age\":" << p.Age << ",\"active\":" << (p.Active ? "true" : "false") << '}';
  }
  out << "],\"sounds\":[";
  for (size_t i = 0; i < sounds.size(); ++i) {
    out << (i ? "," : "") << "{\"frame\":" << sounds[i].frame << ",\"file\":";
    JsonString(out, sounds[i].file);
    out << '}';
  }
  out << "]}";
  return out.str();
}

// Writes one line per rank position. A position whose replay cannot be loaded is reported but
// leaves the result alone, so AllMatch means that no replay that was played back disagreed.
VerifyResult VerifyRanking(Files& files, const std::filesystem::path& dir, std::ostream& out, std::string& error) {
  std::error_code ec;
  const FileKind kind = files.Kind(dir, ec);
  if (!ec && kind != FileKind::Directory)
    ec = kind == FileKind::Missing ? std::make_error_code(std::errc::no_such_file_or_directory)
                                   : std::make_error_code(std::errc::not_a_directory);
  // The listing itself is not used; it shows whether the folder can be read, which its kind alone
  // does not tell.
  if (!ec) files.List(dir, ec);
  if (ec) {
    error = "cannot read the folder " + Utf8(dir) + " (" + ec.message() + ")";
    return VerifyResult::Unreadable;
  }
  RankingTable table;
  if (const std::error_code rankError = LoadRanking(files, table, dir)) {
    error = RankingReadError(dir, rankError);
    return VerifyResult::Unreadable;
  }
  VerifyResult result = VerifyResult::AllMatch;
  for (int p = 0; p < kRankPositions; ++p) {
    const int32_t ranked = table.RankScore[static_cast<size_t>(p)];
    out << NumberST(static_cast<int16_t>(p + 1)) << ' ' << ranked << ' ';
    Record record;
    if (!LoadReplay(files, record, dir, p, ec)) {
      if (ec == std::errc::no_such_file_or_directory) out << "no replay\n";
      else out << "no replay (" << ec.message() << ")\n";
      continue;
    }
    int64_t gives = 0;
    PlayBackHeadless(record, false, {}, [&](const Session& s) {
      // Points still pending at the end count too: a score of 1200 with 300 pending matches a
      // ranked 1500.
      gives = static_cast<int64_t>(s.scoring.Score) + s.scoring.PendingScore;
    });
    if (gives == ranked) {
      out << "ok\n";
    } else {
      out << "MISMATCH (replay gives " << gives << ")\n";
      result = VerifyResult::Mismatch;
    }
  }
  return result;
}

}  // namespace pm
