#include "cli/Report.h"

#include "cli/JsonWriter.h"
#include "data/CheckTexts.h"

namespace velmor::cli {

namespace {

using db::Cause;
using db::Stage;

struct Words {
  std::string_view en;
  std::string_view hu;
};

std::string U8(TextView text) { return ToUtf8(text); }

// A value from the network or the user, on one line.
std::string Line(std::string_view utf8) {
  std::string out(utf8);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return out;
}

// "\r\n" inside a text becomes a line break of the report.
std::string Lines(TextView text) {
  std::string out = ToUtf8(text);
  std::string result;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n') continue;
    result += out[i];
  }
  return result;
}

std::string Replace(std::string text, std::string_view name, std::string_view value) {
  const std::string key = "{" + std::string(name) + "}";
  for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
    text.replace(at, key.size(), value);
  }
  return text;
}

std::string StageLabel(Stage stage, Language l) {
  switch (stage) {
    case Stage::settings:
      return l == Language::en ? "Settings" : "Beállítások";
    case Stage::name_lookup:
      return l == Language::en ? "Name lookup" : "Névfeloldás";
    case Stage::tcp_connect:
      return l == Language::en ? "TCP connection" : "TCP-kapcsolat";
    case Stage::proxy_request:
      return l == Language::en ? "Request to the proxy" : "Kérés a proxynak";
    case Stage::proxy_reply:
      return l == Language::en ? "Proxy's answer" : "A proxy válasza";
    case Stage::greeting:
      return l == Language::en ? "Server's greeting" : "A szerver üdvözlése";
    case Stage::login:
      return l == Language::en ? "Login" : "Bejelentkezés";
    case Stage::quit:
      return l == Language::en ? "Quit" : "Kilépés";
  }
  return {};
}

std::string CauseWords(const db::ConnectFailure& f, const DiagnosisContext& c, Language l) {
  const bool en = l == Language::en;
  const long long limit =
      f.stage == Stage::name_lookup || f.stage == Stage::tcp_connect ? c.connectLimitSeconds : c.readLimitSeconds;
  switch (f.cause) {
    case Cause::name_not_found:
      return en ? "the name does not exist" : "a név nem létezik";
    case Cause::refused:
      return en ? "connection refused" : "a kapcsolatot elutasították";
    case Cause::timed_out:
      return Replace(en ? "no answer within {s} s" : "{s} másodpercen belül nem jött válasz", "s",
                     std::to_string(limit));
    case Cause::closed:
      return en ? "the connection was closed" : "a kapcsolat megszakadt";
    case Cause::network_error:
      if (f.osError == 0) return en ? "error" : "hiba";
      return Replace(en ? "network error (os error {n})" : "hálózati hiba (rendszerhiba: {n})", "n",
                     std::to_string(f.osError));
    case Cause::proxy_status:
      return "\"" + Line(f.proxyStatusLine) + "\"";
    case Cause::proxy_bad_reply:
      return en ? "not an HTTP answer" : "nem HTTP-válasz";
    case Cause::protocol_violation:
      return en ? "not the MySQL protocol" : "nem MySQL protokoll";
    case Cause::server_error:
      return Replace(en ? "server error {n}" : "szerverhiba: {n}", "n", std::to_string(f.serverErrorCode));
    case Cause::unsupported_auth:
      return en ? "unsupported authentication method" : "nem támogatott hitelesítési mód";
    case Cause::crypto_error:
      return en ? "encryption error" : "titkosítási hiba";
    case Cause::provider_missing:
      return en ? "no database provider" : "nincs adatbázis-szolgáltató";
  }
  return {};
}

Text ProxyLabel(const Route& r) { return r.proxyHost + u":" + r.proxyPort; }

}  // namespace

