/*
 * Runs a child on POSIX with fork and execv, joined to the test by three pipes, and pumps its
 * input and output in one poll loop until every pipe end is closed or the timeout passes. Fd
 * closes its descriptor when destroyed, so an exception or an early break leaves no pipe end open.
 * OwnDirectory reads the /proc/self/exe link.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/Process.h"

namespace velmor::test {

namespace {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Close(); }
  int Get() const { return fd_; }
  void Reset(int fd) { Close(); fd_ = fd; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

void MakePipe(Fd& readEnd, Fd& writeEnd) {
  int fds[2];
  // O_CLOEXEC keeps these ends out of the executed child; dup2 clears the flag only on descriptors
  // 0, 1 and 2, so the child keeps just its three ends.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  readEnd.Reset(fds[0]);
  writeEnd.Reset(fds[1]);
}

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A signal is reported as 128 plus its number, so SIGKILL at the timeout gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

std::filesystem::path OwnDirectory() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

ProcessResult RunProcess(const std::filesystem::path& exe, const std::vector<Text>& args,
                         const ProcessOptions& options) {
  if (options.rawCommandLine) {
    throw std::invalid_argument("a raw command line exists only on Windows");
  }
  // A child that exits before reading all of its input must fail the test
  // through its result, not kill the test runner with SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);

  std::vector<std::string> argStrings;
  // argv and the executable path are built here, before fork, because the child must not allocate.
  argStrings.push_back(options.argv0 ? ToUtf8(*options.argv0) : exe.string());
  for (const Text& a : args) argStrings.push_back(ToUtf8(a));
  std::vector<char*> argv;
  for (std::string& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);
  const std::string exeString = exe.string();

  Fd inRead, inWrite, outRead, outWrite, errRead, errWrite;
  MakePipe(inRead, inWrite);
  MakePipe(outRead, outWrite);
  MakePipe(errRead, errWrite);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    ::dup2(inRead.Get(), 0);
    ::dup2(outWrite.Get(), 1);
    ::dup2(errWrite.Get(), 2);
    ::execv(exeString.c_str(), argv.data());
    // Reached only when execv fails; the parent then reads 127 as the exit code.
    _exit(127);
  }
  // Closing the parent's copies of the child's ends lets reads see end of file once the child
  // exits, and lets the child see end of input once inWrite closes.
  inRead.Close();
  outWrite.Close();
  errWrite.Close();
  ::fcntl(inWrite.Get(), F_SETFL, O_NONBLOCK);

  ProcessResult result;
  std::size_t written = 0;
  // With nothing to send, the child's stdin is closed at once, so the child reads end of file.
  if (options.stdinBytes.empty()) inWrite.Close();
  const auto deadline = std::chrono::steady_clock::now() + options.timeout;

  while (outRead.Get() >= 0 || errRead.Get() >= 0 || inWrite.Get() >= 0) {
    pollfd fds[3];
    nfds_t n = 0;
    if (inWrite.Get() >= 0) fds[n++] = {inWrite.Get(), POLLOUT, 0};
    if (outRead.Get() >= 0) fds[n++] = {outRead.Get(), POLLIN, 0};
    if (errRead.Get() >= 0) fds[n++] = {errRead.Get(), POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The time left is recomputed on each pass, so repeated wakeups do not stretch the deadline;
    // after the kill the loop stops and waitpid below still reaps the child.
    if (left.count() <= 0) {
      result.timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    const int ready = ::poll(fds, n, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) break;
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == inWrite.Get()) {
        const ssize_t w = ::write(inWrite.Get(), options.stdinBytes.data() + written,
                                  options.stdinBytes.size() - written);
        if (w > 0) written += static_cast<std::size_t>(w);
        // A write that cannot proceed now waits for the next POLLOUT; any other error, such as
        // EPIPE from a child that stopped reading, gives up on the input.
        if (w < 0 && errno != EAGAIN && errno != EINTR) inWrite.Close();
        if (written == options.stdinBytes.size()) inWrite.Close();
      } else {
        Fd& from = fds[i].fd == outRead.Get() ? outRead : errRead;
        std::string& to = fds[i].fd == outRead.Get() ? result.stdoutBytes : result.stderrBytes;
        char buf[4096];
        const ssize_t r = ::read(from.Get(), buf, sizeof buf);
        if (r > 0) {
          to.append(buf, static_cast<std::size_t>(r));
        } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
          from.Close();
        }
      }
    }
  }

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitCode = ExitCodeOf(status);
  return result;
}

bool RunningUnderWine() { return false; }

}  // namespace velmor::test
