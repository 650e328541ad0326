#pragma once
// The TLS peer's process: a host python3 running tls_peer.py. Under Wine the
// test is a Windows program, and Wine starts a Linux executable given by its
// Z: path as a native process, so one script serves both builds.
#include <string>

namespace velmor::test::tls {

class PeerProcess {
 public:
  PeerProcess() = default;
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;
  // Waits a bounded time for the peer to end (it does when its control
  // connection closes), then kills it.
  ~PeerProcess();

  // python3 <script> <controlPort>; false with `why` when it cannot start.
  bool Start(const std::string& python, const std::string& script, unsigned controlPort, std::string& why);

 private:
  long long id_ = 0;  // pid, or the process handle on Windows
};

}  // namespace velmor::test::tls
