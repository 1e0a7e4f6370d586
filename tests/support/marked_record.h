#pragma once
// A record whose every entry is 9 and whose count is 0x7777, to see what a load writes.
#include <memory>

#include "rules/record.h"

namespace pm::testing {

inline std::unique_ptr<Record> MarkedRecord() {
  auto r = std::make_unique<Record>();
  r->ReplayData.fill(9);
  r->BlockSeq.fill(9);
  r->BlockCount = 0x7777;
  return r;
}

}  // namespace pm::testing
