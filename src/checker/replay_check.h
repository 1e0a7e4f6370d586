#pragma once
// Playing replay files back headless, at full speed, to report or verify what they give.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>

namespace pm {

class Files;
class Session;
struct Record;

// Plays record back in a freshly started program: no window, no sound, no pacing. With draw
// on, every frame is drawn and frameDone sees each frame's picture in the back buffer.
// Calls done with the session as the last frame left it.
void PlayBackHeadless(const Record& record, bool draw, const std::function<void(const Session&)>& frameDone,
                      const std::function<void(const Session&)>& done);

// One line of JSON describing the end state of a playback of the file named name.
std::string EndStateJson(const std::string& name, const Session& s);

enum class VerifyResult { AllMatch, Mismatch, Unreadable };

// Checks every entry of dir/Rank.Dat against its replay file, one line per position on out.
// A folder or a "Rank.Dat" that cannot be read is Unreadable, with the reason in error and
// nothing written to out.
VerifyResult VerifyRanking(Files& files, const std::filesystem::path& dir, std::ostream& out, std::string& error);

}  // namespace pm