std::string_view StageName(Stage stage) {
  switch (stage) {
    case Stage::settings:
      return "settings";
    case Stage::name_lookup:
      return "name_lookup";
    case Stage::tcp_connect:
      return "tcp_connect";
    case Stage::proxy_request:
      return "proxy_request";
    case Stage::proxy_reply:
      return "proxy_reply";
    case Stage::greeting:
      return "greeting";
    case Stage::login:
      return "login";
    case Stage::quit:
      return "quit";
  }
  return "settings";
}

std::string_view CauseName(Cause cause) {
  switch (cause) {
    case Cause::name_not_found:
      return "name_not_found";
    case Cause::refused:
      return "refused";
    case Cause::timed_out:
      return "timed_out";
    case Cause::closed:
      return "closed";
    case Cause::network_error:
      return "network_error";
    case Cause::proxy_status:
      return "proxy_status";
    case Cause::proxy_bad_reply:
      return "proxy_bad_reply";
    case Cause::protocol_violation:
      return "protocol_violation";
    case Cause::server_error:
      return "server_error";
    case Cause::unsupported_auth:
      return "unsupported_auth";
    case Cause::crypto_error:
      return "crypto_error";
    case Cause::provider_missing:
      return "provider_missing";
  }
  return "network_error";
}

int ExitCode(const std::vector<AttemptReport>& reports) {
  int code = kExitOk;
  for (const AttemptReport& r : reports) {
    if (r.result.outcome == Outcome::settings_rejected) return kExitSettingsRejected;
    if (r.result.outcome == Outcome::failed) code = kExitFailed;
  }
  return code;
}

std::string TextReport::Elapsed(std::chrono::milliseconds elapsed) const {
  const long long ms = elapsed.count() < 0 ? 0 : static_cast<long long>(elapsed.count());
  std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
  std::string seconds = std::to_string(ms / 1000);
  if (seconds.size() < 3) seconds.insert(0, 3 - seconds.size(), ' ');
  return "[" + seconds + (language_ == Language::en ? "." : ",") + fraction + " s] ";
}

std::string TextReport::Header(const Route& route, const DiagnosisContext& c, int index, int count) const {
  const bool en = language_ == Language::en;
  std::string line;
  if (count > 1) line += "(" + std::to_string(index) + "/" + std::to_string(count) + ") ";
  const std::string server = U8(c.serverHost) + ":" + std::to_string(c.serverPort) + " (" + U8(c.serverIp) + ")";
  if (!route.viaProxy) {
    line += Replace(en ? "Checking {server} directly" : "Ellenőrzés: {server}, közvetlen kapcsolat", "server", server);
  } else {
    line += Replace(Replace(en ? "Checking {server} through the proxy {proxy}"
                               : "Ellenőrzés: {server}, a(z) {proxy} proxyn keresztül",
                            "server", server),
                    "proxy", U8(ProxyLabel(route)));
    if (route.credentials) line += en ? ", with Basic credentials" : ", Basic hitelesítéssel";
    if (!route.proxySource.empty() && route.proxySource != "command line") {
      line += (en ? " (from " : " (forrás: ") + route.proxySource + ")";
    }
  }
  return line + "\n";
}

std::string TextReport::Progress(const StepRecord& step, const Route& route, const DiagnosisContext& c) const {
  const bool en = language_ == Language::en;
  const db::StepEvent& e = step.event;
  std::string line = Elapsed(e.elapsed) + StageLabel(e.stage, language_) + ": ";
  switch (e.stage) {
    case Stage::name_lookup:
      line += U8(route.viaProxy ? route.proxyHost : c.serverHost) + " -> " + Line(e.address);
      break;
    case Stage::tcp_connect:
      line += Line(e.address) + (route.viaProxy ? " (proxy)" : "");
      break;
    case Stage::proxy_request:
      line += "CONNECT " + U8(c.serverHost) + ":" + std::to_string(c.serverPort) + (en ? " sent" : " elküldve");
      if (route.credentials) line += en ? ", with Basic credentials" : ", Basic hitelesítéssel";
      break;
    case Stage::proxy_reply:
      line += Line(e.statusLine);
      break;
    case Stage::greeting:
      line += Line(e.serverVersion) + (en ? ", auth method " : ", hitelesítési mód: ") +
              (e.authPlugin.empty() ? (en ? "(none named)" : "(nincs megnevezve)") : Line(e.authPlugin));
      break;
    case Stage::login:
      line += Replace(
          Replace(en ? "accepted (user {user}, database {db})" : "elfogadva (felhasználó: {user}, adatbázis: {db})",
                  "user", U8(c.user)),
          "db", U8(c.database));
      break;
    case Stage::quit:
      line += en ? "session closed (COM_QUIT)" : "a munkamenet lezárva (COM_QUIT)";
      break;
    case Stage::settings:
      break;
  }
  return line + "\n";
}

