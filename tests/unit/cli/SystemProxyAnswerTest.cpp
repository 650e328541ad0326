// The system's answer for --system-proxy: the entries read from libproxy's
// and WinHTTP's forms, an answer with nothing to try, the report's note and
// verdict, an entry that failed before another got through, and the
// diagnosis that tells what to type into the window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/Diagnosis.h"
#include "cli/JsonReport.h"
#include "cli/Report.h"
#include "cli/SystemProxyReport.h"

namespace velmor::cli {
namespace {

using Kind = ProxyCandidate::Kind;

struct Entry {
  Kind kind;
  std::string entry;
  const char* user = "";  // kept for the attempt, never in the entry
};

void ExpectEntries(const std::vector<ProxyCandidate>& got, const std::vector<Entry>& want) {
  ASSERT_EQ(got.size(), want.size()) << AnswerText(got);
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].entry);
    EXPECT_EQ(got[i].kind, want[i].kind);
    EXPECT_EQ(got[i].entry, want[i].entry);
    EXPECT_EQ(ToUtf8(got[i].endpoint.user), want[i].user);
    EXPECT_EQ(got[i].kind == Kind::unsupported, !got[i].problem.empty());
  }
}

TEST(SystemProxyAnswer, LibproxyUrls) {
  struct Case {
    const char* name;
    std::vector<SecretBytes> urls;
    std::vector<Entry> entries;
  };
  const Case cases[] = {
      {"a script's list, in order",
       {"http://10.0.0.1:3128", "http://proxy.example:8080", "direct://"},
       {{Kind::proxy, "PROXY 10.0.0.1:3128"}, {Kind::proxy, "PROXY proxy.example:8080"}, {Kind::direct, "DIRECT"}}},
      {"credentials of a fixed proxy stay out of the entry",
       {"http://anna:S3cret@proxy.example:3128/"},
       {{Kind::proxy, "PROXY proxy.example:3128", "anna"}}},
      {"SOCKS and HTTPS are named, not tried",
       {"socks5://127.0.0.1:1080", "https://secure.example:443", "http://[::1]:3128", "direct://"},
       {{Kind::unsupported, "SOCKS5 127.0.0.1:1080"},
        {Kind::unsupported, "HTTPS secure.example:443"},
        {Kind::unsupported, "PROXY [::1]:3128"},
        {Kind::direct, "DIRECT"}}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    ExpectEntries(CandidatesFromUrls(tc.urls), tc.entries);
  }
  EXPECT_EQ(CandidatesFromUrls({"http://anna:S3cret@p:1"}).front().endpoint.password.Reveal(), u"S3cret");
}

TEST(SystemProxyAnswer, WinHttpLists) {
  struct Case {
    const char* list;
    std::vector<Entry> entries;
  };
  const Case cases[] = {
      {"10.0.0.1:3128;10.0.0.2:8080", {{Kind::proxy, "PROXY 10.0.0.1:3128"}, {Kind::proxy, "PROXY 10.0.0.2:8080"}}},
      {" 10.0.0.1:3128  10.0.0.2:8080 ;", {{Kind::proxy, "PROXY 10.0.0.1:3128"}, {Kind::proxy, "PROXY 10.0.0.2:8080"}}},
      {"10.0.0.1:3128;DIRECT", {{Kind::proxy, "PROXY 10.0.0.1:3128"}, {Kind::direct, "DIRECT"}}},
      {"http=p:80;socks=s:1080", {{Kind::proxy, "PROXY p:80"}, {Kind::unsupported, "SOCKS s:1080"}}},
      {"", {}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.list);
    ExpectEntries(CandidatesFromWinHttp(FromUtf8(tc.list)), tc.entries);
  }
}

SystemProxy ScriptAnswer(std::vector<SecretBytes> urls) {
  SystemProxy p;
  p.state = SystemProxy::State::proxy;
  p.origin = SystemProxy::Origin::script;
  p.source = "https_proxy";
  p.scriptUrl = "http://wpad.example/proxy.pac";
  p.candidates = CandidatesFromUrls(urls);
  p.answer = AnswerText(p.candidates);
  return p;
}

TEST(SystemProxyAnswer, NothingToTryIsUnusable) {
  SystemProxy socksOnly = ScriptAnswer({"socks5://s:1080", "socks://t:1080"});
  RefuseUntriableAnswer(socksOnly);
  EXPECT_EQ(socksOnly.state, SystemProxy::State::unusable);
  EXPECT_NE(socksOnly.problem.find("\"SOCKS5 s:1080; SOCKS t:1080\""), std::string::npos) << socksOnly.problem;
  EXPECT_NE(socksOnly.problem.find("SOCKS proxy is not supported"), std::string::npos) << socksOnly.problem;

  SystemProxy withDirect = ScriptAnswer({"socks5://s:1080", "direct://"});
  RefuseUntriableAnswer(withDirect);
  EXPECT_EQ(withDirect.state, SystemProxy::State::proxy);
}

TEST(SystemProxyAnswer, NoteSaysWhereTheAnswerCameFrom) {
  struct Case {
    const char* name;
    SystemProxy proxy;
    std::vector<std::string> has;
  };
  SystemProxy failed;
  failed.state = SystemProxy::State::script_failed;
  failed.origin = SystemProxy::Origin::script;
  failed.source = "Internet settings of the current user";
  failed.scriptUrl = "http://wpad.example/proxy.pac";
  failed.problem = "it cannot be fetched (WinHTTP error 12167)";
  SystemProxy wpad = ScriptAnswer({"direct://"});
  wpad.origin = SystemProxy::Origin::wpad;
  SystemProxy none;
  none.wpadNotFound = "neither DHCP nor DNS names a script";
  const Case cases[] = {
      {"a script's list",
       ScriptAnswer({"http://p:1", "direct://"}),
       {"the configuration script http://wpad.example/proxy.pac (https_proxy) answers for "
        "https://licenc.example.hu:3306/: \"PROXY p:1; DIRECT\"",
        "tries the entries in order"}},
      {"a script found by WPAD", wpad, {"automatic detection (WPAD) found the script http://wpad.example/proxy.pac",
                                        ": \"DIRECT\"."}},
      {"a script that cannot be used",
       failed,
       {"the configuration script http://wpad.example/proxy.pac (Internet settings of the current user) cannot be "
        "used: it cannot be fetched (WinHTTP error 12167)."}},
      {"WPAD on, nothing found",
       none,
       {"none is configured", "Automatic detection (WPAD) is on but found no script: neither DHCP nor DNS"}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    const std::string en = SystemProxyNote(tc.proxy, u"licenc.example.hu", 3306, Language::en);
    for (const std::string& part : tc.has) EXPECT_NE(en.find(part), std::string::npos) << en;
    const std::string hu = SystemProxyNote(tc.proxy, u"licenc.example.hu", 3306, Language::hu);
    EXPECT_NE(hu, en);
    EXPECT_EQ(hu.find('{'), std::string::npos) << hu;
    if (!tc.proxy.scriptUrl.empty()) {
      EXPECT_NE(hu.find(tc.proxy.scriptUrl), std::string::npos) << hu;
    }
  }
}

TEST(SystemProxyAnswer, VerdictTellsWhatToTypeIntoTheWindow) {
  struct Case {
    const char* name;
    int worked;
    bool credentials;
    std::string en;  // in the English verdict; empty: no verdict
    std::string hu;
  };
  const Case cases[] = {
      {"the second proxy", 1, false,
       "entry 2 of 3 (PROXY q:8080) got through. In the window: start it with /proxy, type q into \"Proxy host:\" "
       "and 8080 into \"Proxy port:\".",
       "a \"Proxy host:\" mezőbe írja: q, a \"Proxy port:\" mezőbe: 8080."},
      {"with credentials", 0, true, "and the proxy's user name and password.", "felhasználónevét és jelszavát"},
      {"DIRECT", 2, false, "entry 3 of 3 (DIRECT) got through: start the window without /proxy.",
       "az ablakot /proxy nélkül indítsa"},
      {"none", -1, false, "no entry of \"PROXY p:1; PROXY q:8080; DIRECT\" got through",
       "egyik bejegyzése sem működött"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    SystemProxy p = ScriptAnswer({"http://p:1", "http://q:8080", "direct://"});
    p.worked = tc.worked;
    const std::string en = ListVerdict(p, tc.credentials, Language::en);
    const std::string hu = ListVerdict(p, tc.credentials, Language::hu);
    EXPECT_NE(en.find(tc.en), std::string::npos) << en;
    EXPECT_NE(hu.find(tc.hu), std::string::npos) << hu;
  }
  // One entry: its diagnosis says it.
  SystemProxy single = ScriptAnswer({"http://p:1"});
  single.worked = 0;
  EXPECT_EQ(ListVerdict(single, false, Language::en), "");
}

AttemptReport Attempt(Outcome outcome, DiagnosisCode code, bool superseded) {
  AttemptReport r;
  r.result.outcome = outcome;
  r.diagnosis.code = code;
  r.superseded = superseded;
  return r;
}

// A browser that gets through on the second entry has not failed: neither
// has the check.
TEST(SystemProxyAnswer, AnEntryThatFailedBeforeAnotherGotThrough) {
  const std::vector<AttemptReport> reports = {Attempt(Outcome::failed, DiagnosisCode::proxy_unreachable, true),
                                              Attempt(Outcome::success, DiagnosisCode::ok, false)};
  std::optional<SystemProxy> p = ScriptAnswer({"http://p:1", "http://q:2"});
  p->worked = 1;
  const DiagnosisContext server;
  EXPECT_EQ(Describe(reports, p, server).exitCode, kExitOk);
  // It succeeded with a warning, whose diagnosis names the dead entry's fault.
  const std::string json = JsonReport(Describe(reports, p, server));
  EXPECT_TRUE(json.ends_with("\n  \"state\": \"warning\",\n  \"diagnosis\": \"proxy_unreachable\",\n"
                             "  \"exitCode\": 0\n}\n"))
      << json;
  EXPECT_NE(json.find("\"code\": \"proxy_unreachable\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"worked\": \"PROXY q:2\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"scriptUrl\": \"http://wpad.example/proxy.pac\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"answer\": \"PROXY p:1; PROXY q:2\""), std::string::npos) << json;

  // Every entry failed: the first failure is the check's.
  const std::vector<AttemptReport> failed = {Attempt(Outcome::failed, DiagnosisCode::proxy_unreachable, false),
                                             Attempt(Outcome::failed, DiagnosisCode::refused, false)};
  EXPECT_EQ(Describe(failed, p, server).exitCode, kExitFailed);
  EXPECT_NE(JsonReport(Describe(failed, p, server)).find("\n  \"diagnosis\": \"proxy_unreachable\""),
            std::string::npos);
}

TEST(SystemProxyAnswer, AScriptThatCannotBeUsedIsTheCause) {
  std::optional<SystemProxy> p = SystemProxy{};
  p->state = SystemProxy::State::script_failed;
  p->origin = SystemProxy::Origin::script;
  p->source = "https_proxy";
  p->scriptUrl = "http://wpad.example/proxy.pac";
  p->problem = "it cannot be fetched: the server answered \"HTTP/1.0 404 Not Found\"";
  DiagnosisContext server;
  server.serverHost = u"licenc.example.hu";
  server.serverPort = 3306;
  const std::string json = JsonReport(Describe({}, p, server));
  EXPECT_TRUE(json.ends_with("\n  \"diagnosis\": \"proxy_script_failed\",\n  \"exitCode\": 1\n}\n")) << json;
  for (Language l : {Language::en, Language::hu}) {
    const std::string text = ScriptFailureText(*p, server, l);
    EXPECT_NE(text.find("(proxy_script_failed): "), std::string::npos) << text;
    // Named twice: what happened, and what to make reachable.
    const auto first = text.find(p->scriptUrl);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find(p->scriptUrl, first + 1), std::string::npos) << text;
    EXPECT_NE(text.find("404 Not Found"), std::string::npos) << text;
    EXPECT_NE(text.find("licenc.example.hu:3306"), std::string::npos) << text;
  }
}

// The diagnosis of an entry that worked names it and what the window needs.
TEST(SystemProxyAnswer, DiagnosisOfTheEntryThatWorked) {
  struct Case {
    const char* name;
    bool viaProxy;
    bool credentials;
    std::vector<std::u16string> en;
    std::vector<std::u16string> hu;
  };
  const Case cases[] = {
      {"through a proxy", true, false,
       {u"The way is open through PROXY proxy.local:3128", u"type proxy.local into \"Proxy host:\" and 3128 into "
                                                            u"\"Proxy port:\"."},
       {u"a \"Proxy host:\" mezőbe írja: proxy.local, a \"Proxy port:\" mezőbe: 3128."}},
      {"with credentials", true, true, {u"and the proxy's user name and password"}, {u"felhasználónevét és jelszavát"}},
      {"directly", false, false, {u"(DIRECT in the system's answer)", u"Start the window without /proxy"},
       {u"Az ablakot /proxy nélkül indítsa"}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    AttemptResult success;
    success.outcome = Outcome::success;
    DiagnosisContext c;
    c.serverHost = u"licenc.example.hu";
    c.serverIp = u"192.0.2.44";
    c.serverPort = 3306;
    c.viaProxy = tc.viaProxy;
    c.proxyHost = u"proxy.local";
    c.proxyPort = 3128;
    c.proxyCredentials = tc.credentials;
    c.systemEntry = tc.viaProxy ? u"PROXY proxy.local:3128" : u"DIRECT";
    const Diagnosis en = Diagnose(success, c, Language::en);
    const Diagnosis hu = Diagnose(success, c, Language::hu);
    EXPECT_EQ(en.code, DiagnosisCode::ok);
    for (const auto& part : tc.en) EXPECT_NE((en.summary + u" " + en.rule).find(part), Text::npos) << ToUtf8(en.rule);
    for (const auto& part : tc.hu) EXPECT_NE((hu.summary + u" " + hu.rule).find(part), Text::npos) << ToUtf8(hu.rule);
    EXPECT_EQ((en.summary + en.rule + hu.summary + hu.rule).find_first_of(u"{}"), Text::npos);
  }
}

}  // namespace
}  // namespace velmor::cli
