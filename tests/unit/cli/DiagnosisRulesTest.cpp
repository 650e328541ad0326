// Every rule of the diagnosis, reached through Diagnose over each stage,
// cause and route: the texts are whole in both languages, each language is
// in its own slot, and a text names the proxy only when the attempt used one.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "cli/Diagnosis.h"
#include "cli/Vocabulary.h"
#include "cli/Report.h"

namespace velmor::cli {
namespace {

using db::Cause;
using db::Stage;
using D = DiagnosisCode;

enum class Way { direct, proxy, proxy_with_user, proxy_port_0 };

DiagnosisContext Context(Way way) {
  DiagnosisContext c;
  c.serverHost = u"licenc.example.hu";
  c.serverIp = u"192.0.2.44";
  c.serverPort = 3306;
  c.user = u"zideroraz";
  c.database = u"zideroraz_db";
  c.viaProxy = way != Way::direct;
  // Set even for the direct way: a direct diagnosis must never show it.
  c.proxyHost = u"proxy.local";
  c.proxyPort = way == Way::proxy_port_0 ? 0 : 3128;
  c.proxyCredentials = way == Way::proxy_with_user;
  c.deadline = std::chrono::milliseconds(2500);
  return c;
}

// The steps that succeed before `failed` on this way.
std::vector<Stage> Before(Stage failed, bool viaProxy) {
  std::vector<Stage> order = {Stage::name_lookup, Stage::tcp_connect};
  if (viaProxy) order.insert(order.end(), {Stage::proxy_request, Stage::proxy_reply});
  order.insert(order.end(), {Stage::greeting, Stage::login, Stage::quit});
  std::vector<Stage> done;
  for (Stage s : order) {
    if (s == failed) break;
    done.push_back(s);
  }
  return done;
}

struct Input {
  std::string name;
  AttemptResult attempt;
  Way way;
};

std::vector<Input> Sweep() {
  const Way ways[] = {Way::direct, Way::proxy, Way::proxy_with_user, Way::proxy_port_0};
  const char* wayNames[] = {"direct", "proxy", "proxy with user", "proxy port 0"};
  struct Reply {
    const char* status;
    std::vector<std::string> schemes;
  };
  const Reply replies[] = {{"", {}},
                           {"HTTP/1.1 407 x", {"Basic"}},
                           {"HTTP/1.1 407 x", {"NTLM"}},
                           {"HTTP/1.0 403 Forbidden", {}},
                           {"HTTP/1.1 502 Bad Gateway", {}},
                           {"HTTP/1.1 404 Not Found", {}}};
  const std::uint16_t serverErrors[] = {0, 1040, 1044, 1045, 1049, 1129, 1130, 1251, 1064};
  const std::string starts[] = {"HTTP/1.1 400 Bad Request\r\n", std::string("\x30\x00\x00\x00\x0a", 5)};
  std::vector<Input> inputs;
  for (int w = 0; w < 4; ++w) {
    for (Outcome o : {Outcome::success, Outcome::settings_rejected}) {
      AttemptResult a;
      a.outcome = o;
      inputs.push_back(
          {std::string(wayNames[w]) + (o == Outcome::success ? ", success" : ", settings rejected"), a, ways[w]});
    }
    for (int s = 0; s <= static_cast<int>(Stage::quit); ++s) {
      const auto stage = static_cast<Stage>(s);
      // A direct attempt has no proxy stages.
      if (ways[w] == Way::direct && (stage == Stage::proxy_request || stage == Stage::proxy_reply)) continue;
      for (int c = 0; c <= static_cast<int>(Cause::deadline); ++c) {
        // The proxy's reply matters at proxy_reply, the server's error and
        // first bytes at the greeting and the login: only there are they varied.
        const bool proxyStage = stage == Stage::proxy_reply;
        const bool serverStage = stage == Stage::greeting || stage == Stage::login;
        for (std::size_t r = 0; r < (proxyStage ? std::size(replies) : 1); ++r) {
          for (std::size_t e = 0; e < (serverStage ? std::size(serverErrors) : 1); ++e) {
            for (std::size_t b = 0; b < (serverStage ? std::size(starts) : 1); ++b) {
              AttemptResult a;
              a.outcome = Outcome::failed;
              for (Stage done : Before(stage, ways[w] != Way::direct)) {
                StepRecord step;
                step.event.stage = done;
                if (done == Stage::greeting) step.event.serverVersion = "8.0.36";
                a.steps.push_back(step);
              }
              db::ConnectFailure f;
              f.stage = stage;
              f.cause = static_cast<Cause>(c);
              f.osError = 113;
              f.peer = ways[w] == Way::direct ? "licenc.example.hu:3306" : "proxy.local:3128";
              f.proxyStatusLine = replies[r].status;
              f.proxyAuthSchemes = replies[r].schemes;
              f.serverErrorCode = serverErrors[e];
              f.serverMessage = "message";
              f.clientMessage = "client";
              f.receivedStart = starts[b];
              a.failure = f;
              inputs.push_back({std::string(wayNames[w]) + ", " + std::string(StageName(stage)) + ", cause " +
                                    std::to_string(c) + ", \"" + replies[r].status + "\", error " +
                                    std::to_string(serverErrors[e]) + ", start " + std::to_string(b),
                                a, ways[w]});
            }
          }
        }
      }
    }
  }
  return inputs;
}

bool Ascii(TextView text) {
  for (char16_t c : text) {
    if (c > 0x7F) return false;
  }
  return true;
}

TEST(DiagnosisRules, EveryRuleReadsWholeInItsLanguage) {
  std::set<D> reached;
  for (const Input& in : Sweep()) {
    const DiagnosisContext c = Context(in.way);
    for (Language l : {Language::hu, Language::en}) {
      const Diagnosis d = Diagnose(in.attempt, c, l);
      reached.insert(d.code);
      for (const Text* text : {&d.summary, &d.rule}) {
        SCOPED_TRACE(in.name + (l == Language::en ? " (en): " : " (hu): ") + ToUtf8(*text));
        ASSERT_FALSE(text->empty());
        // A place left unfilled shows as {name}.
        EXPECT_EQ(text->find_first_of(u"{}"), Text::npos);
        EXPECT_EQ(text->back(), u'.');
        // Every Hungarian text has its accented letters; the English ones
        // (with these ASCII values) have none.
        EXPECT_EQ(Ascii(*text), l == Language::en);
        if (!c.viaProxy) {
          EXPECT_EQ(text->find(u"proxy.local"), Text::npos);
        }
      }
    }
  }
  // Every code is the answer to some attempt: none is dead. A broken proxy
  // script leaves no attempt: its diagnosis is DiagnoseScriptFailure's.
  for (int code = 0; code <= static_cast<int>(kLastDiagnosisCode); ++code) {
    if (static_cast<D>(code) == D::proxy_script_failed) continue;
    EXPECT_TRUE(reached.count(static_cast<D>(code))) << CodeName(static_cast<D>(code));
  }
}

// A diagnosis of the network names where to look: through a proxy the
// proxy (or, when no port was given, the option that gives it), directly
// the server.
TEST(DiagnosisRules, ANetworkDiagnosisNamesWhereToLook) {
  const std::set<D> beyondTheNetwork = {D::ok,
                                        D::settings_rejected,
                                        D::server_refused_connection,
                                        D::login_refused,
                                        D::unknown_database,
                                        D::unsupported_auth,
                                        D::transfer_refused,
                                        D::client_error};
  for (const Input& in : Sweep()) {
    const DiagnosisContext c = Context(in.way);
    for (Language l : {Language::hu, Language::en}) {
      const Diagnosis d = Diagnose(in.attempt, c, l);
      if (beyondTheNetwork.count(d.code)) continue;
      SCOPED_TRACE(in.name + " " + std::string(CodeName(d.code)) + (l == Language::en ? " (en)" : " (hu)"));
      const Text both = d.summary + u"\n" + d.rule;
      const bool namesServer = both.find(u"licenc.example.hu") != Text::npos || both.find(u"192.0.2.44") != Text::npos;
      if (c.viaProxy && d.code != D::protocol_error) {
        const bool namesProxy = both.find(u"proxy.local") != Text::npos;
        const bool asksForPort = c.proxyPort == 0 && both.find(u"--proxy-port") != Text::npos;
        EXPECT_TRUE(namesProxy || asksForPort) << ToUtf8(both);
      } else {
        EXPECT_TRUE(namesServer) << ToUtf8(both);
      }
    }
  }
}

}  // namespace
}  // namespace velmor::cli
