/*
 * Formats milliseconds as seconds, treating negative times as zero.
 */
#include "common/Seconds.h"

namespace velmor {

std::string SecondsText(std::chrono::milliseconds time) {
  const auto ms = time.count() < 0 ? 0 : time.count();
  std::string text = std::to_string(ms / 1000);
  if (const auto fraction = ms % 1000; fraction != 0) {
    // Adding 1000 pads to three digits: 50 ms gives 1050, then 050, trimmed to 05.
    std::string digits = std::to_string(1000 + fraction).substr(1);
    while (digits.back() == '0') digits.pop_back();
    text += "." + digits;
  }
  return text;
}

}  // namespace velmor
