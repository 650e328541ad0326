/*
 * Starts the peer as a child process running the given interpreter on the script with the control
 * port as its one argument, and reaps it on destruction. Start leaves the child's pid in id_, and
 * the destructor uses id_ to decide whether there is anything to wait for.
 */
#include "tests/unit/tls/PeerProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace velmor::test::tls {

bool PeerProcess::Start(const std::string& python, const std::string& script, unsigned controlPort,
                        std::string& why) {
  // The port text is built before the fork, so the child runs nothing but execl and _exit.
  const std::string port = std::to_string(controlPort);
  const pid_t pid = ::fork();
  if (pid < 0) {
    why = std::string("fork: ") + std::strerror(errno);
    return false;
  }
  // In the child, execl returns only on failure; _exit(127) then ends the child without running
  // the parent's atexit handlers or flushing its copied stdio buffers.
  if (pid == 0) {
    ::execl(python.c_str(), python.c_str(), script.c_str(), port.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // A nonzero id_ tells the destructor that a child exists.
  id_ = pid;
  return true;
}

PeerProcess::~PeerProcess() {
  if (id_ == 0) return;
  const auto pid = static_cast<pid_t>(id_);
  // The child gets ten seconds to exit, polled every 20 ms (about 500 polls); after that it is
  // killed and the blocking waitpid reaps it so no zombie is left.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace velmor::test::tls
