#include "cli/Console.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

namespace velmor::cli {

namespace {

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The terminal's settings while echo is off, for the signal handler.
termios gSaved;
volatile std::sig_atomic_t gEchoOff = 0;

extern "C" void RestoreEchoAndDie(int sig) {
  if (gEchoOff != 0) tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSaved);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// Reads bytes up to LF (not kept); a CR before it is dropped too. The line
// is a password: it grows in a secret, which wipes each block it leaves.
std::optional<SecretBytes> ReadLineBytes() {
  SecretBytes line;
  bool any = false;
  for (;;) {
    char c = 0;
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    any = true;
    if (c == '\n') break;
    line.Append(std::string_view(&c, 1));
  }
  if (!line.empty() && line.Reveal().back() == '\r') line.Truncate(line.size() - 1);
  if (!any) return std::nullopt;
  return line;
}

}  // namespace

void WriteOut(std::string_view utf8) { WriteAll(STDOUT_FILENO, utf8); }
void WriteErr(std::string_view utf8) { WriteAll(STDERR_FILENO, utf8); }

bool StdinIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

std::optional<Secret> ReadHiddenLine(std::string_view prompt) {
  termios quiet{};
  const bool terminal = tcgetattr(STDIN_FILENO, &gSaved) == 0;
  struct sigaction restore {};
  struct sigaction oldInt {
  }, oldTerm{}, oldHup{};
  if (terminal) {
    restore.sa_handler = RestoreEchoAndDie;
    sigemptyset(&restore.sa_mask);
    sigaction(SIGINT, &restore, &oldInt);
    sigaction(SIGTERM, &restore, &oldTerm);
    sigaction(SIGHUP, &restore, &oldHup);
    quiet = gSaved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ICANON;
    gEchoOff = 1;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  // Only now: whatever is typed after the prompt is not echoed.
  WriteErr(prompt);
  std::optional<SecretBytes> bytes = ReadLineBytes();
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSaved);
    gEchoOff = 0;
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    sigaction(SIGHUP, &oldHup, nullptr);
  }
  WriteErr("\n");  // the user's Enter was not echoed
  if (!bytes) return std::nullopt;
  return Secret::FromUtf8(bytes->Reveal());
}

std::optional<Secret> ReadStdinLine() {
  std::optional<SecretBytes> bytes = ReadLineBytes();
  if (!bytes) return std::nullopt;
  return Secret::FromUtf8(bytes->Reveal());
}

}  // namespace velmor::cli