std::string TextReport::Outcome(const AttemptReport& r) const {
  const bool en = language_ == Language::en;
  std::string out;
  const AttemptResult& a = r.result;
  if (a.outcome == Outcome::failed && a.failure && !a.steps.empty()) {
    const StepRecord& last = a.steps.back();
    out += Elapsed(last.event.elapsed) + StageLabel(a.failure->stage, language_) +
           (en ? ": FAILED, " : ": SIKERTELEN, ") + CauseWords(*a.failure, r.context, language_) + "\n";
    if (!a.failure->clientMessage.empty()) {
      out += std::string(13, ' ') + (en ? "details: " : "részletek: ") + Line(a.failure->clientMessage) + "\n";
    }
  }
  out += "\n";
  if (a.outcome == Outcome::settings_rejected) {
    out += en ? "The connection rejected the settings:\n" : "A kapcsolat elutasította a beállításokat:\n";
    out += Lines(a.settingsMessage) + "\n\n";
  } else {
    if (en) out += "The window shows:\n";
    const bool ok = a.outcome == Outcome::success;
    out += U8(ok ? CheckTexts::SuccessResult() : CheckTexts::FailureResult()) + "\n\n";
    out += Lines(ok ? CheckTexts::SuccessMessage() : CheckTexts::FailureMessage()) + "\n\n";
  }
  out += (en ? "Diagnosis (" : "Diagnózis (") + std::string(CodeName(r.diagnosis.code)) +
         "): " + U8(r.diagnosis.summary) + "\n";
  out += (en ? "Rule to ask for: " : "Kérendő szabály: ") + U8(r.diagnosis.rule) + "\n";
  return out;
}

std::string TextReport::Summary(const std::vector<AttemptReport>& reports) const {
  if (reports.size() != 2) return {};
  const bool en = language_ == Language::en;
  const bool direct = reports[0].result.outcome == Outcome::success;
  const bool proxy = reports[1].result.outcome == Outcome::success;
  std::string line = en ? "Summary: " : "Összegzés: ";
  if (direct && proxy) {
    line += en ? "both ways work." : "mindkét út működik.";
  } else if (direct) {
    line += en ? "the direct way works, so the window needs no proxy (start it without /proxy)."
               : "a közvetlen út működik, így az ablaknak nem kell proxy (indítsa /proxy nélkül).";
  } else if (proxy) {
    line += en ? "only the proxy works: start the window with /proxy and type in the proxy's settings."
               : "csak a proxyn keresztül működik: indítsa az ablakot /proxy kapcsolóval, és adja meg a proxy adatait.";
  } else {
    line +=
        en ? "neither way works; see the two diagnoses above." : "egyik út sem működik; lásd a fenti két diagnózist.";
  }
  return "\n" + line + "\n";
}

