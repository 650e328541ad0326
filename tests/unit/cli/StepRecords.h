#pragma once
// A step of an attempt as the console check records it, for tables of
// made-up attempts.
#include <chrono>

#include "cli/CheckAttempt.h"

namespace velmor::cli::test {

inline StepRecord Step(db::Stage stage, long long atUs, bool ok = true) {
  StepRecord s;
  s.event.stage = stage;
  s.ok = ok;
  s.at = std::chrono::microseconds(atUs);
  return s;
}

}  // namespace velmor::cli::test
