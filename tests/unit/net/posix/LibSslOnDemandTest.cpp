// A clear login never maps libssl: the TLS library is opened by the first
// connection that asks for TLS. This executable links no OpenSSL of its own,
// so whether libssl is in the process shows whether the TLS layer opened it
// (or the program has been linked against it again).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <openssl/opensslv.h>

#include <string>

#include "dbclient/net/Session.h"
#include "dbclient/tls/TlsClient.h"
#include "tests/support/SessionRequest.h"
#include "tests/unit/net/MysqlBytes.h"
#include "tests/unit/net/ScriptedPeer.h"

namespace velmor::db::net {
namespace {

#define VELMOR_STRINGIFY2(x) #x
#define VELMOR_STRINGIFY(x) VELMOR_STRINGIFY2(x)

bool LibSslInProcess() {
  void* handle = dlopen("libssl.so." VELMOR_STRINGIFY(OPENSSL_SHLIB_VERSION), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

TEST(LibSsl, OpenedByTheFirstTlsConnectionOnly) {
  ASSERT_FALSE(LibSslInProcess()) << "libssl is linked into the process";

  test::ScriptedPeer peer({test::PeerAction::Send(test::kGreeting), test::PeerAction::ReadPacket(),
                           test::PeerAction::Send(test::kLoginOk), test::PeerAction::ReadBytes(test::kComQuit.size())});
  test::SessionRequest o;
  o.settings.server = u"127.0.0.1";
  o.settings.port = peer.Port();
  o.settings.username = u"zideroraz";
  o.settings.password = u"Plain-login-Qw3";
  o.settings.database = u"zideroraz_db";
  ConnectFailure failure;
  auto session = test::OpenSession(o, failure);
  ASSERT_NE(session, nullptr) << failure.clientMessage;
  session->Quit();
  EXPECT_FALSE(session->Secured());
  EXPECT_FALSE(LibSslInProcess()) << "a clear login opened libssl";

  std::string problem;
  auto client = tls::NewTlsClient({"", "localhost"}, problem);
  ASSERT_NE(client, nullptr) << problem;
  EXPECT_TRUE(LibSslInProcess());
  // The first flight is a ClientHello in a handshake record.
  const tls::Step hello = client->Handshake({});
  EXPECT_EQ(hello.progress, tls::Progress::need_more);
  ASSERT_GE(hello.toSend.size(), 6u);
  EXPECT_EQ(hello.toSend[0], 0x16);
  EXPECT_EQ(hello.toSend[5], 0x01);
}

}  // namespace
}  // namespace velmor::db::net
