// libFuzzer target: the whole login state machine driven by arbitrary server
// bytes. Input layout: byte 0 picks the login parameters (bit 0: a pinned
// public key, bit 1: empty password, bit 2: no database, bit 3: TLS, put on
// at once when the machine asks for it), byte 1 the size of
// each piece the bytes arrive in (0: all at once), the rest is what the
// server sends. Seeds (tests/fuzz/corpus/fuzz-login-machine/): the MariaDB
// 10.11 exchanges captured for tests/unit/protocol and the fake-server paths
// of caching_sha2_password (fast, full with the server's key, switches).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "dbclient/protocol/LoginMachine.h"
#include "tests/unit/crypto/TestKeys.h"  // a test-only key, so the pinned-key paths run

using namespace velmor::db::protocol;
using velmor::db::MachineStep;
using velmor::db::StepKind;

namespace {

const std::string kPassword = "Fz-pw-91-secret";

bool Leaks(const std::string& text) { return text.find(kPassword) != std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t mode = data[0];
  const std::size_t piece = data[1] == 0 ? size : data[1];
  LoginParams params{"zideroraz", (mode & 2) ? "" : kPassword, (mode & 4) ? "" : "zideroraz_db",
                     (mode & 1) ? velmor::testing::kFixtureRsaPublicPem : ""};
  params.tls = (mode & 8) != 0;
  LoginMachine machine(params);
  bool secured = false;  // inside TLS the password may travel as it is

  const std::span<const std::uint8_t> server(data + 2, size - 2);
  std::size_t at = 0;
  do {
    const std::size_t n = std::min(piece, server.size() - at);
    // Each piece in its own exact-size block, as a socket read would give it.
    std::vector<std::uint8_t> copy(server.begin() + static_cast<std::ptrdiff_t>(at),
                                   server.begin() + static_cast<std::ptrdiff_t>(at + n));
    copy.shrink_to_fit();
    MachineStep step = machine.Feed(copy);
    at += n;
    if (step.kind == StepKind::secure) {
      // Only once, only when asked for, and nothing but the SSLRequest before.
      const std::string request(step.toSend.begin(), step.toSend.end());
      if (!params.tls || secured || step.toSend.size() != 36 || Leaks(request)) std::abort();
      secured = true;
      step = machine.Feed({});  // TLS is on
      if (step.kind == StepKind::secure) std::abort();
    }
    if (step.kind == StepKind::failed) {
      const bool leaked = !params.password.empty() &&
                          (Leaks(step.failure.clientMessage) || Leaks(step.failure.serverMessage));
      if (!step.toSend.empty() || step.failure.clientMessage.empty() || leaked ||
          machine.State() != LoginState::failed) {
        std::abort();
      }
      break;
    }
    if (step.kind == StepKind::done) {
      if (machine.ServerGreeting() == nullptr || !step.toSend.empty()) std::abort();
      break;
    }
    // The password never travels in clear outside TLS.
    std::string sent(step.toSend.begin(), step.toSend.end());
    if (!secured && !params.password.empty() && Leaks(sent)) std::abort();
  } while (at < server.size());
  return 0;
}
