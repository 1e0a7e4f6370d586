#pragma once
// Replay files "Rank0.Replay" to "Rank8.Replay": three CR LF lines of upper-case hexadecimal
// digits: the 3601 action codes, the colour count, the count + 1 colours.
#include <filesystem>
#include <string>
#include <string_view>

#include "rules/record.h"

namespace pm {

std::string ReplayFileName(int position);

std::string FormatReplay(const Record& record);
// Reads text into record.ReplayData and BlockSeq(0..n); BlockCount is not changed.
void ParseReplay(std::string_view text, Record& record);

// Replaces dir/RankP.Replay atomically; false (old file kept, one line on standard error)
// on failure.
bool SaveReplay(const Record& record, const std::filesystem::path& dir, int position);
// Loads dir/RankP.Replay; false when it cannot be opened (record unchanged).
bool LoadReplay(Record& record, const std::filesystem::path& dir, int position);
bool LoadReplayFile(Record& record, const std::filesystem::path& file);

}  // namespace pm
