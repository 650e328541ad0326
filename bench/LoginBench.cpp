// Connect, log in and quit against the loopback MariaDB, again and again,
// with our session and with libmariadb, interleaved so that both meet the
// same server state; prints both medians and, as the last line, the ratio.
//
//   login-bench [ITERATIONS] [HOST]
//
// HOST defaults to the loopback test build's server host; both clients use
// TCP to it (libmariadb would take "localhost" as its Unix socket).
#include <mysql.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/BuildSettings.h"
#include "dbclient/net/Session.h"
#include "tests/support/SessionRequest.h"

namespace {

using Clock = std::chrono::steady_clock;
using velmor::FromUtf8;
using velmor::ToUtf8;

struct Account {
  std::string host, user, password, database;
  unsigned port = 0;
};

bool Ours(const Account& a) {
  velmor::test::SessionRequest o;
  o.settings.server = FromUtf8(a.host);
  o.settings.port = static_cast<std::int32_t>(a.port);
  o.settings.username = FromUtf8(a.user);
  o.settings.password = FromUtf8(a.password);
  o.settings.database = FromUtf8(a.database);
  velmor::db::ConnectFailure failure;
  auto session = velmor::test::OpenSession(o, failure);
  if (!session) {
    std::fprintf(stderr, "ours failed: %s\n", failure.clientMessage.c_str());
    return false;
  }
  session->Quit();
  return true;
}

bool Theirs(const Account& a) {
  MYSQL* m = mysql_init(nullptr);
  if (m == nullptr) return false;
  const unsigned tcp = MYSQL_PROTOCOL_TCP;
  mysql_options(m, MYSQL_OPT_PROTOCOL, &tcp);
  const bool ok = mysql_real_connect(m, a.host.c_str(), a.user.c_str(), a.password.c_str(), a.database.c_str(),
                                     a.port, nullptr, 0) != nullptr;
  if (!ok) std::fprintf(stderr, "libmariadb failed: %s\n", mysql_error(m));
  mysql_close(m);
  return ok;
}

template <class F>
bool Time(F&& run, const Account& a, std::vector<double>& microseconds) {
  const auto start = Clock::now();
  if (!run(a)) return false;
  microseconds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  return true;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The value below which `fraction` of the samples lie (nearest rank).
double Percentile(std::vector<double> v, double fraction) {
  std::sort(v.begin(), v.end());
  const auto rank = static_cast<std::size_t>(fraction * static_cast<double>(v.size() - 1) + 0.5);
  return v[rank];
}

}  // namespace

int main(int argc, char** argv) {
  const auto& s = velmor::GetBuildSettings();
  Account a;
  a.host = argc > 2 ? argv[2] : ToUtf8(s.serverHost);
  a.port = s.serverPort;
  a.user = ToUtf8(s.dbUser);
  a.password = ToUtf8(s.dbPassword);
  a.database = ToUtf8(s.dbName);
  const int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
  const int warmUp = std::min(20, iterations);

  if (mysql_library_init(0, nullptr, nullptr) != 0) return 2;
  std::vector<double> ours, theirs, discard;
  for (int i = 0; i < warmUp; ++i) {
    if (!Time(Ours, a, discard) || !Time(Theirs, a, discard)) return 1;
  }
  // Alternate which client goes first, so neither always meets a server
  // that has just finished with the other.
  for (int i = 0; i < iterations; ++i) {
    const bool oursFirst = i % 2 == 0;
    if (!Time(oursFirst ? Ours : Theirs, a, oursFirst ? ours : theirs)) return 1;
    if (!Time(oursFirst ? Theirs : Ours, a, oursFirst ? theirs : ours)) return 1;
  }
  mysql_library_end();

  const double mOurs = Median(ours), mTheirs = Median(theirs);
  std::printf("connect+login+quit to %s:%u, %d rounds each, interleaved\n", a.host.c_str(), a.port, iterations);
  std::printf("ours       (OpenSession + Quit)               p10 %7.1f  p90 %7.1f  median %7.1f us\n",
              Percentile(ours, 0.1), Percentile(ours, 0.9), mOurs);
  std::printf("libmariadb (mysql_real_connect + mysql_close) p10 %7.1f  p90 %7.1f  median %7.1f us\n",
              Percentile(theirs, 0.1), Percentile(theirs, 0.9), mTheirs);
  std::printf("ratio ours/libmariadb %.3f\n", mOurs / mTheirs);
  return 0;
}
