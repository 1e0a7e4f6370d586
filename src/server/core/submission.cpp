#include "server/core/submission.h"

#include <algorithm>
#include <cstdio>

#include "game/session.h"
#include "store/replay_file.h"
#include "verify/replay_check.h"
#include "verify/seeded_game.h"

namespace pm::server {

namespace {

constexpr int kMaxBlockCount = kBlockSeqEntries - 1;
constexpr char kUpperDigits[] = "0123456789ABCDEF";

// The value of an upper-case hexadecimal digit; -1 for any other byte.
int UpperHexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsActionCode(int code) { return (code >= kActionNone && code <= kActionRotateColumnDown) || code == kActionRotateMode; }

// A byte as an error line shows it: printable ASCII in quotes, anything else as its value, so
// that the line stays one line of plain text whatever the client sent.
std::string Shown(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x20 && u < 0x7F) return std::string("'") + c + "'";
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", u);
  return std::string("byte ") + hex;
}

std::string CodeText(int code) { return std::string(1, kUpperDigits[code & 0xF]); }

// One line of the exact form: a run of upper-case hexadecimal digits ended by CR LF, starting at
// at. On success the digits are in digits and at is past the CR LF.
bool ReadLine(std::string_view bytes, size_t& at, int line, std::string_view& digits, std::string& why) {
  const size_t start = at;
  size_t i = start;
  while (i < bytes.size() && UpperHexValue(bytes[i]) >= 0) ++i;
  const auto where = [&](size_t pos) {
    return "line " + std::to_string(line) + ", character " + std::to_string(pos - start + 1);
  };
  if (i == bytes.size()) {
    why = i == 0 ? "the replay is empty" : where(i) + ": the file ends before the line's CR LF";
    return false;
  }
  const char c = bytes[i];
  if (c == '\n') {
    why = where(i) + ": the line ends in LF alone, not CR LF";
    return false;
  }
  if (c == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) {
    why = where(i) + ": CR not followed by LF";
    return false;
  }
  if (c != '\r') {
    why = where(i) + ": " + Shown(c) +
          (c >= 'a' && c <= 'f' ? " is a lower-case digit" : " is not an upper-case hexadecimal digit");
    return false;
  }
  digits = bytes.substr(start, i - start);
  at = i + 2;
  return true;
}

// Why a replay in the exact form is not the one the game writes for the game dealt: its
// actions first, then its colours.
std::string Difference(const Record& given, const Record& dealt) {
  for (size_t f = 0; f < static_cast<size_t>(kGameFrames); ++f) {
    const size_t i = static_cast<size_t>(kGameFrames) - f;  // the frame's TimeLeft
    if (given.ReplayData[i] != dealt.ReplayData[i])
      return "its actions are not the ones streamed: frame " + std::to_string(f + 1) + " has " +
             CodeText(given.ReplayData[i]) + " where the stream has " + CodeText(dealt.ReplayData[i]);
  }
  if (given.ReplayData[0] != dealt.ReplayData[0])
    return "its actions are not the ones streamed: the entry past the last frame is " + CodeText(given.ReplayData[0]) +
           ", not " + CodeText(dealt.ReplayData[0]);
  const std::string colours = "its colours are not the ones dealt from this game's seed: ";
  const int n = std::min(given.BlockCount, dealt.BlockCount);
  for (int i = 0; i <= n; ++i) {
    const auto u = static_cast<size_t>(i);
    if (given.BlockSeq[u] != dealt.BlockSeq[u])
      return colours + "colour " + std::to_string(i + 1) + " is " + CodeText(given.BlockSeq[u]) + ", the seed deals " +
             CodeText(dealt.BlockSeq[u]);
  }
  if (given.BlockCount != dealt.BlockCount)
    return colours + "it counts " + std::to_string(given.BlockCount) + " colours, the game dealt " +
           std::to_string(dealt.BlockCount);
  // The exact form is one to one with records, so equal records had equal bytes.
  return "it is not the replay of this game";
}

}  // namespace

bool ParseCodes(std::string_view codes, size_t already, std::vector<uint8_t>& out, std::string& why) {
  const size_t left = already < static_cast<size_t>(kGameFrames) ? static_cast<size_t>(kGameFrames) - already : 0;
  if (codes.size() > left) {
    why = std::to_string(codes.size()) + " codes, but " + std::to_string(left) + " of the game's " +
          std::to_string(kGameFrames) + " frames are left";
    return false;
  }
  for (size_t i = 0; i < codes.size(); ++i) {
    if (!IsActionCode(UpperHexValue(codes[i]))) {
      why = "code " + std::to_string(i + 1) + " is " + Shown(codes[i]) + ", not an action code (0 to 8 or A)";
      return false;
    }
  }
  out.reserve(out.size() + codes.size());
  for (const char c : codes) out.push_back(static_cast<uint8_t>(UpperHexValue(c)));
  return true;
}

