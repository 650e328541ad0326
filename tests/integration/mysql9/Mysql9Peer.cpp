/*
 * Reads files that the peer scripts leave in the state directory, and runs FLUSH PRIVILEGES
 * through a helper listening on a loopback control port; problems come back as text rather than as
 * test failures.
 */
#include "tests/integration/mysql9/Mysql9Peer.h"

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>

#include "dbclient/net/Socket.h"

namespace velmor::test::mysql9 {

using namespace std::chrono_literals;

std::string ReadStateFile(const std::string& relative) {
  std::ifstream in(std::string(kStateDir) + "/" + relative, std::ios::binary);
  // A missing or unreadable file gives the same empty string as an empty file.
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string UnavailableReason() {
  std::string reason = ReadStateFile("unavailable");
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
  return reason;
}

std::string FlushPrivileges() {
  db::net::Socket control;
  const db::net::IoResult connected =
      control.Connect(db::net::Ipv4Address{{127, 0, 0, 1}}, kControlPort, std::chrono::steady_clock::now() + 10s);
  if (connected.status != db::net::IoStatus::ok) {
    return "cannot reach the control port " + std::to_string(kControlPort) + ": " +
           db::net::DescribeOsError(connected.osError);
  }
  // The helper answers one line once the statement has ended, then closes.
  std::string answer;
  std::uint8_t buffer[64];
  // Reads until a newline arrives; each receive may wait 60 s, and a timeout, close or error ends
  // the loop with whatever arrived.
  while (answer.find('\n') == std::string::npos) {
    const db::net::IoResult got = control.Receive(std::span(buffer), 60s);
    if (got.status != db::net::IoStatus::ok) break;
    answer.append(buffer, buffer + got.bytes);
  }
  // Only exactly "flushed\n" counts; bytes after the newline in the same read make it fail.
  return answer == "flushed\n" ? std::string() : "FLUSH PRIVILEGES failed: \"" + answer + "\"";
}

}  // namespace velmor::test::mysql9