std::string TextReport::SystemProxyNote(const SystemProxy& p, TextView serverHost) const {
  const bool en = language_ == Language::en;
  std::string line;
  switch (p.state) {
    case SystemProxy::State::none:
      line = en ? "System proxy: none is configured; the check connects directly."
                : "Rendszerproxy: nincs beállítva, az ellenőrzés közvetlenül kapcsolódik.";
      break;
    case SystemProxy::State::bypassed:
      line = Replace(Replace(en ? "System proxy: {source} excludes {host}; the check connects directly."
                                : "Rendszerproxy: a(z) {host} a kivételek között van ({source}), az ellenőrzés "
                                  "közvetlenül kapcsolódik.",
                             "source", p.source),
                     "host", U8(serverHost));
      break;
    case SystemProxy::State::auto_config:
      line = en ? "System proxy: no proxy is set, only automatic detection (WPAD) or a PAC script, which this check "
                  "does not evaluate; it connects directly. To check a proxy, give it with --proxy-host and "
                  "--proxy-port."
                : "Rendszerproxy: proxy nincs megadva, csak automatikus felismerés (WPAD) vagy PAC-szkript, ezt az "
                  "ellenőrzés nem értékeli ki, ezért közvetlenül kapcsolódik. Egy proxy ellenőrzéséhez adja meg: "
                  "--proxy-host és --proxy-port.";
      break;
    case SystemProxy::State::unusable:
      line = Replace(Replace(en ? "System proxy ({source}) cannot be used: {problem}."
                                : "A rendszerproxy ({source}) nem használható: {problem}.",
                             "source", p.source),
                     "problem", p.problem);
      break;
    case SystemProxy::State::proxy:
      line = Replace(
          Replace(en ? "System proxy ({source}): {proxy}" : "Rendszerproxy ({source}): {proxy}", "source", p.source),
          "proxy", U8(p.endpoint.host) + ":" + U8(p.endpoint.port));
      if (p.endpoint.defaultPort) line += en ? " (no port given: 80)" : " (port nincs megadva: 80)";
      if (p.autoConfigIgnored) {
        line += en ? "; the automatic configuration beside it is not evaluated"
                   : "; a mellette megadott automatikus beállítást az ellenőrzés nem értékeli ki";
      }
      break;
  }
  return line + "\n";
}

std::string TextReport::Usage(const UsageError& error) const {
  const bool en = language_ == Language::en;
  std::string text;
  const std::string arg = Line(U8(error.arg));
  switch (error.fault) {
    case UsageFault::unknown_option:
      text = Replace(en ? "unknown option: {arg}" : "ismeretlen kapcsoló: {arg}", "arg", arg);
      break;
    case UsageFault::missing_value:
      text = Replace(en ? "{arg} needs a value" : "a(z) {arg} kapcsolóhoz érték kell", "arg", arg);
      break;
    case UsageFault::repeated_option:
      text = Replace(en ? "{arg} is given more than once" : "a(z) {arg} kapcsoló többször szerepel", "arg", arg);
      break;
    case UsageFault::bad_language:
      text = Replace(en ? "--lang takes hu or en, not \"{arg}\"" : "a --lang értéke hu vagy en lehet, nem \"{arg}\"",
                     "arg", arg);
      break;
    case UsageFault::unexpected_argument:
      text = Replace(en ? "parameter {arg} is not an option" : "a(z) {arg}. paraméter nem kapcsoló", "arg", arg);
      break;
    case UsageFault::password_on_command_line:
      text = en ? "the proxy password is never taken from the command line: use --proxy-password-stdin, or type it "
                  "when asked"
                : "a proxy jelszava nem adható meg a parancssorban: használja a --proxy-password-stdin kapcsolót, "
                  "vagy írja be, amikor a program kéri";
      break;
    case UsageFault::system_proxy_and_proxy_host:
      text =
          Replace(en ? "--system-proxy and {arg} exclude each other" : "a --system-proxy és a(z) {arg} kizárja egymást",
                  "arg", arg);
      break;
    case UsageFault::both_without_proxy:
      text = en ? "--both needs a proxy: --proxy-host (with --proxy-port) or --system-proxy"
                : "a --both kapcsolóhoz proxy kell: --proxy-host (és --proxy-port) vagy --system-proxy";
      break;
  }
  return "VelmorCheckCli: " + text + "\n" + (en ? "Try VelmorCheckCli --help.\n" : "Súgó: VelmorCheckCli --help\n");
}

