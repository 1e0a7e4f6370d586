#include "store/text_file.h"

#include <algorithm>
#include <cstring>
#include <iostream>

#include "common/utf8_path.h"
#include "platform/files.h"
#include "store/staged_file.h"

namespace pm {

namespace {

constexpr size_t kChunkBytes = 64 * 1024;

// Splits a byte stream into lines as it arrives, keeping at most maxLineBytes of each, so a
// hostile file costs one chunk and the kept lines, never a whole line.
class LineSplitter {
 public:
  LineSplitter(size_t maxLines, size_t maxLineBytes) : maxLines_(maxLines), maxLineBytes_(maxLineBytes) {}

  bool Full() const { return lines_.size() >= maxLines_; }

  void Feed(const char* p, const char* end) {
    // Where the next CR and LF lie in this chunk, kept between lines so that a chunk of many
    // short lines is not searched to its end again and again.
    const char* nextCr = nullptr;
    const char* nextLf = nullptr;
    while (p < end && !Full()) {
      if (afterCr_) {
        afterCr_ = false;
        if (*p == '\n') {  // the LF of a CR LF pair
          ++p;
          continue;
        }
      }
      if (nextCr == nullptr || nextCr < p) nextCr = Find(p, end, '\r');
      if (nextLf == nullptr || nextLf < p) nextLf = Find(p, end, '\n');
      const char* stop = nextCr < nextLf ? nextCr : nextLf;
      Keep(p, stop);
      inLine_ = true;
      if (stop == end) return;
      afterCr_ = *stop == '\r';
      EndLine();
      p = stop + 1;
    }
  }

  // A last line without its end still counts.
  std::vector<std::string> Finish() {
    if (inLine_ && !Full()) EndLine();
    return std::move(lines_);
  }

 private:
  static const char* Find(const char* p, const char* end, char c) {
    const void* hit = std::memchr(p, c, static_cast<size_t>(end - p));
    return hit != nullptr ? static_cast<const char*>(hit) : end;
  }

  void Keep(const char* p, const char* stop) {
    const size_t room = maxLineBytes_ - line_.size();
    const size_t n = static_cast<size_t>(stop - p);
    line_.append(p, n < room ? n : room);
  }

  void EndLine() {
    lines_.push_back(std::move(line_));
    line_.clear();
    inLine_ = false;
  }

  size_t maxLines_;
  size_t maxLineBytes_;
  std::vector<std::string> lines_;
  std::string line_;
  bool inLine_ = false;
  bool afterCr_ = false;
};

}  // namespace

std::optional<std::vector<std::string>> ReadLines(Files& files, const std::filesystem::path& file, size_t maxLines,
                                                  size_t maxLineBytes, std::error_code& error) {
  const std::unique_ptr<InputFile> in = files.OpenForReading(file, error);
  if (!in) return std::nullopt;
  LineSplitter splitter(maxLines, maxLineBytes);
  // Whatever the file's size, no more is read than the lines could use: bytes past that
  // budget count as the end of the file.
  size_t budget = maxLines * (maxLineBytes + 2);
  std::vector<char> chunk(std::min(kChunkBytes, std::max<size_t>(budget, 1)));
  while (!splitter.Full() && budget > 0) {
    const std::ptrdiff_t got = in->Read(chunk.data(), std::min(chunk.size(), budget), error);
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    budget -= static_cast<size_t>(got);
    splitter.Feed(chunk.data(), chunk.data() + got);
  }
  return splitter.Finish();
}

std::vector<std::string> SplitLines(std::string_view bytes, size_t maxLines, size_t maxLineBytes) {
  LineSplitter splitter(maxLines, maxLineBytes);
  const size_t budget = std::min(bytes.size(), maxLines * (maxLineBytes + 2));
  splitter.Feed(bytes.data(), bytes.data() + budget);
  return splitter.Finish();
}

bool WriteFileAtomically(Files& files, const std::filesystem::path& file, std::string_view content) {
  std::string error;
  std::optional<StagedFile> staged = StagedFile::Create(files, file, content, error);
  if (staged && staged->Commit(error)) return true;
  std::cerr << "pelmarrow: cannot write " << Utf8(file) << ": " << error << '\n';
  return false;
}

}  // namespace pm
