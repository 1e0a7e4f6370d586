#pragma once
// Saving a ranked game as one commit: the new "Rank.Dat", the replays of the lower places
// moved down, and the game's replay at its place. One save at a time per folder, and a save
// cut short at any moment leaves the folder as the old ranking or, once finished at the next
// start, the new one, with every entry's replay beside it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "rules/record.h"

namespace pm {

class Files;

// Deferred: the save is decided (its journal is on the disk) but not carried out in full; the
// rest is done when the game next starts, and saving the game again would rank it twice.
enum class SaveResult { Saved, NotRanked, Failed, Deferred };

// Under the folder's lock: finishes a save that was cut short, sweeps away what killed saves
// left behind, reads "Rank.Dat" again and places the entry against what it holds now, stages
// every new file beside its target, writes the journal and carries it out. A "Rank.Dat" or
// replay that is a symbolic link keeps its link: the file it points to is replaced. The
// requests to end the program wait until the save is over. Another game's lock is waited for
// a few seconds at most (a line says so once the wait has lasted a moment), and a request to
// end that comes meanwhile takes effect at once, before anything is changed. Anything but
// Saved is said in one line on standard error, and that line (without the program's name) is
// left in why when given.
SaveResult SaveRankedGame(Files& files, const std::filesystem::path& dir, const std::string& name, int32_t score,
                          const Record& record, std::string* why = nullptr);

// At start-up, under the folder's lock: finishes a save that was cut short and sweeps away
// what killed saves left behind. The lock is waited for as by a save. A journal that no save
// of the game could have written is set aside under a name of its own, said in one line. A
// failure, the lock not had among them (unless the folder is missing or takes no new file), is
// said in one line; false then.
bool RecoverRanking(Files& files, const std::filesystem::path& dir);

// For a program that reads the folder and saves nothing (the replay checker), so that it sees
// what the game will: under the folder's lock, finishes a save that was cut short and sweeps
// away what killed saves left behind, as the game's start does, then calls read with the lock
// still held, so that no save changes the folder while it is read. A folder that takes no
// lock (one that is read-only, or not there) is read as it stands, unless a save cut short is
// waiting in it. False, with the reason in error and read not called, when such a save cannot
// be finished, or when another game holds the lock past the wait or the program is asked to
// end while it waits.
bool ReadRecovered(Files& files, const std::filesystem::path& dir, const std::function<void()>& read,
                   std::string& error);

}  // namespace pm
