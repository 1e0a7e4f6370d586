/*
 * Plays recorded games on a headless platform and reports the state they end in. PlayBackHeadless
 * does the playing for both public checks: ReplayFileEndState turns the final session of one file
 * into a line of JSON, and VerifyRanking compares the score each ranked replay reaches with the
 * one in the table. The Session lives only inside PlayBackHeadless, so a caller must copy what it
 * wants out of it in the done callback. Sound starts are gathered by wrapping the session's
 * sounds, with a frame counter shared by reference.
 */
#include "verify/replay_check.h"

#include <memory>
#include <ostream>
#include <sstream>

#include "common/utf8_path.h"
#include "game/game_sounds.h"
#include "game/playback.h"
#include "game/session.h"
#include "platform/files.h"
#include "platform/font.h"
#include "platform/headless/headless_platform.h"
#include "present/screen.h"
#include "store/ranking_file.h"
#include "store/replay_file.h"

namespace pm {

namespace {

// A sound that notes each start, with the frame it happens in, and passes it on.
class LoggedSound final : public Sound {
 public:
  LoggedSound(std::unique_ptr<Sound> sound, const char* file, const int& frame, std::vector<SoundStart>& log)
      : sound_(std::move(sound)), file_(file), frame_(frame), log_(log) {}
  void Play() override {
    // frame_ refers to the counter in PlayBackHeadless, so the entry gets the frame current at
    // this start, not the one at which the sound was wrapped.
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

namespace {

// A font the caller owns, lent to the playback's platform.
class LentFont final : public Font {
 public:
  // The platform takes ownership of the font it opens; this wrapper is what it destroys, while the
  // caller's font, which must outlive the playback, stays untouched.
  explicit LentFont(const Font& font) : font_(font) {}
  int TextWidth(std::string_view text) const override { return font_.TextWidth(text); }
  void Draw(Surface& dst, int x, int y, std::string_view text, Colour c) const override {
    font_.Draw(dst, x, y, text, c);
  }

 private:
  const Font& font_;
};

}  // namespace

void PlayBackHeadless(const Record& record, const Font* draw, const std::function<void(const Session&)>& frameDone,
                      const std::function<void(const Session&)>& done, const PlaybackSounds& sounds) {
  FontOpener lend;
  if (draw) lend = [draw] { return std::make_unique<LentFont>(*draw); };
  HeadlessPlatform platform(0, kClientWidth, kClientHeight, std::move(lend));
  Session s(platform);
  s.DoEvents();  // shown: the picture and cell sizes are the game's
  if (draw) s.CreateBackBuffer();
  if (sounds.audio) LoadGameSounds(s.dev, *sounds.audio, platform.files(), sounds.folders);
  int frame = 1;  // the frame being computed
  if (sounds.starts) {
    // Wrapping comes after LoadGameSounds, so that each wrapper takes over the loaded sound;
    // loading afterwards would put plain sounds in the place of the logging ones.
    for (const GameSound& g : kGameSounds)
      s.dev.*g.sound = std::make_unique<LoggedSound>(std::move(s.dev.*g.sound), g.file, frame, *sounds.starts);
  }
  s.record = record;
  // The counter moves on after frameDone, so starts logged before the first call carry frame 1,
  // those between the first and second calls frame 2, and so on.
  s.onFrame = [&](const Session& played) {
    if (frameDone) frameDone(played);
    ++frame;
  };
  ReplayMain(s, FrameOptions{.draw = draw != nullptr, .pace = false});
  if (done) done(s);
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
  // ranked_score is the sum VerifyRanking compares with the table, pending points included; Score
  // is widened first so that the addition is done in 64 bits.
  out << ",\"frames\":" << kGameFrames - s.TimeLeft << ",\"score\":" << s.scoring.Score
      << ",\"pending\":" << s.scoring.PendingScore
      << ",\"ranked_score\":" << static_cast<int64_t>(s.scoring.Score) + s.scoring.PendingScore
      << ",\"combo\":" << s.scoring.Combo << ",\"blocks_read\":" << s.record.BlockCount << ",\"cursor\":["
      << s.cursorColumn << ',' << s.cursorRow << "],\"cell_size\":" << s.CellSize << ",\"board\":[";
  // The outer array runs over y and the inner over x, so a reader finds a cell at board[y][x].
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

std::optional<std::string> ReplayFileEndState(Files& files, const std::filesystem::path& file, std::string& why) {
  Record record;
  why = LoadGivenReplay(files, record, file);
  if (!why.empty()) return std::nullopt;
  std::vector<SoundStart> sounds;
  std::string json;
  // The done callback runs after the last frame and before the session is destroyed; by then the
  // vector it reads, the same one the logging sounds write to, is complete.
  PlayBackHeadless(
      record, nullptr, {}, [&](const Session& s) { json = EndStateJson(Utf8(file.filename()), s, sounds); },
      PlaybackSounds{.starts = &sounds});
  return json;
}

VerifyResult VerifyRanking(Files& files, const std::filesystem::path& dir, std::ostream& out, std::string& error) {
  std::error_code ec;
  const FileKind kind = files.Kind(dir, ec);
  if (!ec && kind != FileKind::Directory)
    ec = kind == FileKind::Missing ? std::make_error_code(std::errc::no_such_file_or_directory)
                                   : std::make_error_code(std::errc::not_a_directory);
  // The names are thrown away: listing serves to catch a folder that exists but cannot be read,
  // before any line is written to out.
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
  // Kept apart from result, because a later mismatch would otherwise overwrite it; at the end it
  // outranks a mismatch.
  bool unreadable = false;
  for (int p = 0; p < kRankPositions; ++p) {
    const int32_t ranked = table.RankScore[static_cast<size_t>(p)];
    out << NumberST(static_cast<int16_t>(p + 1)) << ' ' << ranked << ' ';
    Record record;
    if (!LoadReplay(files, record, dir, p, ec)) {
      // A position without a replay file leaves the result as it is; any other failure to load
      // marks the run as unreadable, and the remaining positions are still checked.
      if (ec == std::errc::no_such_file_or_directory) {
        out << "no replay\n";
      } else {
        out << "no replay (" << ec.message() << ")\n";
        unreadable = true;
      }
      continue;
    }
    int64_t gives = 0;
    PlayBackHeadless(record, nullptr, {}, [&](const Session& s) {
      // Points still pending at the end count too: a Score of 900 with 100 pending matches a
      // ranked 1000.
      gives = static_cast<int64_t>(s.scoring.Score) + s.scoring.PendingScore;
    });
    if (gives == ranked) {
      out << "ok\n";
    } else {
      out << "MISMATCH (replay gives " << gives << ")\n";
      result = VerifyResult::Mismatch;
    }
  }
  return unreadable ? VerifyResult::UnreadableReplay : result;
}

}  // namespace pm
