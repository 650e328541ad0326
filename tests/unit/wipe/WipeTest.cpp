#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli/Console.h"
#include "cli/ProxyCandidates.h"
#include "cli/ProxyConfig.h"
#include "common/Global.h"
#include "data/Adatok.h"
#include "dbclient/ConnectString.h"
#include "dbclient/TUniConnection.h"
#include "tests/unit/net/PeerSocket.h"
#include "tests/unit/toolkit/FakePlatform.h"
#include "tests/unit/wipe/FreedMemoryWatch.h"
#include "tests/unit/wipe/StdinFromFile.h"
#include "toolkit/Application.h"
#include "ui/uVelmorCheckMain.h"

// Each path a password takes, run with a marker password while every freed
// block is searched for a piece of it: a plain copy that was let go without
// being wiped fails the test, whether or not anything was printed.
namespace velmor {
namespace {

using test::FreedMemoryWatch;
using test::MarkerPassword;

Text MarkerText() { return FromUtf8(MarkerPassword()); }

// Compares without allocating, so that it may run while the watch is armed.
bool IsMarker(TextView text) {
  const std::string_view m = MarkerPassword();
  if (text.size() != m.size()) return false;
  for (std::size_t i = 0; i < m.size(); ++i) {
    if (text[i] != static_cast<char16_t>(m[i])) return false;
  }
  return true;
}

struct PathCase {
  const char* name;
  // Everything the path allocates with the password in it is made and let
  // go inside `run`; inputs are made before the watch is armed.
  std::function<void()> run;
};

void RunWatched(const PathCase& tc) {
  SCOPED_TRACE(tc.name);
  FreedMemoryWatch watch;
  tc.run();
  watch.Disarm();
  EXPECT_GT(watch.Searched(), 0) << "nothing was freed: the watch proves nothing";
  EXPECT_EQ(watch.Hits(), 0) << watch.Describe();
}

// The watch itself: without it seeing a plain copy freed, every other case
// here would pass for want of looking (an allocator that was not replaced).
TEST(Wipe, WatchSeesAPlainCopyFreed) {
  FreedMemoryWatch watch;
  {
    const std::string plain(MarkerPassword());
    const Text wide = MarkerText();
  }
  watch.Disarm();
  EXPECT_EQ(watch.Hits(), 2) << watch.Describe();
}

// The proxy password typed into the window's edit, through Bezár and the
// timer's attempt (a proxy port on loopback that refuses) to the connection.
TEST(Wipe, ProxyPasswordFromTheWindowToTheConnection) {
  using namespace uVelmorCheckMain;
  vcl::test::FakePlatform platform;
  ProcessInfo info;
  info.exePath = u"C:\\VelmorCheck.exe";
  info.params = {u"/proxy"};
  Global::Initialize(info);
  vcl::Application.Initialize();
  vcl::Application.CreateForm(frmVelmorCheck);
  vcl::Application.CreateForm(Adatok::Adat);
  vcl::Application.Run();
  const Text port = FromUtf8(std::to_string(test::peer::UnusedLoopbackPort()));
  platform.WindowOf(*frmVelmorCheck->eProxyHost)->text = u"127.0.0.1";
  platform.WindowOf(*frmVelmorCheck->eProxyPort)->text = port;
  platform.WindowOf(*frmVelmorCheck->eProxyUsername)->text = u"anna";
  platform.WindowOf(*frmVelmorCheck->eProxyPassword)->text = MarkerText();

  RunWatched({"Bezár and the attempt", [] {
                frmVelmorCheck->btnBezar->Pressed();
                frmVelmorCheck->tmrTimer->Tick();
                ASSERT_FALSE(frmVelmorCheck->tmrTimer->Enabled());
                ASSERT_TRUE(IsMarker(Adatok::Adat->UniConnectionMySQL->ProxyPassword().Reveal()));
                // The program's end clears the typed settings; the connection
                // lets its password go as a new one is set.
                Finalization();
                Adatok::Adat->UniConnectionMySQL->SetProxyPassword(Secret());
              }});
  // The edit's own window stands for the system's control, whose memory is
  // not ours: it goes after the watch.
  vcl::Application.DestroyComponents();
  Global::Finalize();
}

// A ";" in a password makes its tail a key of its own; the error that hides
// it must not keep it either.
TEST(Wipe, ConnectStringErrorWithAHiddenPassword) {
  const Text unknownKey = u"Provider Name=MySQL;Proxy Password=x;" + MarkerText();
  const Text repeatedKey = u"Provider Name=MySQL;Password=x;" + MarkerText() + u";Port=1;" + MarkerText();
  const PathCase cases[] = {
      {"a tail taken for an unknown key",
       [&] {
         const db::ConnectStringResult r = db::ApplyConnectString(unknownKey, db::ConnectionSettings());
         ASSERT_TRUE(r.error.has_value());
         ASSERT_TRUE(r.error->hidden);
         ASSERT_TRUE(r.error->key.empty());  // not kept at all
       }},
      {"a tail repeated as a key",
       [&] {
         const db::ConnectStringResult r = db::ApplyConnectString(repeatedKey, db::ConnectionSettings());
         ASSERT_TRUE(r.error.has_value());
         ASSERT_TRUE(r.error->hidden);
         ASSERT_TRUE(r.error->key.empty());
       }},
      {"thrown by the connection and caught",
       [&] {
         db::TUniConnection connection;
         bool thrown = false;
         try {
           connection.SetConnectString(unknownKey);
         } catch (const db::ConnectStringRejected& e) {
           thrown = e.Error().hidden && e.Error().key.empty();
         }
         ASSERT_TRUE(thrown);
       }},
  };
  for (const PathCase& tc : cases) RunWatched(tc);
}

// --proxy-password-stdin: a line far longer than any buffer a string starts
// with, so that reading it grows the buffer again and again.
TEST(Wipe, PasswordReadFromStandardInput) {
  const std::string line = std::string(MarkerPassword()) + "\n";
  const std::string crlf = std::string(MarkerPassword()) + "\r\n";
  for (const std::string* input : {&line, &crlf}) {
    test::StdinFromFile stdinFile(*input);
    RunWatched({input == &line ? "ended by LF" : "ended by CR LF", [] {
                  const std::optional<Secret> password = cli::ReadStdinLine();
                  ASSERT_TRUE(password.has_value());
                  ASSERT_TRUE(IsMarker(password->Reveal()));
                }});
  }
}

// A proxy URL or list with user:password (the environment, the system's
// settings, a resolver's answer).
TEST(Wipe, ProxySettingsWithCredentials) {
  const Text url = u"http://anna:" + MarkerText() + u"@127.0.0.1:3128/";
  const Text list = u"http=anna:" + MarkerText() + u"@127.0.0.1:3128;socks=127.0.0.1:1080";
  const std::vector<SecretBytes> answer = {"http://anna:" + std::string(MarkerPassword()) + "@127.0.0.1:3128",
                                           "direct://"};
  const PathCase cases[] = {
      {"a proxy URL",
       [&] {
         const cli::ParsedProxy parsed = cli::ParseProxyUrl(url);
         ASSERT_TRUE(parsed.endpoint.has_value());
         ASSERT_TRUE(IsMarker(parsed.endpoint->password.Reveal()));
       }},
      {"WinHTTP's proxy list",
       [&] {
         const cli::ParsedProxy parsed = cli::ParseProxyList(list);
         ASSERT_TRUE(parsed.endpoint.has_value());
         ASSERT_TRUE(IsMarker(parsed.endpoint->password.Reveal()));
       }},
      {"WinHTTP's answer to a script",
       [&] {
         const std::vector<cli::ProxyCandidate> c = cli::CandidatesFromWinHttp(list);
         ASSERT_EQ(c.size(), 2u);
         ASSERT_TRUE(IsMarker(c[0].endpoint.password.Reveal()));
       }},
      {"libproxy's answer",
       [&] {
         const std::vector<cli::ProxyCandidate> c = cli::CandidatesFromUrls(answer);
         ASSERT_EQ(c.size(), 2u);
         ASSERT_TRUE(IsMarker(c[0].endpoint.password.Reveal()));
       }},
  };
  for (const PathCase& tc : cases) RunWatched(tc);
}

// libproxy hands its answer over as C strings it allocated and frees
// itself; they are wiped before they go back. The release function stands
// in for the library's and looks at each string as it is freed.
// The strings' sizes as allocated: a wiped one's strlen says nothing.
std::size_t gAllocated[2] = {};
int gReleasedHolding = 0;
int gReleased = 0;

void ReleaseLikeLibproxy(char** urls) {
  for (char** p = urls; *p != nullptr; ++p) {
    if (test::Holds(*p, gAllocated[gReleased])) ++gReleasedHolding;
    ++gReleased;
    std::free(*p);
  }
  std::free(urls);
}

TEST(Wipe, LibproxyStringsWipedBeforeTheLibraryFreesThem) {
  const std::string url = "http://anna:" + std::string(MarkerPassword()) + "@127.0.0.1:3128";
  auto** urls = static_cast<char**>(std::calloc(3, sizeof(char*)));
  urls[0] = static_cast<char*>(std::malloc(url.size() + 1));
  std::memcpy(urls[0], url.c_str(), url.size() + 1);
  urls[1] = static_cast<char*>(std::malloc(sizeof "direct://"));
  std::memcpy(urls[1], "direct://", sizeof "direct://");
  gAllocated[0] = url.size() + 1;
  gAllocated[1] = sizeof "direct://";
  gReleased = gReleasedHolding = 0;
  RunWatched({"taken over and parsed", [urls] {
                const std::vector<SecretBytes> taken = cli::TakeProxyUrls(urls, ReleaseLikeLibproxy);
                ASSERT_EQ(taken.size(), 2u);
                const std::vector<cli::ProxyCandidate> c = cli::CandidatesFromUrls(taken);
                ASSERT_EQ(c.size(), 2u);
                ASSERT_TRUE(IsMarker(c[0].endpoint.password.Reveal()));
              }});
  EXPECT_EQ(gReleased, 2);
  EXPECT_EQ(gReleasedHolding, 0);
}

}  // namespace
}  // namespace velmor
