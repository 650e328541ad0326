/*
 * Builds the plain-text report of one check, in the order it is printed: a header per attempt, a
 * progress line per step as it happens, the outcome with the window's texts and the diagnosis, and
 * a conclusion over all attempts. Every user-facing text is a Words8 pair, English then Hungarian,
 * chosen by language_ through Pick or In and completed by Fill; Hungarian also writes decimal
 * commas. Usage errors and the help text come from tables in this file. Each method returns whole
 * lines ending in "\n", and RunText reuses Header for a repeated run.
 */
#include "cli/TextReport.h"

#include <algorithm>
#include <utility>

#include "cli/EnumTable.h"
#include "cli/JsonWriter.h"
#include "cli/RunStatistics.h"
#include "cli/SystemProxyReport.h"
#include "cli/Vocabulary.h"
#include "cli/Wording.h"
#include "common/Seconds.h"
#include "data/CheckTexts.h"

namespace velmor::cli {

namespace {

using db::Stage;

// One template per UsageFault. Usage fills both {arg} and {other} for every row, and each row uses
// only the placeholders it names.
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
    {UsageFault::bad_threshold,
     {"{arg} takes seconds as a decimal number, up to 86400",
      "a(z) {arg} kapcsoló értéke másodperc tizedes számként, legfeljebb 86400"}},
    {UsageFault::conflicting_options,
     {"{arg} and {other} exclude each other", "a(z) {arg} és a(z) {other} kizárja egymást"}},
    {UsageFault::thresholds_without_nagios,
     {"{arg} applies to --format nagios only", "a(z) {arg} csak a --format nagios mellett érvényes"}},
    {UsageFault::bad_transfer_size,
     {"--transfer takes a size from 64K to 64M (bytes, or K = 1024 bytes, M = 1048576 bytes), not \"{arg}\"",
      "a --transfer értéke 64K és 64M közötti méret lehet (bájt, vagy K = 1024 bájt, M = 1048576 bájt), nem "
      "\"{arg}\""}},
};
// Checked against bad_transfer_size, the last UsageFault the table lists.
static_assert(CoversEnum(kUsageFaults, UsageFault::bad_transfer_size));

// The English help comes first and the Hungarian second; Help returns the one for language_
// unchanged.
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
    "  --transfer SIZE          after the login, pull SIZE bytes of result through the session\n"
    "                           (64K to 64M, K = 1024 bytes, M = 1048576 bytes) and report the\n"
    "                           time to the first row, the whole time and the throughput\n"
    "  --hold SECONDS           after the login (and the transfer), leave the session idle that\n"
    "                           long, watching for a cut, then send COM_PING\n"
    "  --deadline SECONDS       limit on the whole attempt, from the name lookup to the quit\n"
    "                           (default: 60, plus the --hold time, plus 1 s per MiB of\n"
    "                           --transfer; 0: none); each read keeps its own 15-s limit\n"
    "  --format FORMAT          text (default), json, nagios (a monitoring plugin's line and exit\n"
    "                           code) or prometheus (metrics for a node exporter's textfile collector)\n"
    "  --warning SECONDS        nagios: WARNING when an attempt takes longer\n"
    "  --critical SECONDS       nagios: CRITICAL when an attempt takes longer\n"
    "  --json                   the same as --format json\n"
    "  --lang hu|en             language of the report (default: hu)\n"
    "  --help                   this text\n"
    "  --version                the program's version\n"
    "\n"
    "The proxy password is never taken from the command line.\n"
    "Exit codes: 0 the check got through, 1 it failed, 2 the settings were rejected,\n"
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
    "  --transfer MÉRET         a bejelentkezés után MÉRET bájtnyi eredményt tölt le a\n"
    "                           munkameneten át (64K és 64M között, K = 1024 bájt, M = 1048576\n"
    "                           bájt), és kiírja az első sorig eltelt időt, a teljes időt és a sebességet\n"
    "  --hold MÁSODPERC         a bejelentkezés (és az adatátvitel) után ennyi ideig tétlenül\n"
    "                           hagyja a munkamenetet, figyelve a bontást, majd COM_PING-et küld\n"
    "  --deadline MÁSODPERC     korlát a teljes kísérletre a névfeloldástól a kilépésig\n"
    "                           (alapértelmezés: 60, plusz a --hold ideje, plusz a --transfer\n"
    "                           minden MiB-jára 1 s; 0: nincs); minden olvasásra külön 15 s a korlát\n"
    "  --format FORMÁTUM        text (alapértelmezés), json, nagios (figyelőbővítmény sora és\n"
    "                           kilépési kódja) vagy prometheus (mérőszámok a node exporter textfile\n"
    "                           gyűjtőjének)\n"
    "  --warning MÁSODPERC      nagios: WARNING, ha egy kísérlet tovább tart\n"
    "  --critical MÁSODPERC     nagios: CRITICAL, ha egy kísérlet tovább tart\n"
    "  --json                   ugyanaz, mint a --format json\n"
    "  --lang hu|en             a jelentés nyelve (alapértelmezés: hu)\n"
    "  --help                   ez a súgó\n"
    "  --version                a program verziója\n"
    "\n"
    "A proxy jelszava nem adható meg a parancssorban.\n"
    "Kilépési kódok: 0 az ellenőrzés sikeres, 1 sikertelen, 2 a beállítások\n"
    "elutasítva, 3 hibás használat. A --format nagios mellett: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN.\n"};

