#include "platform/files.h"

namespace pm {

namespace {

class FileErrorCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "pelmarrow file"; }
  std::string message(int) const override { return "not a regular file"; }
};

}  // namespace

std::error_code NotARegularFile() {
  static const FileErrorCategory category;
  return std::error_code(1, category);
}

}  // namespace pm
