#pragma once
// What a run of repeated attempts adds up to: how long each step took
// (minimum, median, 95th percentile, maximum) and the failures counted by
// cause. Attempts are added as they end, so an interrupted run still has
// the statistics of those that ended.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "cli/CheckAttempt.h"

namespace velmor::cli {

// The steps a monitoring system times, in the order they happen. The
// proxy's reply counts from the TCP connection to the proxy's answer (the
// CONNECT request goes out in it); the transfer and the hold, when asked
// for, follow the login; the quit is part of the whole attempt.
enum class TimedStep { name_lookup, tcp_connect, proxy_reply, greeting, login, transfer, hold, attempt };
inline constexpr TimedStep kLastTimedStep = TimedStep::attempt;
inline constexpr std::size_t kTimedSteps = static_cast<std::size_t>(kLastTimedStep) + 1;

using Micros = std::chrono::microseconds;

// How long each step of one attempt took; empty where the attempt did not
// finish the step. The whole attempt counts only when it succeeded: a
// refusal after a millisecond says nothing about how fast the way is.
using StepDurations = std::array<std::optional<Micros>, kTimedSteps>;
StepDurations Durations(const AttemptResult& attempt);

struct StepStatistics {
  std::size_t count = 0;
  Micros min{0};
  Micros median{0};  // of an even count, the mean of the two middle values
  Micros p95{0};     // nearest rank: the value below which 95 % of the values lie
  Micros max{0};
  Micros sum{0};
};

// Bytes per second of a finished transfer step (0 for one that took no time).
std::uint64_t Throughput(const db::StepEvent& transfer);

// Failed attempts of one kind: a cause of the database client, or the
// settings the connection rejected before any attempt (no cause).
struct FailureCount {
  std::optional<db::Cause> cause;  // empty: settings rejected
  std::size_t count = 0;
};

struct RunSummary {
  std::size_t attempts = 0;
  std::size_t succeeded = 0;
  std::array<std::optional<StepStatistics>, kTimedSteps> steps;  // empty: no attempt finished the step
  std::vector<FailureCount> failures;                             // in the order first seen
  bool interrupted = false;  // Ctrl+C or SIGTERM ended the run early

  std::size_t Failed() const { return attempts - succeeded; }
};

// The statistics of `values`; empty when there are none.
std::optional<StepStatistics> Statistics(std::vector<Micros> values);

class RunStatistics {
 public:
  void Add(const AttemptResult& attempt);
  RunSummary Summary() const;

 private:
  std::array<std::vector<Micros>, kTimedSteps> values_;
  RunSummary counts_;
};

}  // namespace velmor::cli
