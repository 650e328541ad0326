#include "cli/RunStatistics.h"

#include <algorithm>


namespace velmor::cli {

namespace {

using db::Stage;

// The timed step a stage ends, if it ends one.
std::optional<TimedStep> Ends(Stage stage) {
  switch (stage) {
    case Stage::name_lookup:
      return TimedStep::name_lookup;
    case Stage::tcp_connect:
      return TimedStep::tcp_connect;
    case Stage::proxy_reply:
      return TimedStep::proxy_reply;
    case Stage::greeting:
      return TimedStep::greeting;
    case Stage::login:
      return TimedStep::login;
    case Stage::transfer:
      return TimedStep::transfer;
    case Stage::hold:
      return TimedStep::hold;
    default:
      return std::nullopt;
  }
}

}  // namespace

StepDurations Durations(const AttemptResult& attempt) {
  StepDurations d;
  // Each step runs from the end of the one before it.
  Micros previous{0};
  for (const StepRecord& s : attempt.steps) {
    if (!s.ok) break;
    const std::optional<TimedStep> step = Ends(s.event.stage);
    if (!step) continue;
    d[static_cast<std::size_t>(*step)] = std::max(Micros{0}, s.at - previous);
    previous = s.at;
  }
  if (attempt.outcome == Outcome::success) d[static_cast<std::size_t>(TimedStep::attempt)] = attempt.duration;
  return d;
}

std::uint64_t Throughput(const db::StepEvent& transfer) {
  const auto us = static_cast<std::uint64_t>(std::max<std::int64_t>(0, transfer.duration.count()));
  if (us == 0) return 0;
  // bytes * 1e6 / us without overflow for any size a transfer may have.
  return static_cast<std::uint64_t>(static_cast<long double>(transfer.bytes) * 1e6L / static_cast<long double>(us));
}

std::optional<StepStatistics> Statistics(std::vector<Micros> values) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  StepStatistics s;
  s.count = n;
  s.min = values.front();
  s.max = values.back();
  for (Micros v : values) s.sum += v;
  s.median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  // Nearest rank: the smallest value with at least 95 % of the values at or
  // below it, rank ceil(0.95 n).
  const std::size_t rank = (95 * n + 99) / 100;
  s.p95 = values[rank - 1];
  return s;
}

void RunStatistics::Add(const AttemptResult& attempt) {
  ++counts_.attempts;
  const StepDurations d = Durations(attempt);
  for (std::size_t i = 0; i < kTimedSteps; ++i) {
    if (d[i]) values_[i].push_back(*d[i]);
  }
  if (attempt.outcome == Outcome::success) {
    ++counts_.succeeded;
    return;
  }
  const std::optional<db::Cause> cause = attempt.FailureCause();
  for (FailureCount& f : counts_.failures) {
    if (f.cause == cause) {
      ++f.count;
      return;
    }
  }
  counts_.failures.push_back({cause, 1});
}

RunSummary RunStatistics::Summary() const {
  RunSummary s = counts_;
  for (std::size_t i = 0; i < kTimedSteps; ++i) s.steps[i] = Statistics(values_[i]);
  return s;
}

}  // namespace velmor::cli
