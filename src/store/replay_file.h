#pragma once
// Replay files "Rank0.Replay" to "Rank8.Replay": three CR LF lines of upper-case hexadecimal
// digits: the 3601 action codes, the colour count, the count + 1 colours.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "rules/record.h"

namespace pm {

class Files;

// The most bytes of a replay file that are ever read: three lines of the longest a line is
// kept, with their ends. A file, or a download, longer than that holds nothing more.
extern const size_t kMaxReplayBytes;

std::string ReplayFileName(int position);

std::string FormatReplay(const Record& record);

// Replaces dir/RankP.Replay atomically; false (old file kept, one line on standard error)
// on failure.
bool SaveReplay(Files& files, const Record& record, const std::filesystem::path& dir, int position);
// Loads dir/RankP.Replay into record.ReplayData and BlockSeq(0..n), n the file's count;
// BlockCount is not changed. Characters that are missing or are not hexadecimal digits read
// as 0. False, with error set, when the file cannot be read (record unchanged); a missing
// file gives std::errc::no_such_file_or_directory.
bool LoadReplay(Files& files, Record& record, const std::filesystem::path& dir, int position, std::error_code& error);
bool LoadReplayFile(Files& files, Record& record, const std::filesystem::path& file, std::error_code& error);

// Loads a replay file from anywhere (one a player was sent, say) as LoadReplayFile does, but
// takes it for a replay only when its first line is a run of hexadecimal digits: a damaged
// replay still loads, a picture or a letter does not. Empty on success, else one line saying
// why the file cannot be watched (record unchanged).
std::string LoadGivenReplay(Files& files, Record& record, const std::filesystem::path& file);

// Reads a replay file's bytes held in memory (a download) as LoadGivenReplay reads the file:
// empty on success, else one line saying why name is no replay (record unchanged).
std::string ReadGivenReplay(std::string_view bytes, Record& record, const std::string& name);

}  // namespace pm
