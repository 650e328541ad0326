#pragma once
// A time as the program's texts name it, in seconds: "15" for 15000 ms,
// "0.25" for 250 ms, with no trailing zeros.
#include <chrono>
#include <string>

namespace velmor {

std::string SecondsText(std::chrono::milliseconds time);

}  // namespace velmor
