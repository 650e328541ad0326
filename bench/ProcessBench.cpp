// The whole console check as a process against the loopback MariaDB, beside
// `mariadb-admin ping` with the same account, interleaved so that both meet
// the same server state; prints both medians and, as the last line, the
// ratio; then, where valgrind is installed, one run of each under callgrind
// and, as the last line, the ratio of their user-space instructions. Both
// start, look the host up, connect over TCP, log in, quit and exit: what an
// administrator's monitoring script pays per check.
//
//   process-bench VELMORCHECKCLI [ITERATIONS]
//
// mariadb-admin takes the password from MYSQL_PWD in its own environment,
// never from its command line (which every local user can read).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/BuildSettings.h"
#include "common/Text.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Runs argv with standard output and error on /dev/null; true on exit 0.
bool Run(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> envStrings(extraEnv);
  for (char** e = environ; *e != nullptr; ++e) envStrings.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Series {
  std::vector<double> ms;
  double Percentile(double p) {
    std::sort(ms.begin(), ms.end());
    return ms[static_cast<std::size_t>(p * static_cast<double>(ms.size() - 1))];
  }
};

bool Timed(Series& s, const std::vector<std::string>& args, const std::vector<std::string>& env) {
  const auto start = Clock::now();
  const bool ok = Run(args, env);
  s.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  return ok;
}

// The user-space instructions of one run (callgrind's total Ir, every thread
// and the dynamic loader included); 0 when valgrind is missing or the run
// fails. Unlike milliseconds, the count hardly moves with the machine's load,
// so it tells a change in our start-up apart from a busy neighbour.
long long Instructions(const std::vector<std::string>& args, const std::vector<std::string>& env,
                       const std::filesystem::path& out) {
  std::vector<std::string> wrapped{"valgrind", "--tool=callgrind", "--callgrind-out-file=" + out.string()};
  wrapped.insert(wrapped.end(), args.begin(), args.end());
  if (!Run(wrapped, env)) return 0;
  std::ifstream file(out);
  long long total = 0;
  for (std::string line; std::getline(file, line);) {
    if (line.rfind("totals:", 0) == 0) total = std::atoll(line.c_str() + 7);
  }
  std::filesystem::remove(out);
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: process-bench VELMORCHECKCLI [ITERATIONS]\n");
    return 2;
  }
  const int iterations = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100;
  const auto& s = velmor::GetBuildSettings();
  const std::vector<std::string> ours{argv[1]};
  // TCP to the address the console check dials, not the Unix socket that
  // "localhost" would mean to mariadb-admin.
  const std::vector<std::string> theirs{"mariadb-admin",
                                        "--no-defaults",
                                        "--protocol=TCP",
                                        "--host=" + velmor::ToUtf8(s.serverHost),
                                        "--port=" + std::to_string(s.serverPort),
                                        "--user=" + velmor::ToUtf8(s.dbUser),
                                        "ping"};
  const std::vector<std::string> theirEnv{"MYSQL_PWD=" + velmor::ToUtf8(s.dbPassword)};

  Series a, b;
  for (int i = 0; i < std::min(10, iterations); ++i) {  // warm the page cache and the server
    if (!Run(ours, {}) || !Run(theirs, theirEnv)) {
      std::fprintf(stderr, "a warm-up run failed: is the loopback MariaDB up?\n");
      return 1;
    }
  }
  for (int i = 0; i < iterations; ++i) {
    bool ok = true;
    if (i % 2 == 0) {
      ok = Timed(a, ours, {}) && Timed(b, theirs, theirEnv);
    } else {
      ok = Timed(b, theirs, theirEnv) && Timed(a, ours, {});
    }
    if (!ok) {
      std::fprintf(stderr, "run %d failed\n", i);
      return 1;
    }
  }
  std::printf("whole process, start to exit, %d rounds each, interleaved\n", iterations);
  std::printf("VelmorCheckCli         p10 %7.2f  p90 %7.2f  median %7.2f ms\n", a.Percentile(0.1), a.Percentile(0.9),
              a.Percentile(0.5));
  std::printf("mariadb-admin ping     p10 %7.2f  p90 %7.2f  median %7.2f ms\n", b.Percentile(0.1), b.Percentile(0.9),
              b.Percentile(0.5));
  std::printf("ratio VelmorCheckCli/mariadb-admin %.3f\n", a.Percentile(0.5) / b.Percentile(0.5));

  std::string dir = (std::filesystem::temp_directory_path() / "velmor-callgrind-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) {
    std::fprintf(stderr, "no temporary directory for callgrind's output\n");
    return 1;
  }
  const long long ourIr = Instructions(ours, {}, std::filesystem::path(dir) / "ours.out");
  const long long theirIr = Instructions(theirs, theirEnv, std::filesystem::path(dir) / "theirs.out");
  std::filesystem::remove_all(dir);
  if (ourIr == 0 || theirIr == 0) {
    std::printf("\nno instruction counts: valgrind is not installed or a run under it failed\n");
    return 0;
  }
  std::printf("\nuser-space instructions of one run (callgrind, total Ir)\n");
  std::printf("VelmorCheckCli         %12lld\n", ourIr);
  std::printf("mariadb-admin ping     %12lld\n", theirIr);
  std::printf("ratio instructions VelmorCheckCli/mariadb-admin %.3f\n",
              static_cast<double>(ourIr) / static_cast<double>(theirIr));
  return 0;
}
