// The statistics of a run: the order statistics of each step, which steps an
// attempt counts for, and the failures by cause.
#include <gtest/gtest.h>

#include "cli/RunStatistics.h"
#include "tests/unit/cli/StepRecords.h"

namespace velmor::cli {
namespace {

using db::Cause;
using db::Stage;
using std::chrono::microseconds;

std::vector<Micros> Us(std::initializer_list<long long> values) {
  std::vector<Micros> out;
  for (long long v : values) out.emplace_back(v);
  return out;
}

TEST(RunStatistics, OrderStatistics) {
  struct Case {
    const char* name;
    std::vector<Micros> values;
    long long min, median, p95, max, sum;
  };
  std::vector<Micros> twenty;
  for (long long v = 20; v >= 1; --v) twenty.emplace_back(v * 10);  // 200, 190, ... 10
  std::vector<Micros> twentyOne = twenty;
  twentyOne.emplace_back(1000);
  const Case cases[] = {
      {"one value is every statistic", Us({7}), 7, 7, 7, 7, 7},
      {"two: the median is their mean", Us({10, 31}), 10, 20, 31, 31, 41},
      {"unsorted", Us({5, 1, 3}), 1, 3, 5, 5, 9},
      // Rank ceil(0.95 * 20) = 19: one value lies above the 95th percentile.
      {"twenty: p95 is the 19th", twenty, 10, 105, 190, 200, 2100},
      // Rank ceil(0.95 * 21) = 20: the outlier alone lies above it.
      {"twenty-one: p95 is the 20th", twentyOne, 10, 110, 200, 1000, 3100},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    const auto s = Statistics(tc.values);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->count, tc.values.size());
    EXPECT_EQ(s->min.count(), tc.min);
    EXPECT_EQ(s->median.count(), tc.median);
    EXPECT_EQ(s->p95.count(), tc.p95);
    EXPECT_EQ(s->max.count(), tc.max);
    EXPECT_EQ(s->sum.count(), tc.sum);
  }
  EXPECT_FALSE(Statistics({}));
}

using test::Step;

AttemptResult Through(std::vector<StepRecord> steps, Outcome outcome, long long durationUs,
                      std::optional<Cause> cause = std::nullopt) {
  AttemptResult a;
  a.outcome = outcome;
  a.steps = std::move(steps);
  a.duration = microseconds(durationUs);
  if (cause) {
    db::ConnectFailure f;
    f.stage = a.steps.empty() ? Stage::settings : a.steps.back().event.stage;
    f.cause = *cause;
    a.failure = f;
  }
  return a;
}

// Each step runs from the end of the one before; the CONNECT request
// belongs to the proxy's reply; a failed attempt gives the steps it finished
// and no whole-attempt time.
TEST(RunStatistics, StepDurations) {
  const AttemptResult tunnel = Through({Step(Stage::name_lookup, 100), Step(Stage::tcp_connect, 350),
                                        Step(Stage::proxy_request, 400), Step(Stage::proxy_reply, 1350),
                                        Step(Stage::greeting, 2000), Step(Stage::login, 2600), Step(Stage::quit, 2700)},
                                       Outcome::success, 2750);
  const StepDurations d = Durations(tunnel);
  EXPECT_EQ(d[0], microseconds(100));
  EXPECT_EQ(d[1], microseconds(250));
  EXPECT_EQ(d[2], microseconds(1000));
  EXPECT_EQ(d[3], microseconds(650));
  EXPECT_EQ(d[4], microseconds(600));
  EXPECT_FALSE(d[static_cast<std::size_t>(TimedStep::transfer)]);  // not asked for
  EXPECT_FALSE(d[static_cast<std::size_t>(TimedStep::hold)]);
  EXPECT_EQ(d[static_cast<std::size_t>(TimedStep::attempt)], microseconds(2750));

  const AttemptResult failed = Through(
      {Step(Stage::name_lookup, 100), Step(Stage::tcp_connect, 300), Step(Stage::greeting, 9000, false)},
      Outcome::failed, 9000, Cause::deadline);
  const StepDurations f = Durations(failed);
  EXPECT_EQ(f[0], microseconds(100));
  EXPECT_EQ(f[1], microseconds(200));
  EXPECT_FALSE(f[2]);  // direct: no proxy
  EXPECT_FALSE(f[3]);  // the step that failed is no time of the greeting
  EXPECT_FALSE(f[static_cast<std::size_t>(TimedStep::attempt)]);

  // After the login, the transfer and the hold each run from the step before.
  const AttemptResult session = Through({Step(Stage::name_lookup, 100), Step(Stage::tcp_connect, 200),
                                         Step(Stage::greeting, 300), Step(Stage::login, 400),
                                         Step(Stage::transfer, 900400), Step(Stage::hold, 4900400),
                                         Step(Stage::quit, 4900500)},
                                        Outcome::success, 4900600);
  const StepDurations s = Durations(session);
  EXPECT_EQ(s[static_cast<std::size_t>(TimedStep::transfer)], microseconds(900000));
  EXPECT_EQ(s[static_cast<std::size_t>(TimedStep::hold)], microseconds(4000000));
  EXPECT_EQ(s[static_cast<std::size_t>(TimedStep::attempt)], microseconds(4900600));
}

TEST(RunStatistics, FailuresByCauseInTheOrderFirstSeen) {
  RunStatistics run;
  const auto ok = Through({Step(Stage::name_lookup, 10), Step(Stage::tcp_connect, 20), Step(Stage::greeting, 30),
                           Step(Stage::login, 40), Step(Stage::quit, 50)},
                          Outcome::success, 55);
  run.Add(ok);
  run.Add(Through({Step(Stage::name_lookup, 10), Step(Stage::tcp_connect, 20, false)}, Outcome::failed, 20,
                  Cause::refused));
  run.Add(Through({Step(Stage::name_lookup, 10), Step(Stage::tcp_connect, 20), Step(Stage::login, 50, false)},
                  Outcome::failed, 50, Cause::closed));
  run.Add(Through({Step(Stage::name_lookup, 10), Step(Stage::tcp_connect, 20, false)}, Outcome::failed, 20,
                  Cause::refused));
  AttemptResult rejected;
  rejected.outcome = Outcome::settings_rejected;
  run.Add(rejected);
  run.Add(ok);

  const RunSummary s = run.Summary();
  EXPECT_EQ(s.attempts, 6u);
  EXPECT_EQ(s.succeeded, 2u);
  EXPECT_EQ(s.Failed(), 4u);
  ASSERT_EQ(s.failures.size(), 3u);
  EXPECT_EQ(s.failures[0].cause, Cause::refused);
  EXPECT_EQ(s.failures[0].count, 2u);
  EXPECT_EQ(s.failures[1].cause, Cause::closed);
  EXPECT_EQ(s.failures[1].count, 1u);
  EXPECT_FALSE(s.failures[2].cause);  // settings rejected
  // Name lookups of all five attempts that made one; whole attempts of the
  // two that succeeded.
  EXPECT_EQ(s.steps[static_cast<std::size_t>(TimedStep::name_lookup)]->count, 5u);
  EXPECT_EQ(s.steps[static_cast<std::size_t>(TimedStep::tcp_connect)]->count, 3u);
  EXPECT_EQ(s.steps[static_cast<std::size_t>(TimedStep::attempt)]->count, 2u);
  EXPECT_FALSE(s.steps[static_cast<std::size_t>(TimedStep::proxy_reply)]);
}

}  // namespace
}  // namespace velmor::cli