bool NameAllowed(std::string_view name, std::string& why) {
  if (name.size() > kMaxNameLength) {
    why = "the name has " + std::to_string(name.size()) + " bytes, more than the " + std::to_string(kMaxNameLength) +
          " a name may have";
    return false;
  }
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) continue;
    why = "character " + std::to_string(i + 1) + " of the name is " + Shown(c) +
          "; a name has only the letters A to Z and the digits 0 to 9";
    return false;
  }
  return true;
}

Pace CheckPace(int64_t msSinceIssued, int32_t firstFrame, int32_t lastFrame) {
  // Frame n is played n frames after the start, so it is due at n x 50 ms; the slack before
  // allows for clocks and a client that sends as soon as it plays, the slack after for a slow
  // network. Only the post's last frame can be early and only its first late.
  constexpr int64_t kEarlyMs = 2000;
  constexpr int64_t kLateMs = 15000;
  if (lastFrame >= firstFrame && msSinceIssued < int64_t{lastFrame} * kFrameMs - kEarlyMs) return Pace::TooEarly;
  if (msSinceIssued > int64_t{firstFrame} * kFrameMs + kLateMs) return Pace::TooLate;
  return Pace::InTime;
}

std::string SeedText(uint64_t seed) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(seed));
  return text;
}

bool ReadExactReplay(std::string_view replay, Record& record, std::string& why) {
  std::string bad;
  const auto refuse = [&](const std::string& what) {
    why = "not a replay file in the game's exact form: " + what;
    return false;
  };
  size_t at = 0;
  std::string_view actions, count, colours;
  if (!ReadLine(replay, at, 1, actions, bad)) return refuse(bad);
  if (actions.size() != static_cast<size_t>(kReplayEntries))
    return refuse("line 1 has " + std::to_string(actions.size()) + " digits, not " + std::to_string(kReplayEntries));
  if (!ReadLine(replay, at, 2, count, bad)) return refuse(bad);
  // The count is written without leading zeros, and no record holds more than the last entry.
  if (count.empty() || count.size() > 4 || (count.size() > 1 && count[0] == '0'))
    return refuse("line 2 is not a colour count as the game writes it");
  int n = 0;
  for (const char c : count) n = n * 16 + UpperHexValue(c);
  if (n > kMaxBlockCount)
    return refuse("line 2 counts " + std::to_string(n) + " colours, more than the " + std::to_string(kMaxBlockCount) +
                  " a game can have");
  if (!ReadLine(replay, at, 3, colours, bad)) return refuse(bad);
  if (colours.size() != static_cast<size_t>(n) + 1)
    return refuse("line 3 has " + std::to_string(colours.size()) + " digits, not " + std::to_string(n + 1));
  if (at != replay.size())
    return refuse(std::to_string(replay.size() - at) + " bytes follow the third line");

  for (size_t i = 0; i < actions.size(); ++i) record.ReplayData[i] = static_cast<uint8_t>(UpperHexValue(actions[i]));
  record.BlockSeq.fill(0);
  for (size_t i = 0; i < colours.size(); ++i) record.BlockSeq[i] = static_cast<uint8_t>(UpperHexValue(colours[i]));
  record.BlockCount = static_cast<int16_t>(n);
  return true;
}

Verdict CheckSubmission(uint64_t seed, const std::vector<uint8_t>& streamedCodes, std::string_view replay) {
  if (streamedCodes.size() != static_cast<size_t>(kGameFrames))
    return {false, 0,
            std::to_string(streamedCodes.size()) + " of the game's " + std::to_string(kGameFrames) +
                " frames were streamed"};

  // One set of bytes stands for the game: the file the game writes for it. Bytes in any other
  // form are refused before the game is dealt, and the reading says why.
  Record given;
  std::string why;
  if (!ReadExactReplay(replay, given, why)) return {false, 0, why};

  // The game the server deals itself, from its own seed and the actions streamed as it went.
  Record dealt;
  int32_t score = 0;
  std::string error;
  if (!PlaySeededGame(
          SeededGame{seed, streamedCodes},
          [&](const Session& s) {
            dealt = s.record;
            score = s.scoring.Score;  // the pending points are added, as for a ranked game
          },
          error))
    return {false, 0, "the streamed actions are no game: " + error};

  // In the exact form, the bytes differ from the game's exactly when the record does: the
  // actions and the colours say which part.
  if (replay != FormatReplay(dealt)) return {false, 0, Difference(given, dealt)};

  // The replay is the game dealt, so playing it back as the game watches one must give the
  // same score. The rules are deterministic, so this is a guard: a difference is refused.
  int64_t playedBack = -1;
  PlayBackHeadless(given, nullptr, {}, [&](const Session& s) {
    playedBack = static_cast<int64_t>(s.scoring.Score) + s.scoring.PendingScore;
  });
  if (playedBack != score)
    return {false, 0,
            "its playback gives the score " + std::to_string(playedBack) + ", not the " + std::to_string(score) +
                " of the game dealt"};
  return {true, score, {}};
}

}  // namespace pm::server
