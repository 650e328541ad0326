#include "cli/Report.h"

#include <algorithm>
#include <utility>

#include "cli/EnumTable.h"
#include "cli/JsonWriter.h"
#include "cli/SystemProxyReport.h"
#include "cli/Wording.h"
#include "common/Seconds.h"
#include "data/CheckTexts.h"

namespace velmor::cli {

namespace {

using db::Cause;
using db::Stage;

constexpr EnumRow<Stage, std::string_view> kStageNames[] = {
    {Stage::settings, "settings"},
    {Stage::name_lookup, "name_lookup"},
    {Stage::tcp_connect, "tcp_connect"},
    {Stage::proxy_request, "proxy_request"},
    {Stage::proxy_reply, "proxy_reply"},
    {Stage::greeting, "greeting"},
    {Stage::login, "login"},
    {Stage::quit, "quit"},
};
static_assert(CoversEnum(kStageNames, Stage::quit));

constexpr EnumRow<Cause, std::string_view> kCauseNames[] = {
    {Cause::name_not_found, "name_not_found"},
    {Cause::refused, "refused"},
    {Cause::timed_out, "timed_out"},
    {Cause::closed, "closed"},
    {Cause::network_error, "network_error"},
    {Cause::proxy_status, "proxy_status"},
    {Cause::proxy_bad_reply, "proxy_bad_reply"},
    {Cause::protocol_violation, "protocol_violation"},
    {Cause::server_error, "server_error"},
    {Cause::unsupported_auth, "unsupported_auth"},
    {Cause::crypto_error, "crypto_error"},
    {Cause::provider_missing, "provider_missing"},
    {Cause::deadline, "deadline"},
};
static_assert(CoversEnum(kCauseNames, Cause::deadline));

constexpr EnumRow<Outcome, std::string_view> kOutcomeNames[] = {
    {Outcome::success, "success"},
    {Outcome::failed, "failed"},
    {Outcome::settings_rejected, "settings_rejected"},
};
static_assert(CoversEnum(kOutcomeNames, Outcome::settings_rejected));

// The report's words. {name} places are filled by the function that uses
// the table.

constexpr EnumRow<Stage, Words8> kStageLabels[] = {
    {Stage::settings, {"Settings", "Beállítások"}},
    {Stage::name_lookup, {"Name lookup", "Névfeloldás"}},
    {Stage::tcp_connect, {"TCP connection", "TCP-kapcsolat"}},
    {Stage::proxy_request, {"Request to the proxy", "Kérés a proxynak"}},
    {Stage::proxy_reply, {"Proxy's answer", "A proxy válasza"}},
    {Stage::greeting, {"Server's greeting", "A szerver üdvözlése"}},
    {Stage::login, {"Login", "Bejelentkezés"}},
    {Stage::quit, {"Quit", "Kilépés"}},
};
static_assert(CoversEnum(kStageLabels, Stage::quit));

// Why a step failed, after "FAILED, ".
constexpr EnumRow<Cause, Words8> kCauseWords[] = {
    {Cause::name_not_found, {"the name does not exist", "a név nem létezik"}},
    {Cause::refused, {"connection refused", "a kapcsolatot elutasították"}},
    {Cause::timed_out, {"no answer within {limit} s", "{limit} másodpercen belül nem jött válasz"}},
    {Cause::closed, {"the connection was closed", "a kapcsolat megszakadt"}},
    {Cause::network_error, {"network error (os error {os})", "hálózati hiba (rendszerhiba: {os})"}},
    {Cause::proxy_status, {"\"{status}\"", "\"{status}\""}},
    {Cause::proxy_bad_reply, {"not an HTTP answer", "nem HTTP-válasz"}},
    {Cause::protocol_violation, {"not the MySQL protocol", "nem MySQL protokoll"}},
    {Cause::server_error, {"server error {code}", "szerverhiba: {code}"}},
    {Cause::unsupported_auth, {"unsupported authentication method", "nem támogatott hitelesítési mód"}},
    {Cause::crypto_error, {"encryption error", "titkosítási hiba"}},
    {Cause::provider_missing, {"no database provider", "nincs adatbázis-szolgáltató"}},
    {Cause::deadline,
     {"the attempt did not finish within {deadline} s", "a kísérlet nem fejeződött be {deadline} másodpercen belül"}},
};
static_assert(CoversEnum(kCauseWords, Cause::deadline));
// A network error the system gave no number for.
constexpr Words8 kBareError = {"error", "hiba"};

constexpr EnumRow<UsageFault, Words8> kUsageFaults[] = {
    {UsageFault::unknown_option, {"unknown option: {arg}", "ismeretlen kapcsoló: {arg}"}},
    {UsageFault::missing_value, {"{arg} needs a value", "a(z) {arg} kapcsolóhoz érték kell"}},
    {UsageFault::repeated_option, {"{arg} is given more than once", "a(z) {arg} kapcsoló többször szerepel"}},
    {UsageFault::bad_language,
     {"--lang takes hu or en, not \"{arg}\"", "a --lang értéke hu vagy en lehet, nem \"{arg}\""}},
    {UsageFault::unexpected_argument, {"parameter {arg} is not an option", "a(z) {arg}. paraméter nem kapcsoló"}},
    {UsageFault::password_on_command_line,
     {"the proxy password is never taken from the command line: use --proxy-password-stdin, or type it when asked",
      "a proxy jelszava nem adható meg a parancssorban: használja a --proxy-password-stdin kapcsolót, vagy írja be, "
      "amikor a program kéri"}},
    {UsageFault::system_proxy_and_proxy_host,
     {"--system-proxy and {arg} exclude each other", "a --system-proxy és a(z) {arg} kizárja egymást"}},
    {UsageFault::both_without_proxy,
     {"--both needs a proxy: --proxy-host (with --proxy-port) or --system-proxy",
      "a --both kapcsolóhoz proxy kell: --proxy-host (és --proxy-port) vagy --system-proxy"}},
    {UsageFault::bad_format,
     {"--format takes text, json, nagios or prometheus, not \"{arg}\"",
      "a --format értéke text, json, nagios vagy prometheus lehet, nem \"{arg}\""}},
    {UsageFault::bad_number,
     {"{arg} takes a number: seconds with at most three decimals (up to 86400), a count from 1 to 1000000",
      "a(z) {arg} kapcsoló értéke szám: másodperc legfeljebb három tizedesjeggyel (legfeljebb 86400), darabszám "
      "1 és 1000000 között"}},
    {UsageFault::conflicting_options,
     {"{arg} and {other} exclude each other", "a(z) {arg} és a(z) {other} kizárja egymást"}},
    {UsageFault::thresholds_without_nagios,
     {"{arg} applies to --format nagios only", "a(z) {arg} csak a --format nagios mellett érvényes"}},
};
static_assert(CoversEnum(kUsageFaults, UsageFault::thresholds_without_nagios));

constexpr Words8 kHelp = {
    "Usage: VelmorCheckCli [options]\n"
    "\n"
    "Makes the window's one connection attempt to the maker's server, prints each step as it happens,\n"
    "then the window's result texts and a diagnosis with the rule to ask for.\n"
    "\n"
    "  --proxy-host HOST        HTTP proxy to go through (as typed in the window)\n"
    "  --proxy-port PORT        its port\n"
    "  --proxy-user USER        Basic credentials for the proxy; the password is asked for\n"
    "                           without echo when standard input is a terminal\n"
    "  --proxy-password-stdin   read the proxy password from the first line of standard input\n"
    "  --system-proxy           ask the system which proxy it would use for the server, and try\n"
    "                           its answer entry by entry (Windows: WinHTTP, with WPAD, the\n"
    "                           configuration script and the fixed proxies; elsewhere libproxy:\n"
    "                           https_proxy / http_proxy, no_proxy, pac+URL, the desktop's settings)\n"
    "  --both                   try directly and through the proxy, and report each\n"
    "  --count N                make N attempts, one line each, then per-step statistics and the\n"
    "                           failures by cause; Ctrl+C ends the run early with the statistics so far\n"
    "  --interval SECONDS       pause between attempts (default: 1)\n"
    "  --deadline SECONDS       limit on the whole attempt, from the name lookup to the quit\n"
    "                           (default: 60; 0: none)\n"
    "  --format FORMAT          text (default), json, nagios (a monitoring plugin's line and exit\n"
    "                           code) or prometheus (metrics for a node exporter's textfile collector)\n"
    "  --warning SECONDS        nagios: WARNING when an attempt takes longer\n"
    "  --critical SECONDS       nagios: CRITICAL when an attempt takes longer\n"
    "  --json                   the same as --format json\n"
    "  --lang hu|en             language of the report (default: hu)\n"
    "  --help                   this text\n"
    "\n"
    "The proxy password is never taken from the command line.\n"
    "Exit codes: 0 every attempt succeeded, 1 an attempt failed, 2 the settings were rejected,\n"
    "3 usage error. With --format nagios: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN.\n",
    "Használat: VelmorCheckCli [kapcsolók]\n"
    "\n"
    "Elvégzi az ablak egyetlen kapcsolódási kísérletét a gyártó szerveréhez, kiírja a lépéseket,\n"
    "majd az ablak eredményszövegeit és egy diagnózist a kérendő szabállyal.\n"
    "\n"
    "  --proxy-host HOST        HTTP proxy, amelyen keresztül kapcsolódik (ahogy az ablakban)\n"
    "  --proxy-port PORT        a proxy portja\n"
    "  --proxy-user USER        Basic hitelesítés a proxyhoz; a jelszót a program bekéri\n"
    "                           (visszhang nélkül), ha a bemenet terminál\n"
    "  --proxy-password-stdin   a proxy jelszava a szabványos bemenet első sorából\n"
    "  --system-proxy           megkérdezi a rendszert, melyik proxyt használná a szerverhez, és\n"
    "                           sorban kipróbálja a válasz bejegyzéseit (Windows: WinHTTP, WPAD,\n"
    "                           konfigurációs szkript és rögzített proxyk; máshol libproxy:\n"
    "                           https_proxy / http_proxy, no_proxy, pac+URL, az asztal beállításai)\n"
    "  --both                   közvetlenül és a proxyn keresztül is kipróbálja\n"
    "  --count N                N kísérlet, mindegyikről egy sor, a végén lépésenkénti statisztika és a\n"
    "                           hibák okonként; a Ctrl+C a futást az addigi statisztikával zárja\n"
    "  --interval MÁSODPERC     szünet a kísérletek között (alapértelmezés: 1)\n"
    "  --deadline MÁSODPERC     korlát a teljes kísérletre a névfeloldástól a kilépésig\n"
    "                           (alapértelmezés: 60; 0: nincs)\n"
    "  --format FORMÁTUM        text (alapértelmezés), json, nagios (figyelőbővítmény sora és\n"
    "                           kilépési kódja) vagy prometheus (mérőszámok a node exporter textfile\n"
    "                           gyűjtőjének)\n"
    "  --warning MÁSODPERC      nagios: WARNING, ha egy kísérlet tovább tart\n"
    "  --critical MÁSODPERC     nagios: CRITICAL, ha egy kísérlet tovább tart\n"
    "  --json                   ugyanaz, mint a --format json\n"
    "  --lang hu|en             a jelentés nyelve (alapértelmezés: hu)\n"
    "  --help                   ez a súgó\n"
    "\n"
    "A proxy jelszava nem adható meg a parancssorban.\n"
    "Kilépési kódok: 0 minden kísérlet sikerült, 1 egy kísérlet sikertelen, 2 a beállítások\n"
    "elutasítva, 3 hibás használat. A --format nagios mellett: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN.\n"};

std::string U8(TextView text) { return ToUtf8(text); }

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

std::string StageLabel(Stage stage, Language l) { return In(l, Lookup(kStageLabels, stage)); }

std::string CauseWords(const db::ConnectFailure& f, const DiagnosisContext& c, Language l) {
  if (f.cause == Cause::network_error && f.osError == 0) return In(l, kBareError);
  return Fill(Pick(l, Lookup(kCauseWords, f.cause)), {{"limit", std::to_string(LimitSeconds(f, c))},
                                                      {"os", std::to_string(f.osError)},
                                                      {"code", std::to_string(f.serverErrorCode)},
                                                      {"status", OneLine(f.proxyStatusLine)},
                                                      {"deadline", SecondsText(c.deadline)}});
}

Text ProxyLabel(const Route& r) { return r.proxyHost + u":" + r.proxyPort; }

}  // namespace

std::string_view StageName(Stage stage) { return Lookup(kStageNames, stage, std::string_view("settings")); }

std::string_view CauseName(Cause cause) { return Lookup(kCauseNames, cause, std::string_view("network_error")); }

std::string_view OutcomeName(Outcome outcome) { return Lookup(kOutcomeNames, outcome, std::string_view("failed")); }

std::string_view FailureName(const std::optional<db::Cause>& cause) {
  return cause ? CauseName(*cause) : OutcomeName(Outcome::settings_rejected);
}

int ExitCode(const std::vector<AttemptReport>& reports) {
  int code = kExitOk;
  for (const AttemptReport& r : reports) {
    if (r.superseded) continue;
    if (r.result.outcome == Outcome::settings_rejected) return kExitSettingsRejected;
    if (r.result.outcome == Outcome::failed) code = kExitFailed;
  }
  return code;
}

AttemptDescription Describe(const AttemptReport& report) {
  const AttemptResult& a = report.result;
  WindowShows window;
  if (a.outcome == Outcome::settings_rejected) {
    window = {true, Text(), a.settingsMessage};
  } else if (a.outcome == Outcome::success) {
    window = {false, Text(CheckTexts::SuccessResult()), CheckTexts::SuccessMessage()};
  } else {
    window = {false, Text(CheckTexts::FailureResult()), CheckTexts::FailureMessage()};
  }
  const bool failedAtAStep = a.outcome == Outcome::failed && a.failure && !a.steps.empty();
  return {report, OutcomeName(a.outcome), failedAtAStep ? &a.steps.back() : nullptr, std::move(window),
          CodeName(report.diagnosis.code)};
}

CheckDescription Describe(const std::vector<AttemptReport>& reports, const std::optional<SystemProxy>& systemProxy,
                          const DiagnosisContext& server, int exitCode, const RunSummary* run) {
  std::vector<AttemptDescription> attempts;
  std::string_view diagnosis = CodeName(DiagnosisCode::ok);
  for (const AttemptReport& r : reports) {
    attempts.push_back(Describe(r));
    if (!r.superseded && r.diagnosis.code != DiagnosisCode::ok && diagnosis == CodeName(DiagnosisCode::ok)) {
      diagnosis = attempts.back().diagnosis;
    }
  }
  if (systemProxy && systemProxy->state == SystemProxy::State::script_failed) diagnosis = kScriptFailedCode;
  return {server, systemProxy, std::move(attempts), diagnosis, exitCode, run};
}

// The text report.

std::string TextReport::Elapsed(std::chrono::milliseconds elapsed) const {
  const long long ms = elapsed.count() < 0 ? 0 : static_cast<long long>(elapsed.count());
  std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
  std::string seconds = std::to_string(ms / 1000);
  if (seconds.size() < 3) seconds.insert(0, 3 - seconds.size(), ' ');
  return "[" + seconds + (language_ == Language::en ? "." : ",") + fraction + " s] ";
}

std::string TextReport::Header(const Route& route, const DiagnosisContext& c, int index, int count) const {
  std::string line;
  if (count > 1) line += "(" + std::to_string(index) + "/" + std::to_string(count) + ") ";
  const std::string server = U8(c.serverHost) + ":" + std::to_string(c.serverPort) + " (" + U8(c.serverIp) + ")";
  if (!route.viaProxy) {
    line += Fill(Pick(language_, {"Checking {server} directly", "Ellenőrzés: {server}, közvetlen kapcsolat"}),
                 {{"server", server}});
  } else {
    line += Fill(Pick(language_, {"Checking {server} through the proxy {proxy}",
                                  "Ellenőrzés: {server}, a(z) {proxy} proxyn keresztül"}),
                 {{"server", server}, {"proxy", U8(ProxyLabel(route))}});
    if (route.credentials) line += Pick(language_, {", with Basic credentials", ", Basic hitelesítéssel"});
    if (!route.proxySource.empty() && route.proxySource != "command line") {
      line += Pick(language_, {" (from ", " (forrás: "});
      line += route.proxySource + ")";
    }
  }
  return line + "\n";
}

std::string TextReport::Progress(const StepRecord& step, const Route& route, const DiagnosisContext& c) const {
  const Language l = language_;
  const db::StepEvent& e = step.event;
  std::string line = Elapsed(e.elapsed) + StageLabel(e.stage, l) + ": ";
  switch (e.stage) {
    case Stage::name_lookup:
      line += U8(route.viaProxy ? route.proxyHost : c.serverHost) + " -> " + OneLine(e.address);
      break;
    case Stage::tcp_connect:
      line += OneLine(e.address) + (route.viaProxy ? " (proxy)" : "");
      break;
    case Stage::proxy_request:
      line += "CONNECT " + U8(c.serverHost) + ":" + std::to_string(c.serverPort) + In(l, {" sent", " elküldve"});
      if (route.credentials) line += Pick(l, {", with Basic credentials", ", Basic hitelesítéssel"});
      break;
    case Stage::proxy_reply:
      line += OneLine(e.statusLine);
      break;
    case Stage::greeting:
      line += OneLine(e.serverVersion) + In(l, {", auth method ", ", hitelesítési mód: "}) +
              (e.authPlugin.empty() ? In(l, {"(none named)", "(nincs megnevezve)"}) : OneLine(e.authPlugin));
      break;
    case Stage::login:
      line +=
          Fill(Pick(l, {"accepted (user {user}, database {db})", "elfogadva (felhasználó: {user}, adatbázis: {db})"}),
               {{"user", U8(c.user)}, {"db", U8(c.database)}});
      break;
    case Stage::quit:
      line += Pick(l, {"session closed (COM_QUIT)", "a munkamenet lezárva (COM_QUIT)"});
      break;
    case Stage::settings:
      break;
  }
  return line + "\n";
}

std::string TextReport::Outcome(const AttemptReport& report) const {
  const Language l = language_;
  const AttemptDescription d = Describe(report);
  std::string out;
  if (d.failedStep != nullptr) {
    const db::ConnectFailure& f = *report.result.failure;
    out += Elapsed(d.failedStep->event.elapsed) + StageLabel(f.stage, l) + In(l, {": FAILED, ", ": SIKERTELEN, "}) +
           CauseWords(f, report.context, l) + "\n";
    if (!f.clientMessage.empty()) {
      out += std::string(13, ' ') + In(l, {"details: ", "részletek: "}) + OneLine(f.clientMessage) + "\n";
    }
  }
  out += "\n";
  if (d.window.settingsRejected) {
    out += Pick(l, {"The connection rejected the settings:\n", "A kapcsolat elutasította a beállításokat:\n"});
    out += Lines(d.window.message) + "\n\n";
  } else {
    out += Pick(l, {"The window shows:\n", ""});
    out += U8(d.window.result) + "\n\n" + Lines(d.window.message) + "\n\n";
  }
  out += In(l, {"Diagnosis (", "Diagnózis ("}) + std::string(d.diagnosis) + "): " + U8(report.diagnosis.summary) + "\n";
  out += In(l, {"Rule to ask for: ", "Kérendő szabály: "}) + U8(report.diagnosis.rule) + "\n";
  return out;
}

std::string TextReport::Summary(const std::vector<AttemptReport>& reports) const {
  if (reports.size() != 2) return {};
  const bool direct = reports[0].result.outcome == Outcome::success;
  const bool proxy = reports[1].result.outcome == Outcome::success;
  Words8 words;
  if (direct && proxy) {
    words = {"both ways work.", "mindkét út működik."};
  } else if (direct) {
    words = {"the direct way works, so the window needs no proxy (start it without /proxy).",
             "a közvetlen út működik, így az ablaknak nem kell proxy (indítsa /proxy nélkül)."};
  } else if (proxy) {
    words = {"only the proxy works: start the window with /proxy and type in the proxy's settings.",
             "csak a proxyn keresztül működik: indítsa az ablakot /proxy kapcsolóval, és adja meg a proxy adatait."};
  } else {
    words = {"neither way works; see the two diagnoses above.", "egyik út sem működik; lásd a fenti két diagnózist."};
  }
  return "\n" + In(language_, {"Summary: ", "Összegzés: "}) + In(language_, words) + "\n";
}

std::string TextReport::Millis(Micros time) const {
  std::string text = DecimalText(time.count(), 3);
  if (language_ == Language::hu) std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

std::string TextReport::RunHeader(const Route& route, const DiagnosisContext& c, int count,
                                  std::chrono::milliseconds interval) const {
  std::string line = Header(route, c, 1, 1);
  line.pop_back();
  line += Fill(Pick(language_, {", {count} attempts, {interval} s apart", ", {count} kísérlet, {interval} másodpercenként"}),
               {{"count", std::to_string(count)}, {"interval", SecondsText(interval)}});
  if (c.deadline.count() > 0) {
    line += Fill(Pick(language_, {", each within {deadline} s", ", mindegyik legfeljebb {deadline} másodperc"}),
                 {{"deadline", SecondsText(c.deadline)}});
  }
  return line + "\n";
}

std::string TextReport::AttemptLine(const AttemptReport& report, int index, int count) const {
  const Language l = language_;
  const AttemptResult& a = report.result;
  std::string line = "(" + std::to_string(index) + "/" + std::to_string(count) + ") ";
  if (a.outcome == Outcome::settings_rejected) {
    std::string message = OneLine(U8(report.result.settingsMessage));
    return line + In(l, {"settings rejected: ", "a beállítások elutasítva: "}) + message + "\n";
  }
  if (a.outcome == Outcome::success) {
    line += Fill(Pick(l, {"ok in {ms} ms", "sikeres, {ms} ms"}), {{"ms", Millis(a.duration)}});
  } else {
    const db::ConnectFailure empty;
    const db::ConnectFailure& f = a.failure ? *a.failure : empty;
    line += Fill(Pick(l, {"FAILED after {ms} ms at {step}: {cause} ({code})",
                          "SIKERTELEN {ms} ms után, lépés: {step}: {cause} ({code})"}),
                 {{"ms", Millis(a.duration)},
                  {"step", StageLabel(f.stage, l)},
                  {"cause", CauseWords(f, report.context, l)},
                  {"code", std::string(CodeName(report.diagnosis.code))}});
  }
  // The steps it finished, each on its own time.
  const StepDurations d = Durations(a);
  std::string steps;
  for (std::size_t i = 0; i + 1 < kTimedSteps; ++i) {
    if (!d[i]) continue;
    steps += (steps.empty() ? "" : ", ") + std::string(TimedStepName(static_cast<TimedStep>(i))) + " " + Millis(*d[i]);
  }
  if (!steps.empty()) line += " [" + steps + " ms]";
  return line + "\n";
}

std::string TextReport::RunSummaryText(const std::vector<AttemptReport>& reports, const RunSummary& run) const {
  const Language l = language_;
  std::string out = "\n";
  if (run.interrupted) out += In(l, {"Interrupted.\n", "Megszakítva.\n"});
  out += Fill(Pick(l, {"{attempts} attempts: {ok} succeeded, {failed} failed\n",
                       "{attempts} kísérlet: {ok} sikeres, {failed} sikertelen\n"}),
              {{"attempts", std::to_string(run.attempts)},
               {"ok", std::to_string(run.succeeded)},
               {"failed", std::to_string(run.Failed())}});
  static constexpr EnumRow<TimedStep, Words8> kLabels[] = {
      {TimedStep::name_lookup, {"Name lookup", "Névfeloldás"}},
      {TimedStep::tcp_connect, {"TCP connection", "TCP-kapcsolat"}},
      {TimedStep::proxy_reply, {"Proxy's answer", "A proxy válasza"}},
      {TimedStep::greeting, {"Server's greeting", "A szerver üdvözlése"}},
      {TimedStep::login, {"Login", "Bejelentkezés"}},
      {TimedStep::attempt, {"Whole attempt", "Teljes kísérlet"}},
  };
  static_assert(CoversEnum(kLabels, kLastTimedStep));
  const auto pad = [](std::string text, std::size_t width, bool right) {
    // Width in characters: UTF-8 continuation bytes take no column.
    std::size_t columns = 0;
    for (char c : text) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    const std::string fill(columns < width ? width - columns : 0, ' ');
    return right ? fill + text : text + fill;
  };
  bool any = false;
  for (const auto& s : run.steps) any = any || s.has_value();
  if (any) {
    out += pad(In(l, {"Step (ms)", "Lépés (ms)"}), 22, false) + pad("n", 5, true) + pad("min", 11, true) +
           pad(In(l, {"median", "medián"}), 11, true) + pad("p95", 11, true) + pad("max", 11, true) + "\n";
  }
  for (std::size_t i = 0; i < kTimedSteps; ++i) {
    if (!run.steps[i]) continue;
    const StepStatistics& s = *run.steps[i];
    out += pad(In(l, Lookup(kLabels, static_cast<TimedStep>(i))), 22, false) + pad(std::to_string(s.count), 5, true) +
           pad(Millis(s.min), 11, true) + pad(Millis(s.median), 11, true) + pad(Millis(s.p95), 11, true) +
           pad(Millis(s.max), 11, true) + "\n";
  }
  if (!run.failures.empty()) {
    out += In(l, {"Failures by cause:", "Hibák okonként:"});
    for (const FailureCount& f : run.failures) {
      out += " " + std::string(FailureName(f.cause)) + " " + std::to_string(f.count);
      if (&f != &run.failures.back()) out += ",";
    }
    out += "\n";
  }
  // Each diagnosis once, in the order it first came up.
  std::vector<DiagnosisCode> said;
  for (const AttemptReport& r : reports) {
    const DiagnosisCode code = r.diagnosis.code;
    if (code == DiagnosisCode::ok || std::find(said.begin(), said.end(), code) != said.end()) continue;
    said.push_back(code);
    std::size_t times = 0;
    for (const AttemptReport& other : reports) times += other.diagnosis.code == code;
    out += "\n" + In(l, {"Diagnosis (", "Diagnózis ("}) + std::string(CodeName(code)) + ", " + std::to_string(times) +
           "x): " + U8(r.diagnosis.summary) + "\n";
    out += In(l, {"Rule to ask for: ", "Kérendő szabály: "}) + U8(r.diagnosis.rule) + "\n";
  }
  if (said.empty() && !reports.empty()) {
    out += "\n" + In(l, {"Diagnosis (ok): ", "Diagnózis (ok): "}) + U8(reports.front().diagnosis.summary) + "\n";
  }
  return out;
}

std::string TextReport::Usage(const UsageError& error) const {
  const std::string text = Fill(Pick(language_, Lookup(kUsageFaults, error.fault)),
                                {{"arg", OneLine(U8(error.arg))}, {"other", OneLine(U8(error.other))}});
  return "VelmorCheckCli: " + text + "\n" +
         In(language_, {"Try VelmorCheckCli --help.\n", "Súgó: VelmorCheckCli --help\n"});
}

std::string TextReport::Help() const { return In(language_, kHelp); }

// The JSON.

namespace {

void Json(JsonWriter& j, const StepRecord& s) {
  j.BeginObject();
  j.Field("step", StageName(s.event.stage));
  j.Field("ok", s.ok);
  j.Field("elapsedMs", s.event.elapsed.count());
  // The step's facts, those it has.
  const auto fact = [&j](std::string_view key, const std::string& value) {
    if (!value.empty()) j.Field(key, value);
  };
  fact("address", s.event.address);
  fact("statusLine", s.event.statusLine);
  fact("serverVersion", s.event.serverVersion);
  fact("authPlugin", s.event.authPlugin);
  j.EndObject();
}

void Json(JsonWriter& j, const db::ConnectFailure& f) {
  j.BeginObject();
  j.Field("stage", StageName(f.stage));
  j.Field("cause", CauseName(f.cause));
  j.Field("osError", f.osError);
  j.Field("peer", f.peer);
  j.Field("proxyStatusLine", f.proxyStatusLine);
  j.Key("proxyAuthSchemes");
  j.BeginArray();
  for (const std::string& s : f.proxyAuthSchemes) j.String(s);
  j.EndArray();
  j.Field("serverErrorCode", f.serverErrorCode);
  j.Field("sqlState", f.sqlState);
  j.Field("serverMessage", f.serverMessage);
  j.Field("clientMessage", f.clientMessage);
  j.EndObject();
}

void Json(JsonWriter& j, const AttemptDescription& d) {
  const AttemptReport& r = d.report;
  j.BeginObject();
  j.Field("route", r.route.viaProxy ? "proxy" : "direct");
  j.Key("proxy");
  if (r.route.viaProxy) {
    j.BeginObject();
    j.Field("host", r.route.proxyHost);
    j.Field("port", r.route.proxyPort);
    j.Field("credentials", r.route.credentials);
    j.Field("source", r.route.proxySource);
    j.EndObject();
  } else {
    j.Null();
  }
  if (!r.context.systemEntry.empty()) j.Field("systemEntry", r.context.systemEntry);
  j.Field("outcome", d.outcome);
  j.Field("elapsedMs", r.result.elapsed.count());
  j.Key("steps");
  j.BeginArray();
  for (const StepRecord& s : r.result.steps) Json(j, s);
  j.EndArray();
  j.Key("failure");
  if (r.result.failure) {
    Json(j, *r.result.failure);
  } else {
    j.Null();
  }
  if (d.window.settingsRejected) {
    j.Field("settingsMessage", d.window.message);
    j.Key("verdict");
    j.Null();
  } else {
    j.Key("verdict");
    j.BeginObject();
    j.Field("result", d.window.result);
    j.Field("message", d.window.message);
    j.EndObject();
  }
  j.Key("diagnosis");
  j.BeginObject();
  j.Field("code", d.diagnosis);
  j.Field("summary", r.diagnosis.summary);
  j.Field("rule", r.diagnosis.rule);
  j.EndObject();
  j.EndObject();
}

void Json(JsonWriter& j, const RunSummary& run) {
  j.Key("summary");
  j.BeginObject();
  j.Field("attempts", run.attempts);
  j.Field("succeeded", run.succeeded);
  j.Field("failed", run.Failed());
  j.Field("interrupted", run.interrupted);
  j.Key("steps");
  j.BeginObject();
  for (std::size_t i = 0; i < kTimedSteps; ++i) {
    if (!run.steps[i]) continue;
    const StepStatistics& s = *run.steps[i];
    j.Key(TimedStepName(static_cast<TimedStep>(i)));
    j.BeginObject();
    j.Field("count", s.count);
    const auto ms = [&j](std::string_view key, Micros value) {
      j.Key(key);
      j.Decimal(value.count(), 3);
    };
    ms("minMs", s.min);
    ms("medianMs", s.median);
    ms("p95Ms", s.p95);
    ms("maxMs", s.max);
    j.EndObject();
  }
  j.EndObject();
  j.Key("failures");
  j.BeginObject();
  for (const FailureCount& f : run.failures) j.Field(FailureName(f.cause), f.count);
  j.EndObject();
  j.EndObject();
}

}  // namespace

std::string JsonReport(const CheckDescription& check) {
  JsonWriter j;
  j.BeginObject();
  j.Field("tool", "VelmorCheckCli");
  j.Key("server");
  j.BeginObject();
  j.Field("host", check.server.serverHost);
  j.Field("ip", check.server.serverIp);
  j.Field("port", check.server.serverPort);
  j.Field("database", check.server.database);
  j.EndObject();
  if (check.systemProxy) {
    j.Key("systemProxy");
    JsonSystemProxy(j, *check.systemProxy);
  }
  j.Key("attempts");
  j.BeginArray();
  for (const AttemptDescription& d : check.attempts) Json(j, d);
  j.EndArray();
  if (check.run != nullptr) Json(j, *check.run);
  j.Field("diagnosis", check.diagnosis);
  j.Field("exitCode", check.exitCode);
  j.EndObject();
  return j.Finish();
}

std::string JsonReport(const std::vector<AttemptReport>& reports, const std::optional<SystemProxy>& systemProxy,
                       const DiagnosisContext& server, int exitCode, const RunSummary* run) {
  return JsonReport(Describe(reports, systemProxy, server, exitCode, run));
}

}  // namespace velmor::cli