std::string TextReport::Help() const {
  if (language_ == Language::en) {
    return "Usage: VelmorCheckCli [options]\n"
           "\n"
           "Makes the window's one connection attempt to the maker's server, prints each step as it happens,\n"
           "then the window's result texts and a diagnosis with the rule to ask for.\n"
           "\n"
           "  --proxy-host HOST        HTTP proxy to go through (as typed in the window)\n"
           "  --proxy-port PORT        its port\n"
           "  --proxy-user USER        Basic credentials for the proxy; the password is asked for\n"
           "                           without echo when standard input is a terminal\n"
           "  --proxy-password-stdin   read the proxy password from the first line of standard input\n"
           "  --system-proxy           use the proxy configured for this user (Windows: Internet\n"
           "                           settings; elsewhere https_proxy / http_proxy and no_proxy)\n"
           "  --both                   try directly and through the proxy, and report each\n"
           "  --json                   print one JSON object instead of text\n"
           "  --lang hu|en             language of the report (default: hu)\n"
           "  --help                   this text\n"
           "\n"
           "The proxy password is never taken from the command line.\n"
           "Exit codes: 0 every attempt succeeded, 1 an attempt failed, 2 the settings were rejected,\n"
           "3 usage error.\n";
  }
  return "Használat: VelmorCheckCli [kapcsolók]\n"
         "\n"
         "Elvégzi az ablak egyetlen kapcsolódási kísérletét a gyártó szerveréhez, kiírja a lépéseket,\n"
         "majd az ablak eredményszövegeit és egy diagnózist a kérendő szabállyal.\n"
         "\n"
         "  --proxy-host HOST        HTTP proxy, amelyen keresztül kapcsolódik (ahogy az ablakban)\n"
         "  --proxy-port PORT        a proxy portja\n"
         "  --proxy-user USER        Basic hitelesítés a proxyhoz; a jelszót a program bekéri\n"
         "                           (visszhang nélkül), ha a bemenet terminál\n"
         "  --proxy-password-stdin   a proxy jelszava a szabványos bemenet első sorából\n"
         "  --system-proxy           a felhasználó rendszerproxyja (Windows: internetbeállítások;\n"
         "                           máshol https_proxy / http_proxy és no_proxy)\n"
         "  --both                   közvetlenül és a proxyn keresztül is kipróbálja\n"
         "  --json                   egyetlen JSON-objektum a szöveg helyett\n"
         "  --lang hu|en             a jelentés nyelve (alapértelmezés: hu)\n"
         "  --help                   ez a súgó\n"
         "\n"
         "A proxy jelszava nem adható meg a parancssorban.\n"
         "Kilépési kódok: 0 minden kísérlet sikerült, 1 egy kísérlet sikertelen, 2 a beállítások\n"
         "elutasítva, 3 hibás használat.\n";
}