std::string U8(TextView text) { return ToUtf8(text); }

// "\r\n" inside a text becomes a line break of the report.
std::string Lines(TextView text) {
  std::string out = ToUtf8(text);
  std::string result;
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Only the '\r' of a "\r\n" pair is dropped, keeping the '\n', so "a\r\nb" becomes "a\nb". A
    // lone '\r', or one at the very end, stays.
    if (out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n') continue;
    result += out[i];
  }
  return result;
}

// Proxy host and port joined as host:port, for the header's {proxy}.
Text ProxyLabel(const Route& r) { return r.proxyHost + u":" + r.proxyPort; }

// The decimal point as Hungarian writes it.
std::string Comma(std::string text) {
  std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

}  // namespace

// The same millisecond text as RunText::Millis, with the comma for Hungarian.
std::string TextReport::Millis(std::chrono::microseconds time) const {
  const std::string text = DecimalText(time.count(), 3);
  return language_ == Language::hu ? Comma(text) : text;
}

std::string TextReport::Elapsed(std::chrono::milliseconds elapsed) const {
  // A negative elapsed time prints as zero.
  const long long ms = elapsed.count() < 0 ? 0 : static_cast<long long>(elapsed.count());
  // Adding 1000 and dropping the first digit pads the milliseconds to three digits: 5042 ms leaves
  // 42, 1042 becomes "042".
  std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
  std::string seconds = std::to_string(ms / 1000);
  // Seconds are right-aligned to three columns, so 5042 ms prints as "[  5.042 s] ". From 1000 s
  // on, the field widens and the following text shifts.
  if (seconds.size() < 3) seconds.insert(0, 3 - seconds.size(), ' ');
  return "[" + seconds + (language_ == Language::en ? "." : ",") + fraction + " s] ";
}

