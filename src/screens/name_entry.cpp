#include "screens/name_entry.h"

#include <iostream>
#include <optional>

#include "common/utf8_path.h"
#include "game/keyboard.h"
#include "game/session.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/interruptions.h"
#include "present/screen.h"
#include "screens/message_panel.h"
#include "store/kept_replay.h"
#include "store/ranking_file.h"
#include "store/ranking_save.h"

namespace pm {

namespace {

void Wipe(Session& s) {
  Surface& back = s.dev.BackBuffer;
  back.SetForeColor(kBlack);
  for (int i = 0; i <= s.ScreenSize; i += 3) {
    s.Wait(10);
    for (int y = i; y < i + 3; ++y) back.DrawLine(0, y, s.ScreenSize, y);
    s.Present();
  }
}

void DrawTyping(Session& s, const std::string& label, const std::string& name, const RankingTable& table) {
  Surface& back = s.dev.BackBuffer;
  back.BltColorFill(InRect(0, 0, s.ScreenSize, s.ScreenSize), kBlack);
  back.SetForeColor(kWhite);
  back.DrawText(50, 20, label + " Name:" + name);
  for (int i = 0; i < kRankPositions; ++i) {
    const auto p = static_cast<size_t>(i);
    back.DrawText(90, 40 + 10 * i,
                  NumberST(static_cast<int16_t>(i + 1)) + " " + ScoreField(table.RankScore[p]) + " " +
                      table.RankName[p]);
  }
}

// Typing until Enter; the name holds only A to Z and 0 to 9. Nothing when a request to end the
// program came first.
std::optional<std::string> TypeName(Session& s, const std::string& label, const RankingTable& table,
                                    const HeldInterruptions& held) {
  std::string name;
  std::optional<std::string> shown;  // the name drawn and presented
  for (;;) {
    const int16_t key = s.keys.LastKey;
    s.keys.LastKey = 0;
    if ((key >= kKeyA && key <= kKeyZ) || (key >= kKey0 && key <= kKey9)) name.push_back(static_cast<char>(key));
    if (key == kKeyBackspace && !name.empty()) name.pop_back();
    if (key == kKeyEnter) return name;  // the back buffer shows the name, as drawn last
    // Drawn and presented only when the name changes: waiting, the screen costs nothing.
    if (shown != name) {
      DrawTyping(s, label, name, table);
      s.Present();
      shown = name;
    }
    s.AwaitInput(Session::kInputSliceMs);
    if (held.Requested()) return std::nullopt;
  }
}

// The game's replay kept in a file of its own; its path, or empty with why in error.
std::filesystem::path Keep(Session& s, const std::filesystem::path& dir, std::string& error) {
  Files& files = s.platform.files();
  return KeepReplay(files, KeepFolders(files, dir), s.record, error);
}

// The program ends before the name is entered: the ranking stays as it is, and the game is
// kept where the player can find it. Said also where there is no standard error.
void KeepBeforeTheEnd(Session& s, const std::filesystem::path& dir, const std::string& what) {
  std::string error;
  const std::filesystem::path kept = Keep(s, dir, error);
  SayWhyItEnds("pelmarrow: " + what + ", so the game was not ranked; " +
               (kept.empty() ? "its replay could not be kept (" + error + ")" : "its replay is kept in " + Utf8(kept)));
}

// Saves the ranked game; when that fails, the window says why, the replay is kept in a file
// the panel names, and the player may try again where trying again can help.
void SaveOrKeep(Session& s, const std::filesystem::path& dir, const std::string& name) {
  Files& files = s.platform.files();
  std::filesystem::path kept;
  std::string keepError;
  const Surface behind = s.dev.BackBuffer;  // a panel after a second try is drawn afresh on it
  for (;;) {
    std::string why;
    const SaveResult result = SaveRankedGame(files, dir, name, s.scoring.Score, s.record, &why);
    if (result == SaveResult::Saved) {
      // The game is in the ranking now, with its replay: the kept copy is not needed.
      std::error_code ignored;
      if (!kept.empty()) files.Remove(kept, ignored);
      return;
    }
    if (behind.Width() == s.dev.BackBuffer.Width() && behind.Height() == s.dev.BackBuffer.Height())
      s.dev.BackBuffer = behind;
    const Font& font = s.platform.font();
    const int width = s.ScreenSize - 40;
    std::vector<std::string> lines;
    const auto add = [&](const std::string& text) {
      for (std::string& l : WrapText(font, text, width)) lines.push_back(std::move(l));
    };
    if (result == SaveResult::Deferred) {
      // The save is decided: the next start finishes it, and a second save would rank it twice.
      add("The game was saved in part:");
      add(ShortReason(why));
      add("The rest is done when the game next starts.");
    } else {
      add("The game was not saved:");
      add(result == SaveResult::NotRanked ? "Its score no longer makes the top nine." : ShortReason(why));
      if (kept.empty() && keepError.empty()) {
        kept = Keep(s, dir, keepError);
        std::cerr << (kept.empty() ? "pelmarrow: the game's replay could not be kept (" + keepError + ")"
                                   : "pelmarrow: the game's replay is kept in " + Utf8(kept))
                  << '\n';
      }
      lines.emplace_back();
      if (!kept.empty()) {
        add("Its replay is kept in");
        add(Utf8(FolderOf(kept)));
        add(Utf8(kept.filename()));
      } else {
        add("Its replay could not be kept:");
        add(ShortReason(keepError));
      }
    }
    const bool canRetry = result == SaveResult::Failed;
    lines.emplace_back();
    add(canRetry ? "Enter: try again   Escape: give up" : "Enter: back to the title");
    if (!AskInPanel(s, lines, canRetry)) return;
  }
}

}  // namespace

EnteredName NameEntry(Session& s, const std::filesystem::path& dir) {
  Wipe(s);
  // A ranking that cannot be read shows as loading gives; its save is refused, and says why.
  RankingTable table;
  LoadRanking(s.platform.files(), table, dir);
  const int place = FindPlace(table, s.scoring.Score);
  if (place < 0) return {};
  const std::string label = NumberST(static_cast<int16_t>(place + 1));
  InsertEntry(table, place, "", s.scoring.Score);
  KeyClear(s.keys);
  // A key still held from the game (a last rotation as the time ran out) would type itself
  // with every repeat: it types nothing until it is released.
  HoldBackHeldKeys(s.keys);
  // The files change only now that the name is typed. A window closed or a request to end the
  // program while typing (a log-out) keeps the game's replay and leaves the ranking as it was;
  // a held request takes effect once the replay is kept.
  std::optional<std::string> name;
  {
    const HeldInterruptions held;
    try {
      name = TypeName(s, label, table, held);
    } catch (const WindowClosed&) {
      KeepBeforeTheEnd(s, dir, "the window was closed before the name was entered");
      throw;
    }
    if (!name) KeepBeforeTheEnd(s, dir, "the program was asked to end before the name was entered");
  }
  if (!name) return {true, std::nullopt};
  // The save places the entry against the ranking as it is then, which another game may
  // have changed meanwhile.
  SaveOrKeep(s, dir, *name);
  return {true, name};
}

}  // namespace pm