std::string JsonReport(const std::vector<AttemptReport>& reports, const std::optional<SystemProxy>& systemProxy,
                       const DiagnosisContext& server, int exitCode) {
  JsonWriter j;
  j.BeginObject();
  j.Key("tool");
  j.String("VelmorCheckCli");
  j.Key("server");
  j.BeginObject();
  j.Key("host");
  j.String(server.serverHost);
  j.Key("ip");
  j.String(server.serverIp);
  j.Key("port");
  j.Number(server.serverPort);
  j.Key("database");
  j.String(server.database);
  j.EndObject();
  if (systemProxy) {
    static constexpr std::string_view kStates[] = {"none", "proxy", "bypassed", "auto_config", "unusable"};
    j.Key("systemProxy");
    j.BeginObject();
    j.Key("state");
    j.String(kStates[static_cast<int>(systemProxy->state)]);
    j.Key("source");
    j.String(systemProxy->source);
    if (!systemProxy->problem.empty()) {
      j.Key("problem");
      j.String(systemProxy->problem);
    }
    j.EndObject();
  }
  j.Key("attempts");
  j.BeginArray();
  std::string_view overall = "ok";
  for (const AttemptReport& r : reports) {
    const AttemptResult& a = r.result;
    if (overall == "ok" && r.diagnosis.code != DiagnosisCode::ok) overall = CodeName(r.diagnosis.code);
    j.BeginObject();
    j.Key("route");
    j.String(r.route.viaProxy ? "proxy" : "direct");
    j.Key("proxy");
    if (r.route.viaProxy) {
      j.BeginObject();
      j.Key("host");
      j.String(r.route.proxyHost);
      j.Key("port");
      j.String(r.route.proxyPort);
      j.Key("credentials");
      j.Bool(r.route.credentials);
      j.Key("source");
      j.String(r.route.proxySource);
      j.EndObject();
    } else {
      j.Null();
    }
    j.Key("outcome");
    j.String(a.outcome == Outcome::success ? "success" : a.outcome == Outcome::failed ? "failed" : "settings_rejected");
    j.Key("elapsedMs");
    j.Number(a.elapsed.count());
    j.Key("steps");
    j.BeginArray();
    for (const StepRecord& s : a.steps) {
      j.BeginObject();
      j.Key("step");
      j.String(StageName(s.event.stage));
      j.Key("ok");
      j.Bool(s.ok);
      j.Key("elapsedMs");
      j.Number(s.event.elapsed.count());
      const auto field = [&j](std::string_view key, const std::string& value) {
        if (value.empty()) return;
        j.Key(key);
        j.String(value);
      };
      field("address", s.event.address);
      field("statusLine", s.event.statusLine);
      field("serverVersion", s.event.serverVersion);
      field("authPlugin", s.event.authPlugin);
      j.EndObject();
    }
    j.EndArray();
    j.Key("failure");
    if (a.failure) {
      const db::ConnectFailure& f = *a.failure;
      j.BeginObject();
      j.Key("stage");
      j.String(StageName(f.stage));
      j.Key("cause");
      j.String(CauseName(f.cause));
      j.Key("osError");
      j.Number(f.osError);
      j.Key("peer");
      j.String(f.peer);
      j.Key("proxyStatusLine");
      j.String(f.proxyStatusLine);
      j.Key("proxyAuthSchemes");
      j.BeginArray();
      for (const std::string& s : f.proxyAuthSchemes) j.String(s);
      j.EndArray();
      j.Key("serverErrorCode");
      j.Number(f.serverErrorCode);
      j.Key("sqlState");
      j.String(f.sqlState);
      j.Key("serverMessage");
      j.String(f.serverMessage);
      j.Key("clientMessage");
      j.String(f.clientMessage);
      j.EndObject();
    } else {
      j.Null();
    }
    if (a.outcome == Outcome::settings_rejected) {
      j.Key("settingsMessage");
      j.String(a.settingsMessage);
      j.Key("verdict");
      j.Null();
    } else {
      const bool ok = a.outcome == Outcome::success;
      j.Key("verdict");
      j.BeginObject();
      j.Key("result");
      j.String(ok ? CheckTexts::SuccessResult() : CheckTexts::FailureResult());
      j.Key("message");
      j.String(ok ? CheckTexts::SuccessMessage() : CheckTexts::FailureMessage());
      j.EndObject();
    }
    j.Key("diagnosis");
    j.BeginObject();
    j.Key("code");
    j.String(CodeName(r.diagnosis.code));
    j.Key("summary");
    j.String(r.diagnosis.summary);
    j.Key("rule");
    j.String(r.diagnosis.rule);
    j.EndObject();
    j.EndObject();
  }
  j.EndArray();
  j.Key("diagnosis");
  j.String(overall);
  j.Key("exitCode");
  j.Number(exitCode);
  j.EndObject();
  return j.Finish();
}

}  // namespace velmor::cli