std::string TextReport::Header(const Route& route, const DiagnosisContext& c, int index, int count) const {
  std::string line;
  // The "(i/n) " prefix appears only for more than one attempt; RunText passes 1 and 1 to leave it
  // out.
  if (count > 1) line += "(" + std::to_string(index) + "/" + std::to_string(count) + ") ";
  // The server reads host:port followed by its IP in parentheses.
  const std::string server = U8(c.serverHost) + ":" + std::to_string(c.serverPort) + " (" + U8(c.serverIp) + ")";
  if (!route.viaProxy) {
    line += Fill(Pick(language_, {"Checking {server} directly", "Ellenőrzés: {server}, közvetlen kapcsolat"}),
                 {{"server", server}});
  } else {
    line += Fill(Pick(language_, {"Checking {server} through the proxy {proxy}",
                                  "Ellenőrzés: {server}, a(z) {proxy} proxyn keresztül"}),
                 {{"server", server}, {"proxy", U8(ProxyLabel(route))}});
    if (route.credentials) line += Pick(language_, {", with Basic credentials", ", Basic hitelesítéssel"});
    // The source is named unless it is empty or "command line", for example the setting or script
    // a system proxy came from.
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
  // Each line starts with the elapsed-time column and the stage label; the stage decides the rest.
  std::string line = Elapsed(e.elapsed) + std::string(StageLabel(e.stage, l)) + ": ";
  switch (e.stage) {
    case Stage::name_lookup:
      // A proxied route shows the proxy host, a direct one the server host, each followed by the
      // looked-up address.
      line += U8(route.viaProxy ? route.proxyHost : c.serverHost) + " -> " + OneLine(e.address);
      break;
    case Stage::tcp_connect:
      line += OneLine(e.address) + (route.viaProxy ? " (proxy)" : "");
      break;
    case Stage::proxy_request:
      // The CONNECT line names the server host and port, not the proxy.
      line += "CONNECT " + U8(c.serverHost) + ":" + std::to_string(c.serverPort) + In(l, {" sent", " elküldve"});
      if (route.credentials) line += Pick(l, {", with Basic credentials", ", Basic hitelesítéssel"});
      break;
    case Stage::proxy_reply:
      line += OneLine(e.statusLine);
      break;
    case Stage::greeting:
      // An empty auth plugin name is printed as a "none named" phrase instead of being left blank.
      line += OneLine(e.serverVersion) + In(l, {", auth method ", ", hitelesítési mód: "}) +
              (e.authPlugin.empty() ? In(l, {"(none named)", "(nincs megnevezve)"}) : OneLine(e.authPlugin));
      break;
    case Stage::login:
      line +=
          Fill(Pick(l, {"accepted (user {user}, database {db})", "elfogadva (felhasználó: {user}, adatbázis: {db})"}),
               {{"user", U8(c.user)}, {"db", U8(c.database)}});
      break;
    case Stage::transfer: {
      // MiB/s with two decimals from integer arithmetic: 2621440 B/s times 100, divided by
      // 1048576, gives 250, printed as 2.50 (2,50 in Hungarian). The remainder is cut off, not
      // rounded.
      const std::string mib = DecimalText(static_cast<long long>(Throughput(e) * 100 / (1024 * 1024)), 2);
      line += Fill(Pick(l, {"{bytes} bytes in {rows} rows, first row after {first} ms, all in {total} ms "
                            "({rate} B/s, {mib} MiB/s)",
                            "{bytes} bájt {rows} sorban, az első sor {first} ms után, az egész {total} ms alatt "
                            "({rate} B/s, {mib} MiB/s)"}),
                   {{"bytes", std::to_string(e.bytes)},
                    {"rows", std::to_string(e.rows)},
                    {"first", Millis(e.firstRow)},
                    {"total", Millis(e.duration)},
                    {"rate", std::to_string(Throughput(e))},
                    {"mib", l == Language::hu ? Comma(mib) : mib}});
      break;
    }
    case Stage::hold:
      line += Fill(Pick(l, {"still open after {idle} s idle, COM_PING answered",
                            "{idle} másodperc tétlenség után is él, a COM_PING kérésre válasz jött"}),
                   {{"idle", SecondsText(e.idle)}});
      break;
    case Stage::quit:
      line += Pick(l, {"session closed (COM_QUIT)", "a munkamenet lezárva (COM_QUIT)"});
      break;
    // The settings stage adds nothing after its label.
    case Stage::settings:
      break;
  }
  return line + "\n";
}

std::string TextReport::Outcome(const AttemptReport& report) const {
  const Language l = language_;
  // Describe supplies the failed step, the window texts and the diagnosis code name used below.
  const AttemptDescription d = Describe(report);
  std::string out;
  // A failure line is printed only when Describe found a failed step. Its time is that step's
  // elapsed time, and its label is the failure's stage.
  if (d.failedStep != nullptr) {
    const db::ConnectFailure& f = *report.result.failure;
    out += Elapsed(d.failedStep->event.elapsed) + std::string(StageLabel(f.stage, l)) + In(l, {": FAILED, ", ": SIKERTELEN, "}) +
           CauseWords(f, LimitSeconds(f, report.context), report.context.deadline, l) + "\n";
    // The client's message goes on an indented continuation line, flattened to one line.
    if (!f.clientMessage.empty()) {
      out += std::string(13, ' ') + In(l, {"details: ", "részletek: "}) + OneLine(f.clientMessage) + "\n";
    }
  }
  out += "\n";
  // Rejected settings show the connection's message. Otherwise the window's result and message are
  // shown, and the "The window shows:" lead-in appears in English only, because the Hungarian
  // entry is empty.
  if (d.window.settingsRejected) {
    out += Pick(l, {"The connection rejected the settings:\n", "A kapcsolat elutasította a beállításokat:\n"});
    out += Lines(d.window.message) + "\n\n";
  } else {
    out += Pick(l, {"The window shows:\n", ""});
    out += U8(d.window.result) + "\n\n" + Lines(d.window.message) + "\n\n";
  }
  // The code in parentheses comes from Describe; the summary and rule come from the report's
  // diagnosis.
  out += In(l, {"Diagnosis (", "Diagnózis ("}) + std::string(d.diagnosis) + "): " + U8(report.diagnosis.summary) + "\n";
  out += In(l, {"Rule to ask for: ", "Kérendő szabály: "}) + U8(report.diagnosis.rule) + "\n";
  return out;
}

std::string TextReport::Conclusion(const CheckDescription& check) const {
  const Language l = language_;
  std::string out;
  // Entry-by-entry checks of a system proxy get the list verdict, then a warning for each entry in
  // deadEntries.
  if (check.entryByEntry) {
    const SystemProxy& p = *check.systemProxy;
    bool credentials = false;
    for (const AttemptDescription& d : check.attempts) {
      // credentials ends up with the value from the last successful proxied attempt, so the
      // verdict asks for a user name and password only if that attempt used them.
      if (d.report.result.outcome == Outcome::success && d.report.route.viaProxy) credentials = d.report.route.credentials;
    }
    out += ListVerdict(p, credentials, l);
    // The way that got through is said first; then what every program
    // following the system's settings pays before it gets there.
    for (const std::size_t i : check.deadEntries) {
      const AttemptDescription& d = check.attempts[i];
      const std::string entry = ToUtf8(d.report.context.systemEntry);
      // The entry's position is found by matching the attempt's systemEntry text against the
      // candidates' entries; n + 1 is printed, counting from 1.
      std::size_t n = 0;
      while (n < p.candidates.size() && p.candidates[n].entry != entry) ++n;
      out += Fill(Pick(l, {"Warning: entry {n} of {count} ({entry}) did not get through ({code}); every program that "
                           "follows this computer's proxy settings waits for it before it tries the next entry.",
                           "Figyelmeztetés: a(z) {count} bejegyzésből a(z) {n}. ({entry}) nem működött ({code}); "
                           "minden program, amely a gép proxybeállításait követi, előbb erre vár, és csak utána "
                           "próbálja a következőt."}),
                  {{"n", std::to_string(n + 1)},
                   {"count", std::to_string(p.candidates.size())},
                   {"entry", OneLine(entry)},
                   {"code", std::string(d.diagnosis)}}) +
             "\n" + In(l, {"Rule to ask for: ", "Kérendő szabály: "}) + U8(d.report.diagnosis.rule) + "\n";
    }
  }
  // --both: the direct attempt against the proxy's way, however many
  // entries that took.
  const AttemptDescription* direct = nullptr;
  bool proxyTried = false;
  bool proxyWorks = false;
  // direct ends up as the last direct-side attempt. proxyWorks is true when any proxy-side attempt
  // succeeded, however many entries were tried.
  for (const AttemptDescription& d : check.attempts) {
    if (d.report.directSide) {
      direct = &d;
    } else {
      proxyTried = true;
      proxyWorks = proxyWorks || d.report.result.outcome == Outcome::success;
    }
  }
  // Without both a direct and a proxy attempt, no summary line is added, and only the entry text
  // (possibly empty) is returned.
  if (direct == nullptr || !proxyTried) return out;
  const bool directWorks = direct->report.result.outcome == Outcome::success;
  Words8 words;
  // Four cases: both ways work; only direct, so the window needs no /proxy; only the proxy; or
  // neither.
  if (directWorks && proxyWorks) {
    words = {"both ways work.", "mindkét út működik."};
  } else if (directWorks) {
    words = {"the direct way works, so the window needs no proxy (start it without /proxy).",
             "a közvetlen út működik, így az ablaknak nem kell proxy (indítsa /proxy nélkül)."};
  } else if (proxyWorks) {
    words = {"only the proxy works: start the window with /proxy and type in the proxy's settings.",
             "csak a proxyn keresztül működik: indítsa az ablakot /proxy kapcsolóval, és adja meg a proxy adatait."};
  } else {
    words = {"neither way works; see the diagnoses above.", "egyik út sem működik; lásd a fenti diagnózisokat."};
  }
  return out + "\n" + In(l, {"Summary: ", "Összegzés: "}) + In(l, words) + "\n";
}

std::string TextReport::Interrupted() const {
  // The leading newline sets the notice apart from the last progress line.
  return In(language_, {"\nInterrupted: the attempt in progress was abandoned.\n",
                        "\nMegszakítva: a folyamatban lévő kísérlet félbemaradt.\n"});
}

std::string TextReport::Usage(const UsageError& error) const {
  // Lookup maps the fault to its template, and arg and other are flattened to one line before
  // filling.
  const std::string text = Fill(Pick(language_, Lookup(kUsageFaults, error.fault)),
                                {{"arg", OneLine(U8(error.arg))}, {"other", OneLine(U8(error.other))}});
  // The message starts with the program's name and is followed by a pointer to --help.
  return "VelmorCheckCli: " + text + "\n" +
         In(language_, {"Try VelmorCheckCli --help.\n", "Súgó: VelmorCheckCli --help\n"});
}

// The whole help text in the report's language.
std::string TextReport::Help() const { return In(language_, kHelp); }

}  // namespace velmor::cli
