/*
 * Turns the result of one connection attempt into a diagnosis: a stable code, a summary of what
 * happened and a rule for the network's owner. Classify reads the attempt's outcome, then the
 * stage and cause of its failure, and picks a DiagnosisCode; the DiagnosisContext settles the
 * cases where the proxy, TLS or credentials change the meaning. RuleFor then walks kRules and
 * takes the first row of that code whose guard holds on the Facts. Diagnose gathers every
 * placeholder value from the attempt, the failure and the context, and fills that row's summary
 * and rule in the chosen language. DiagnoseScriptFailure reuses the table for a proxy script that
 * could not be used, when there is no attempt at all.
 */
#include "cli/Diagnosis.h"

#include <initializer_list>
#include <string>

#include "cli/EnumTable.h"
#include "cli/RunStatistics.h"
#include "cli/Vocabulary.h"
#include "cli/Wording.h"
#include "common/Seconds.h"

namespace velmor::cli {

namespace {

using db::Cause;
using db::Stage;
using D = DiagnosisCode;

// MySQL server error codes (mysqld_error.h; MariaDB keeps the same numbers).
constexpr std::uint16_t kTooManyConnections = 1040;  // ER_CON_COUNT_ERROR
// Classify tests 3159, 1049 and 1251 itself to choose a code; 1040, 1044, 1045, 1129 and 1130 only
// pick rows inside a code through ServerError guards, so changing one of those never changes the
// code a failure gets.
constexpr std::uint16_t kDbAccessDenied = 1044;      // ER_DBACCESS_DENIED_ERROR
constexpr std::uint16_t kAccessDenied = 1045;        // ER_ACCESS_DENIED_ERROR
constexpr std::uint16_t kBadDb = 1049;               // ER_BAD_DB_ERROR
constexpr std::uint16_t kHostBlocked = 1129;         // ER_HOST_IS_BLOCKED
constexpr std::uint16_t kHostNotPrivileged = 1130;   // ER_HOST_NOT_PRIVILEGED
constexpr std::uint16_t kNotSupportedAuth = 1251;    // ER_NOT_SUPPORTED_AUTH_MODE
constexpr std::uint16_t kSecureTransportRequired = 3159;  // ER_SECURE_TRANSPORT_REQUIRED

// Gives each DiagnosisCode the name CodeName returns. The static_assert below checks the table
// with CoversEnum against kLastDiagnosisCode at compile time, so a new code needs a row here
// before the file builds.
constexpr EnumRow<D, std::string_view> kCodeNames[] = {
    {D::ok, "ok"},
    {D::settings_rejected, "settings_rejected"},
    {D::name_not_found, "name_not_found"},
    {D::name_lookup_failed, "name_lookup_failed"},
    {D::refused, "refused"},
    {D::no_answer, "no_answer"},
    {D::network_error, "network_error"},
    {D::proxy_unreachable, "proxy_unreachable"},
    {D::proxy_no_reply, "proxy_no_reply"},
    {D::proxy_not_http, "proxy_not_http"},
    {D::proxy_denies_port, "proxy_denies_port"},
    {D::proxy_auth_required, "proxy_auth_required"},
    {D::proxy_auth_rejected, "proxy_auth_rejected"},
    {D::proxy_auth_unsupported, "proxy_auth_unsupported"},
    {D::proxy_upstream_failed, "proxy_upstream_failed"},
    {D::proxy_other_status, "proxy_other_status"},
    {D::closed_before_greeting, "closed_before_greeting"},
    {D::no_greeting, "no_greeting"},
    {D::not_mysql, "not_mysql"},
    {D::server_refused_connection, "server_refused_connection"},
    {D::login_refused, "login_refused"},
    {D::unknown_database, "unknown_database"},
    {D::unsupported_auth, "unsupported_auth"},
    {D::login_interrupted, "login_interrupted"},
    {D::protocol_error, "protocol_error"},
    {D::transfer_stalled, "transfer_stalled"},
    {D::transfer_cut, "transfer_cut"},
    {D::transfer_refused, "transfer_refused"},
    {D::idle_cut, "idle_cut"},
    {D::tls_not_offered, "tls_not_offered"},
    {D::tls_blocked, "tls_blocked"},
    {D::tls_intercepted, "tls_intercepted"},
    {D::tls_certificate_rejected, "tls_certificate_rejected"},
    {D::tls_handshake_failed, "tls_handshake_failed"},
    {D::tls_required, "tls_required"},
    {D::deadline, "deadline"},
    {D::proxy_script_failed, "proxy_script_failed"},
    {D::client_error, "client_error"},
};
static_assert(CoversEnum(kCodeNames, kLastDiagnosisCode));

// Integer to Text for the placeholders, such as 3306 to "3306". Ports, seconds, byte counts and
// server error codes all pass through it.
Text T(long long n) { return FromUtf8(std::to_string(n)); }

// Returns the event of the first successful record of `stage`; records that failed are skipped, so
// a stage that only failed reads as absent. The pointer points into a.steps and stays valid only
// while the attempt does.
const db::StepEvent* Step(const AttemptResult& a, Stage stage) {
  for (const StepRecord& s : a.steps) {
    if (s.ok && s.event.stage == stage) return &s.event;
  }
  return nullptr;
}

// Used where a decision depends on how far the attempt got before it failed, such as whether the
// greeting came before the TLS handshake broke.
bool Has(const AttemptResult& a, Stage stage) { return Step(a, stage) != nullptr; }

// Compares whole scheme names, ignoring ASCII case only, so "basic" and "BASIC" count but an entry
// holding more than the name does not. An empty list returns false.
bool OffersBasic(const std::vector<std::string>& schemes) {
  for (const std::string& s : schemes) {
    if (EqualsIgnoreAsciiCase(FromUtf8(s), u"Basic")) return true;
  }
  return false;
}

// The first bytes were a MySQL packet header with a greeting's protocol
// version (10, or 9 of the oldest servers): a server we cannot use, not a
// stranger on the port.
bool LooksLikeMySql(const std::string& start) {
  // A MySQL packet starts with a three-byte length and a one-byte sequence number, which is zero
  // for the greeting, and then the protocol version byte. A start like 4a 00 00 00 0a passes.
  // Fewer than five bytes fail the test, so a short read is reported as not_mysql.
  return start.size() >= 5 && start[3] == '\0' && (start[4] == '\x0a' || start[4] == '\x09');
}

// Handles failures at the proxy_reply stage only. A parsed status line goes through the status
// code; an answer that was not HTTP becomes proxy_not_http; any other cause, such as a timeout or
// a close before a reply, becomes proxy_no_reply.
DiagnosisCode ProxyReplyCode(const db::ConnectFailure& f, const DiagnosisContext& c) {
  switch (f.cause) {
    case Cause::proxy_status: {
      const int status = StatusCode(f.proxyStatusLine);
      // A 401 to CONNECT can only come from the proxy itself (tinyproxy
      // answers wrong Basic credentials with it): the same as 407.
      if (status == 407 || status == 401) {
        // Only a non-empty scheme list with no Basic in it is unsupported: ["NTLM", "Negotiate"]
        // gives proxy_auth_unsupported, while ["Negotiate", "basic"] or no list at all falls
        // through to the credentials test.
        if (!f.proxyAuthSchemes.empty() && !OffersBasic(f.proxyAuthSchemes)) return D::proxy_auth_unsupported;
        // With credentials given, the proxy has seen them and refused them; without them, it is
        // asking for some.
        return c.proxyCredentials ? D::proxy_auth_rejected : D::proxy_auth_required;
      }
      // Both of these refuse the CONNECT request itself, and the rows for this code speak of the
      // port the proxy will not open.
      if (status == 403 || status == 405) return D::proxy_denies_port;
      // In answer to CONNECT these say the proxy could not reach the server.
      if (status == 500 || status == 502 || status == 503 || status == 504) return D::proxy_upstream_failed;
      // This also takes a status of 0, which StatusCode returns for a line it cannot parse, and
      // any status not named above.
      return D::proxy_other_status;
    }
    case Cause::proxy_bad_reply:
      return D::proxy_not_http;
    default:
      return D::proxy_no_reply;
  }
}

}  // namespace

// Reads the three digits after the first space. For "HTTP/1.1 407 Proxy Authentication Required"
// the space is at 8 and the digits at 9 to 11 give 407. "HTTP/1.1 200" with no reason phrase is
// accepted; "HTTP/1.1 4071" and "HTTP/1.1 40x" give 0. The result is 0 on every malformed line and
// is never negative.
int StatusCode(std::string_view statusLine) {
  // status-line = HTTP-version SP status-code SP [ reason-phrase ] (RFC 9112 section 4)
  const auto space = statusLine.find(' ');
  // Makes sure three characters follow the space before the loop reads them; a line with no space
  // gives 0 here.
  if (space == std::string_view::npos || statusLine.size() < space + 4) return 0;
  int code = 0;
  for (std::size_t i = space + 1; i < space + 4; ++i) {
    if (statusLine[i] < '0' || statusLine[i] > '9') return 0;
    code = code * 10 + (statusLine[i] - '0');
  }
  // After the digits there must be a space or the end of the line, so a longer number is not cut
  // down to its first three digits.
  if (statusLine.size() > space + 4 && statusLine[space + 4] != ' ') return 0;
  return code;
}

// A code with no row in kCodeNames gets the name "client_error".
std::string_view CodeName(DiagnosisCode code) { return Lookup(kCodeNames, code, std::string_view("client_error")); }

// The name lookup and the TCP connect wait under the connect limit; every later step, from the
// proxy reply to the idle hold, waits under the read limit. A failure at the greeting therefore
// reports readLimitSeconds as {limit}.
long long LimitSeconds(const db::ConnectFailure& failure, const DiagnosisContext& context) {
  const bool connecting = failure.stage == Stage::name_lookup || failure.stage == Stage::tcp_connect;
  return connecting ? context.connectLimitSeconds : context.readLimitSeconds;
}

// The order of the tests matters: the outcome comes first, then a missing failure record, then the
// deadline, which overrides any stage, and only then the failing stage and its cause. Each stage's
// inner switch maps the causes it knows and sends the rest to a default.
DiagnosisCode Classify(const AttemptResult& attempt, const DiagnosisContext& c) {
  if (attempt.outcome == Outcome::success) return D::ok;
  if (attempt.outcome == Outcome::settings_rejected) return D::settings_rejected;
  // A failed attempt that carries no failure record cannot be explained, so it is reported as the
  // check's own error.
  if (!attempt.failure) return D::client_error;
  const db::ConnectFailure& f = *attempt.failure;
  // Whatever step it ended, the attempt as a whole was too slow.
  if (f.cause == Cause::deadline) return D::deadline;
  switch (f.stage) {
    case Stage::settings:
    case Stage::quit:
      return D::client_error;
    case Stage::name_lookup:
      // Through a proxy, the lookup and the connect concern the proxy's address, so every cause
      // here is proxy_unreachable; that code's rows then tell the causes apart by stage and cause.
      if (c.viaProxy) return D::proxy_unreachable;
      // Only a definite "no such name" answer becomes name_not_found; any other lookup failure,
      // such as a DNS server that does not answer, becomes name_lookup_failed.
      return f.cause == Cause::name_not_found ? D::name_not_found : D::name_lookup_failed;
    case Stage::tcp_connect:
      if (c.viaProxy) return D::proxy_unreachable;
      // A reset means something answered; a timeout means nothing did; anything else, such as no
      // route, falls to network_error.
      if (f.cause == Cause::refused) return D::refused;
      if (f.cause == Cause::timed_out) return D::no_answer;
      return D::network_error;
    case Stage::proxy_request:
      // Refused before any I/O: the request cannot carry the server's name.
      if (!Has(attempt, Stage::tcp_connect)) return D::client_error;
      // The connection to the proxy was up, so a failure to send the request means the proxy side
      // broke it.
      return D::proxy_unreachable;
    case Stage::proxy_reply:
      return ProxyReplyCode(f, c);
    case Stage::greeting:
      switch (f.cause) {
        case Cause::server_error:
          return D::server_refused_connection;
        case Cause::protocol_violation:
          // A greeting that breaks the protocol but starts with a MySQL header comes from a MySQL
          // server this program cannot handle; any other start means something else answers on the
          // port.
          return LooksLikeMySql(f.receivedStart) ? D::protocol_error : D::not_mysql;
        case Cause::timed_out:
          return D::no_greeting;
        case Cause::closed:
        case Cause::network_error:
          // A close and a network error are one diagnosis before the greeting; its {why} tells
          // which one it was.
          return D::closed_before_greeting;
        case Cause::unsupported_auth:
          return D::unsupported_auth;
        default:
          return D::protocol_error;
      }
    case Stage::tls_handshake:
      switch (f.cause) {
        case Cause::tls_not_offered:
          return D::tls_not_offered;
        case Cause::certificate_rejected:
          // An untrusted issuer points to a device that presents its own certificate in the
          // server's place. Any other verdict, or no TLS information at all, means the server's
          // own certificate was refused.
          if (f.tls && f.tls->verdict == db::tls::Verdict::untrusted_issuer) return D::tls_intercepted;
          return D::tls_certificate_rejected;
        case Cause::timed_out:
        case Cause::closed:
        case Cause::network_error:
          // The greeting came in the clear, then the encrypted stream broke
          // with no word of TLS: something on the way stops TLS there.
          return Has(attempt, Stage::greeting) ? D::tls_blocked : D::closed_before_greeting;
        case Cause::tls_failed:
          return D::tls_handshake_failed;
        case Cause::protocol_violation:
          // The server answered TLS in a way that broke the MySQL protocol.
          return D::protocol_error;
        default:
          // Causes not listed here, at this stage, are the check's own failure.
          return D::client_error;
      }
    case Stage::login:
      switch (f.cause) {
        case Cause::server_error:
          // Only three server codes change the code; every other one, 1044 and 1045 included,
          // becomes login_refused, and that code's rows tell them apart with ServerError guards.
          if (f.serverErrorCode == kSecureTransportRequired) return D::tls_required;
          if (f.serverErrorCode == kBadDb) return D::unknown_database;
          if (f.serverErrorCode == kNotSupportedAuth) return D::unsupported_auth;
          return D::login_refused;
        case Cause::unsupported_auth:
          return D::unsupported_auth;
        case Cause::timed_out:
        case Cause::closed:
        case Cause::network_error:
          // The server had already greeted, so a break now is reported as an interrupted login and
          // not as a failed connection.
          return D::login_interrupted;
        case Cause::crypto_error:
          // A failure of the local cryptography while building the login is on this side and says
          // nothing about the network.
          return D::client_error;
        default:
          return D::protocol_error;
      }
    case Stage::transfer:
      switch (f.cause) {
        case Cause::timed_out:
          // A stall and a cut get different rules: a stall points to a path-MTU black hole or an
          // inspecting filter, a cut to a byte budget.
          return D::transfer_stalled;
        case Cause::closed:
        case Cause::network_error:
          return D::transfer_cut;
        case Cause::server_error:
          // The server answered the transfer's query with an error, so the network carried the
          // session.
          return D::transfer_refused;
        default:
          return D::protocol_error;
      }
    case Stage::hold:
      switch (f.cause) {
        // A ping left unanswered is a session dropped silently on the way
        // (a NAT entry gone); an ERR is the server ending it.
        case Cause::timed_out:
        case Cause::closed:
        case Cause::network_error:
        case Cause::server_error:
          // All four are reported as the idle session being cut; the idle_cut rows tell a silent
          // drop (a timeout) from a close by the way the failure ended.
          return D::idle_cut;
        default:
          return D::protocol_error;
      }
  }
  // Reached only for a Stage value that none of the cases above lists.
  return D::client_error;
}

namespace {

// How the first bytes of a non-MySQL answer look, in words.
Text DescribeStart(const std::string& start, Language l) {
  // A protocol violation with no bytes kept at all.
  if (start.empty()) return Text(Pick(l, {u"a malformed greeting", u"hibás üdvözlés"}));
  std::string printable;
  bool text = true;
  for (char ch : start) {
    const auto b = static_cast<unsigned char>(ch);
    // Stops at the first line end, so only the first line is ever quoted.
    if (b == '\r' || b == '\n') break;
    // The first control or non-ASCII byte marks the start as binary; the printable prefix before
    // it is kept for the HTTP and SSH quotes but is not shown on its own.
    if (b < 0x20 || b >= 0x7F) {
      text = false;
      break;
    }
    printable += ch;
  }
  const Text quoted = u"\"" + FromUtf8(printable) + u"\"";
  // rfind with position 0 can only match at the start, so this is a prefix test.
  if (start.rfind("HTTP/", 0) == 0) {
    return Text(Pick(l, {u"it answered like an HTTP server: ", u"HTTP-szerverként válaszolt: "})) + quoted;
  }
  if (start.rfind("SSH-", 0) == 0) {
    return Text(Pick(l, {u"it sent an SSH banner: ", u"SSH-azonosítót küldött: "})) + quoted;
  }
  const auto b0 = static_cast<unsigned char>(start[0]);
  // A TLS record starts with a content type from 0x14 to 0x17 and the major version byte 3, as in
  // 16 03 01 for a handshake. It gets no quote, because its bytes are not text.
  if (start.size() >= 2 && b0 >= 0x14 && b0 <= 0x17 && start[1] == '\x03') {
    return Text(Pick(l, {u"it sent a TLS record", u"TLS-rekordot küldött"}));
  }
  // Quotes only a start whose first line is all printable and not empty; a start that opens with
  // "\r\n" leaves printable empty and goes to the hex dump.
  if (text && !printable.empty()) return Text(Pick(l, {u"it began with ", u"így kezdődött: "})) + quoted;
  static constexpr char kHex[] = "0123456789abcdef";
  Text bytes;
  // At most eight bytes, lowercase and separated by spaces: the bytes 00 ff 1a give "00 ff 1a".
  for (std::size_t i = 0; i < start.size() && i < 8; ++i) {
    const auto b = static_cast<unsigned char>(start[i]);
    if (!bytes.empty()) bytes += u' ';
    bytes += static_cast<char16_t>(kHex[b >> 4]);
    bytes += static_cast<char16_t>(kHex[b & 15]);
  }
  return Text(Pick(l, {u"it began with the bytes ", u"ezekkel a bájtokkal kezdődött: "})) + bytes;
}

// "16777216 bytes", "16 777 216 bájt".
Text BytesWords(std::uint64_t n, Language l) {
  return T(static_cast<long long>(n)) + Text(Pick(l, {n == 1 ? u" byte" : u" bytes", u" bájt"}));
}

// A size as --transfer takes it, with its bytes: "16M (16777216 bytes)".
Text SizeWords(std::uint64_t n, Language l) {
  // Whole MiB are tested first, so 1048576 gives "1 MiB (1048576 bytes)" and not 1024 KiB. 2048
  // gives "2 KiB (2048 bytes)"; 1536 is neither and gives "1536 bytes"; 0 gives "0 bytes", since
  // the n != 0 tests keep zero from being shown as 0 MiB.
  const Text bytes = BytesWords(n, l);
  if (n != 0 && n % (1024 * 1024) == 0) return T(static_cast<long long>(n / (1024 * 1024))) + u" MiB (" + bytes + u")";
  if (n != 0 && n % 1024 == 0) return T(static_cast<long long>(n / 1024)) + u" KiB (" + bytes + u")";
  return bytes;
}

// What a successful attempt did with the session beyond the login, to go
// after "logged in".
Text Proved(const AttemptResult& a, Language l) {
  Text out;
  // Appears only when the transfer step succeeded, with its byte count and its rate as a whole
  // number of bytes per second.
  if (const auto* t = Step(a, Stage::transfer)) {
    out += Fill(Pick(l, {u", pulled {bytes} of result through the session ({rate} B/s)",
                         u", {bytes} eredményt töltött le a munkameneten át ({rate} B/s)"}),
                {{u"bytes", BytesWords(t->bytes, l)}, {u"rate", T(static_cast<long long>(Throughput(*t)))}});
  }
  // Appears only when the hold step succeeded, which means the session lasted the idle time and
  // the ping after it was answered.
  if (const auto* h = Step(a, Stage::hold)) {
    out += Fill(Pick(l, {u", kept the session {idle} s idle (COM_PING was answered after it)",
                         u", {idle} másodpercig tétlenül tartotta a munkamenetet (utána a COM_PING kérésre "
                         u"válasz jött)"}),
                {{u"idle", FromUtf8(SecondsText(h->idle))}});
  }
  return out;
}

// Why a certificate was not accepted, in words.
std::string VerdictWords(const db::tls::HandshakeInfo& tls, Language l) {
  using V = db::tls::Verdict;
  switch (tls.verdict) {
    case V::trusted:
      // Also covers the default HandshakeInfo that Diagnose uses when the failure carries no TLS
      // information.
      return In(l, {"trusted", "megbízható"});
    case V::untrusted_issuer:
      return In(l, {"not issued by the expected CA", "nem a várt hitelesítő állította ki"});
    case V::expired:
      return Fill(Pick(l, {"it expired on {date}", "{date} óta lejárt"}), {{"date", OneLine(tls.certificate.notAfter)}});
    case V::not_yet_valid:
      return Fill(Pick(l, {"it is not valid before {date}", "{date} előtt nem érvényes"}),
                  {{"date", OneLine(tls.certificate.notBefore)}});
    case V::name_mismatch:
      return In(l, {"it is issued for another name", "más névre szól"});
    case V::other:
      break;
  }
  return In(l, {"refused (", "elutasítva ("}) + OneLine(tls.verdictText) + ")";
}

// What a row's guard may look at.
struct Facts {
  const AttemptResult& attempt;
  const DiagnosisContext& context;
  // Never absent: when the attempt has no failure, the callers pass a default-constructed
  // ConnectFailure here.
  const db::ConnectFailure& failure;
};

// When a row applies, beyond its code.
using Guard = bool (*)(const Facts&);
// A row with this guard applies whenever its code was chosen.
constexpr Guard kOtherwise = nullptr;

// These read only the context, not the failure, so they also fit codes such as ok that have no
// failure record.
bool ViaProxy(const Facts& f) { return f.context.viaProxy; }
bool OverTls(const Facts& f) { return f.context.tls; }
bool OverTlsViaProxy(const Facts& f) { return f.context.tls && f.context.viaProxy; }
// The attempt was an entry of the system's answer (--system-proxy).
bool SystemEntry(const Facts& f) { return !f.context.systemEntry.empty(); }
// Must come before the plain SystemEntry row among the ok rows; otherwise a proxy entry would get
// the direct wording.
bool SystemProxyEntry(const Facts& f) { return SystemEntry(f) && ViaProxy(f); }
// The stage is a template argument so that each instantiation is a separate function whose address
// the table can hold.
template <Stage stage>
bool FailedAt(const Facts& f) {
  return f.failure.stage == stage;
}
template <Cause cause>
bool FailedWith(const Facts& f) {
  return f.failure.cause == cause;
}
// Needs the stage and the cause together, because the proxy_unreachable rows cover two stages with
// the same causes.
template <Stage stage, Cause cause>
bool Failed(const Facts& f) {
  return f.failure.stage == stage && f.failure.cause == cause;
}
// Compares the failure's server error code only, so it is used just in rows whose code already
// implies a server error.
template <std::uint16_t code>
bool ServerError(const Facts& f) {
  return f.failure.serverErrorCode == code;
}
// Lets the first idle_cut row claim a silent drop through a proxy before the plain timeout row,
// which would match it too.
bool ViaProxyTimedOut(const Facts& f) { return ViaProxy(f) && f.failure.cause == Cause::timed_out; }
// A port of 0 makes any connect fail, so this row sits ahead of the refused and timed-out rows and
// is chosen whatever cause the connect gave.
bool NoProxyPort(const Facts& f) { return f.failure.stage == Stage::tcp_connect && f.context.proxyPort == 0; }

// One diagnosis: what happened and the rule to ask for, in both languages.
// The places ({host}, {proxy}, {why} ...) are filled by Diagnose.
struct Rule {
  DiagnosisCode code;
  // kOtherwise, or a test on the Facts; the rows of one code are tried in table order.
  Guard guard;
  Words summary;
  Words rule;
};

// Rules shared by several diagnoses.
constexpr Words kOpenDirect = {u"Allow outbound TCP from this computer to {target}.",
                               u"Engedélyezni kell a kimenő TCP-kapcsolatot erről a gépről: {target}."};
// Used for failures after the connect when there is no proxy, where something between this
// computer and the server could be answering or cutting.
constexpr Words kReachServerItself = {
    u"Outbound TCP from this computer to {target} must reach the MySQL server itself, with no content filter, "
    u"protocol inspection or port redirection in between.",
    u"A kimenő TCP-kapcsolatnak erről a gépről ({target}) magát a MySQL szervert kell elérnie, tartalomszűrő, "
    u"protokollvizsgálat vagy porttovábbítás nélkül."};
// Used for the proxy variants of failures after the tunnel opened; it takes {proxy}, {host},
// {port} and {target}.
constexpr Words kTunnelUnchanged = {
    u"The proxy {proxy} must pass the CONNECT tunnel to {host}:{port} unchanged: no TLS or content inspection "
    u"on this port, and the proxy must reach {target}.",
    u"A(z) {proxy} proxynak változatlanul kell átengednie a CONNECT alagutat ide: {host}:{port} (ezen a porton ne "
    u"legyen TLS- vagy tartalomvizsgálat), és a proxynak el kell érnie ezt: {target}."};
// Shared by the proxy_unreachable rows for a refused connect, a timed-out connect and any other
// connect failure.
constexpr Words kReachProxy = {
    u"Check the proxy's address and port, and allow outbound TCP from this computer to the proxy {proxy}.",
    u"Ellenőrizze a proxy címét és portját, és engedélyezze a kimenő TCP-kapcsolatot erről a gépről a(z) "
    u"{proxy} proxyhoz."};
// Used where the network worked and only the server side can fix the fault, such as an unexpected
// server error code.
constexpr Words kContactMaker = {
    u"Nothing to change on the network. Contact the maker (RAVEDEVURA), quoting this report.",
    u"A hálózaton nincs teendő. Vegye fel a kapcsolatot a gyártóval (RAVEDEVURA), és küldje el ezt a jelentést."};

// The first row of the code whose guard holds is the diagnosis; the last row
// of each code has no guard.
constexpr Rule kRules[] = {
    // The system's answer worked: what the window needs, in its own words.
    {D::ok,
     SystemProxyEntry,
     {u"The way is open through {entry}, the system's proxy for the server: the check reached the server through "
      u"the proxy {proxy}, logged in{proved} and closed the session.",
      u"Az út nyitva van ezen: {entry}, a rendszer proxyja a szerverhez: az ellenőrzés a(z) {proxy} proxyn "
      u"keresztül elérte a szervert, bejelentkezett{proved}, majd lezárta a kapcsolatot."},
     {u"In the window: start it with /proxy, type {proxyHost} into \"Proxy host:\" and {proxyPort} into \"Proxy "
      u"port:\"{credentials}. Keep the proxy allowing CONNECT to {host}:{port}.",
      u"Az ablakban: indítsa a /proxy kapcsolóval, a \"Proxy host:\" mezőbe írja: {proxyHost}, a \"Proxy port:\" "
      u"mezőbe: {proxyPort}{credentials}. A proxy továbbra is engedje a CONNECT kérést ide: {host}:{port}."}},
    {D::ok,
     SystemEntry,
     {u"The way is open directly ({entry} in the system's answer): the check reached the server, logged "
      u"in{proved} and closed the session.",
      u"Az út közvetlenül nyitva van (a rendszer válaszában: {entry}): az ellenőrzés elérte a szervert, "
      u"bejelentkezett{proved}, majd lezárta a kapcsolatot."},
     {u"Start the window without /proxy: it needs no proxy. Keep outbound TCP from this computer to {target} "
      u"allowed.",
      u"Az ablakot /proxy nélkül indítsa: nem kell neki proxy. Maradjon engedélyezve a kimenő TCP-kapcsolat erről "
      u"a gépről: {target}."}},
    {D::ok,
     OverTlsViaProxy,
     {u"The way is open over TLS: the check reached the server through the proxy {proxy}, verified its "
      u"certificate, logged in inside TLS{proved} and closed the session.",
      u"Az út TLS-sel is nyitva van: az ellenőrzés a(z) {proxy} proxyn keresztül elérte a szervert, ellenőrizte "
      u"a tanúsítványát, TLS-en belül bejelentkezett{proved}, majd lezárta a kapcsolatot."},
     {u"Nothing to change. Keep the proxy {proxy} allowing CONNECT to {host}:{port}, with TLS through the tunnel "
      u"unchanged (no inspection).",
      u"Nincs teendő. A(z) {proxy} proxy továbbra is engedje a CONNECT kérést ide: {host}:{port}, és a TLS-t "
      u"változatlanul engedje át az alagúton (vizsgálat nélkül)."}},
    {D::ok,
     OverTls,
     {u"The way is open over TLS: the check reached the server directly, verified its certificate, logged in "
      u"inside TLS{proved} and closed the session.",
      u"Az út TLS-sel is nyitva van: az ellenőrzés közvetlenül elérte a szervert, ellenőrizte a tanúsítványát, "
      u"TLS-en belül bejelentkezett{proved}, majd lezárta a kapcsolatot."},
     {u"Nothing to change. Keep outbound TCP from this computer to {target} allowed, with TLS on it passed "
      u"unchanged (no inspection).",
      u"Nincs teendő. Maradjon engedélyezve a kimenő TCP-kapcsolat erről a gépről: {target}, és a TLS-t rajta "
      u"semmi ne vizsgálja vagy módosítsa."}},
    {D::ok,
     ViaProxy,
     {u"The way is open: the check reached the server through the proxy {proxy}, logged in{proved} and closed "
      u"the session.",
      u"Az út nyitva van: az ellenőrzés a(z) {proxy} proxyn keresztül elérte a szervert, bejelentkezett{proved}, "
      u"majd lezárta a kapcsolatot."},
     {u"Nothing to change. Keep the proxy {proxy} allowing CONNECT to {host}:{port}.",
      u"Nincs teendő. A(z) {proxy} proxy továbbra is engedje a CONNECT kérést ide: {host}:{port}."}},
    {D::ok,
     kOtherwise,
     {u"The way is open: the check reached the server directly, logged in{proved} and closed the session.",
      u"Az út nyitva van: az ellenőrzés közvetlenül elérte a szervert, bejelentkezett{proved}, majd lezárta a "
      u"kapcsolatot."},
     {u"Nothing to change. Keep outbound TCP from this computer to {target} allowed.",
      u"Nincs teendő. Maradjon engedélyezve a kimenő TCP-kapcsolat erről a gépről: {target}."}},
    {D::settings_rejected,
     kOtherwise,
     {u"The proxy settings cannot be used: the connection rejected them before connecting (the window shows "
      u"the same message in an error box).",
      u"A proxybeállítások nem használhatók: a kapcsolat már a kapcsolódás előtt elutasította őket (az ablak "
      u"ugyanezt az üzenetet mutatja hibaablakban)."},
     {u"Correct the proxy settings: the port must be a whole number, and no value may contain \";\".",
      u"Javítsa a proxybeállításokat: a port egész szám legyen, és egyik érték se tartalmazzon \";\" "
      u"karaktert."}},
    {D::name_not_found,
     kOtherwise,
     {u"The name {host} cannot be resolved on this computer: the name service says it does not exist.",
      u"A(z) {host} név ezen a gépen nem oldható fel: a névszolgáltatás szerint nem létezik."},
     {u"The DNS server of this computer must resolve {host} (to {ip}); check the DNS settings and any DNS "
      u"filtering.",
      u"A gép DNS-kiszolgálójának fel kell oldania a(z) {host} nevet ({ip}); ellenőrizze a DNS-beállításokat és "
      u"az esetleges DNS-szűrést."}},
    {D::name_lookup_failed,
     kOtherwise,
     {u"Looking up the name {host} failed: {why}.", u"A(z) {host} név feloldása nem sikerült: {why}."},
     {u"This computer needs a working DNS server that resolves {host} (to {ip}).",
      u"A gépnek működő DNS-kiszolgáló kell, amely feloldja a(z) {host} nevet ({ip})."}},
    {D::refused,
     kOtherwise,
     {u"{peer} refused the connection: something on the way answered with a reset, so either nothing listens "
      u"on that port, or a firewall rejects the connection.",
      u"A(z) {peer} elutasította a kapcsolatot: az úton valami bontással (RST) válaszolt, tehát vagy nem figyel "
      u"semmi ezen a porton, vagy egy tűzfal utasítja el a kapcsolatot."},
     {u"Allow outbound TCP from this computer to {target}. If the firewall already allows it, tell the maker "
      u"that {ip}:{port} refuses connections.",
      u"Engedélyezni kell a kimenő TCP-kapcsolatot erről a gépről: {target}. Ha a tűzfal ezt már engedi, jelezze "
      u"a gyártónak, hogy a(z) {ip}:{port} elutasítja a kapcsolatot."}},
    {D::no_answer,
     kOtherwise,
     {u"No answer from {peer} within {limit} s: the connection request was dropped without any reply, which is "
      u"what a firewall does when it silently discards traffic.",
      u"A(z) {peer} {limit} másodpercen belül nem válaszolt: a kapcsolódási kérés válasz nélkül elveszett, ahogy "
      u"az egy csomagokat csendben eldobó tűzfalnál történik."},
     kOpenDirect},
    {D::network_error,
     kOtherwise,
     {u"The connection to {peer} failed: {why}. Often there is no route to the server (no Internet "
      u"connection, no default gateway), or a firewall rejects it with an ICMP message.",
      u"A kapcsolódás ide nem sikerült: {peer}, {why}. Gyakran nincs útvonal a szerver felé (nincs "
      u"internetkapcsolat vagy alapértelmezett átjáró), vagy egy tűzfal ICMP-üzenettel utasítja el."},
     {u"Check this computer's network connection, and allow outbound TCP from this computer to {target}.",
      u"Ellenőrizze a gép hálózati kapcsolatát, és engedélyezze a kimenő TCP-kapcsolatot erről a gépről: "
      u"{target}."}},
    {D::proxy_unreachable,
     Failed<Stage::name_lookup, Cause::name_not_found>,
     {u"The proxy's name {proxyHost} cannot be resolved on this computer.",
      u"A proxy neve ({proxyHost}) ezen a gépen nem oldható fel."},
     {u"Check the proxy's name, or give its IP address.", u"Ellenőrizze a proxy nevét, vagy adja meg az IP-címét."}},
    {D::proxy_unreachable,
     FailedAt<Stage::name_lookup>,
     {u"Looking up the proxy's name {proxyHost} failed: {why}.",
      u"A proxy nevének ({proxyHost}) feloldása nem sikerült: {why}."},
     {u"This computer needs a working DNS server that resolves {proxyHost}, or give the proxy's IP address.",
      u"A gépnek működő DNS-kiszolgáló kell, amely feloldja a(z) {proxyHost} nevet, vagy adja meg a proxy "
      u"IP-címét."}},
    {D::proxy_unreachable,
     NoProxyPort,
     {u"No proxy port was given: port 0 cannot be connected to.",
      u"Nincs megadva a proxy portja: a 0-s portra nem lehet kapcsolódni."},
     {u"Give the proxy's port (--proxy-port).", u"Adja meg a proxy portját (--proxy-port)."}},
    {D::proxy_unreachable,
     Failed<Stage::tcp_connect, Cause::refused>,
     {u"The proxy {proxy} refused the connection: nothing listens on that port (is the proxy port right?), "
      u"or a firewall rejects it.",
      u"A(z) {proxy} proxy elutasította a kapcsolatot: ezen a porton nem figyel semmi (jó a proxy portja?), "
      u"vagy egy tűzfal utasítja el."},
     kReachProxy},
    {D::proxy_unreachable,
     Failed<Stage::tcp_connect, Cause::timed_out>,
     {u"No answer from the proxy {proxy} within {limit} s: the request was dropped (a firewall), or the "
      u"address is wrong.",
      u"A(z) {proxy} proxy {limit} másodpercen belül nem válaszolt: a kérést egy tűzfal eldobta, vagy a cím "
      u"hibás."},
     kReachProxy},
    {D::proxy_unreachable,
     kOtherwise,
     {u"The connection to the proxy {proxy} failed: {why}.",
      u"A kapcsolódás a(z) {proxy} proxyhoz nem sikerült: {why}."},
     kReachProxy},
    {D::proxy_no_reply,
     FailedWith<Cause::timed_out>,
     {u"The proxy {proxy} took the CONNECT request but gave no answer within {limit} s: it is probably still "
      u"trying to reach {host}:{port} itself (a firewall beyond the proxy drops the traffic), or it is not an "
      u"HTTP proxy.",
      u"A(z) {proxy} proxy fogadta a CONNECT kérést, de {limit} másodpercen belül nem válaszolt: valószínűleg "
      u"maga sem éri el ezt: {host}:{port} (a proxy mögötti tűzfal eldobja a forgalmat), vagy nem HTTP proxy."},
     {u"Check that {proxy} is an HTTP proxy; the proxy must be able to reach {target} (outbound TCP from the "
      u"proxy).",
      u"Ellenőrizze, hogy a(z) {proxy} HTTP proxy-e; a proxynak el kell érnie ezt: {target} (kimenő "
      u"TCP-kapcsolat a proxyról)."}},
    {D::proxy_no_reply,
     kOtherwise,
     {u"The proxy {proxy} ended the connection without answering the CONNECT request ({why}): it is probably "
      u"not an HTTP proxy (a SOCKS proxy, or another service on that port), or it turns this computer away.",
      u"A(z) {proxy} proxy válasz nélkül bontotta a kapcsolatot a CONNECT kérésre ({why}): valószínűleg nem "
      u"HTTP proxy (hanem SOCKS proxy vagy más szolgáltatás azon a porton), vagy elutasítja ezt a gépet."},
     {u"Check that {proxy} is an HTTP proxy and lets this computer use it; the proxy must be able to reach "
      u"{target}.",
      u"Ellenőrizze, hogy a(z) {proxy} HTTP proxy-e, és hogy ez a gép használhatja-e; a proxynak el kell "
      u"érnie ezt: {target}."}},
    {D::proxy_not_http,
     kOtherwise,
     {u"The answer from {proxy} is not an HTTP reply (\"{status}\"): there is no HTTP proxy on that port.",
      u"A(z) {proxy} válasza nem HTTP-válasz (\"{status}\"): azon a porton nem HTTP proxy figyel."},
     {u"Give the address and port of the HTTP proxy.", u"Adja meg a HTTP proxy címét és portját."}},
    {D::proxy_denies_port,
     kOtherwise,
     {u"The proxy {proxy} does not allow CONNECT to port {port} (\"{status}\"). Most proxies allow CONNECT only "
      u"to port 443 (HTTPS) unless told otherwise.",
      u"A(z) {proxy} proxy nem engedi a CONNECT kérést a(z) {port} portra (\"{status}\"). A legtöbb proxy "
      u"alapbeállításban csak a 443-as (HTTPS) portra enged CONNECT kérést."},
     {u"Ask the proxy's administrator to allow CONNECT to {host}:{port} ({ip}). In Squid: add the port to the "
      u"SSL_ports list that \"http_access deny CONNECT !SSL_ports\" checks (acl SSL_ports port {port}); in "
      u"tinyproxy: add \"ConnectPort {port}\".",
      u"Kérje meg a proxy rendszergazdáját, hogy engedélyezze a CONNECT kérést ide: {host}:{port} ({ip}). Squid "
      u"esetén: vegye fel a portot az SSL_ports listára, amelyet a \"http_access deny CONNECT !SSL_ports\" "
      u"szabály vizsgál (acl SSL_ports port {port}); tinyproxy esetén: \"ConnectPort {port}\"."}},
    {D::proxy_auth_required,
     kOtherwise,
     {u"The proxy {proxy} requires a user name and password (\"{status}\"), and none was given.",
      u"A(z) {proxy} proxy felhasználónevet és jelszót kér (\"{status}\"), de nem volt megadva."},
     {u"Run the check with the proxy's user name (--proxy-user; the password is asked for), or ask the proxy's "
      u"administrator to let this computer CONNECT to {host}:{port} without authentication.",
      u"Futtassa az ellenőrzést a proxy felhasználónevével (--proxy-user; a jelszót a program bekéri), vagy kérje "
      u"meg a proxy rendszergazdáját, hogy ez a gép hitelesítés nélkül kapcsolódhasson ide: {host}:{port}."}},
    {D::proxy_auth_rejected,
     kOtherwise,
     {u"The proxy {proxy} rejected the given user name and password (\"{status}\").",
      u"A(z) {proxy} proxy nem fogadta el a megadott felhasználónevet és jelszót (\"{status}\")."},
     {u"Check the proxy's user name and password; the proxy must accept them with Basic authentication.",
      u"Ellenőrizze a proxy felhasználónevét és jelszavát; a proxynak Basic hitelesítéssel kell elfogadnia "
      u"őket."}},
    {D::proxy_auth_unsupported,
     kOtherwise,
     {u"The proxy {proxy} asks for {schemes} authentication (\"{status}\"). This program speaks only Basic "
      u"authentication: NTLM and Negotiate (Kerberos) are not supported.",
      u"A(z) {proxy} proxy {schemes} hitelesítést kér (\"{status}\"). Ez a program csak Basic hitelesítést "
      u"ismer: az NTLM és a Negotiate (Kerberos) nem támogatott."},
     {u"Ask the proxy's administrator to enable Basic authentication for this computer, or to let it CONNECT to "
      u"{host}:{port} without authentication (an exception for this computer's address).",
      u"Kérje meg a proxy rendszergazdáját, hogy engedélyezze ennek a gépnek a Basic hitelesítést, vagy hogy "
      u"hitelesítés nélkül kapcsolódhasson ide: {host}:{port} (kivétel a gép címére)."}},
    {D::proxy_upstream_failed,
     kOtherwise,
     {u"The proxy {proxy} could not open the connection to {host}:{port} (\"{status}\"): the proxy itself cannot "
      u"reach the server, or cannot resolve its name.",
      u"A(z) {proxy} proxy nem tudta megnyitni a kapcsolatot ide: {host}:{port} (\"{status}\"): maga a proxy nem "
      u"éri el a szervert, vagy nem tudja feloldani a nevét."},
     {u"Allow outbound TCP from the proxy to {target}, and name resolution of {host} on the proxy.",
      u"Engedélyezni kell a kimenő TCP-kapcsolatot a proxyról ide: {target}, és a proxyn a(z) {host} név "
      u"feloldását."}},
    {D::proxy_other_status,
     kOtherwise,
     {u"The proxy {proxy} answered the CONNECT request with \"{status}\" instead of 200.",
      u"A(z) {proxy} proxy a CONNECT kérésre ezt válaszolta 200 helyett: \"{status}\"."},
     {u"Ask the proxy's administrator to allow CONNECT to {host}:{port} ({ip}).",
      u"Kérje meg a proxy rendszergazdáját, hogy engedélyezze a CONNECT kérést ide: {host}:{port} ({ip})."}},
    {D::closed_before_greeting,
     ViaProxy,
     {u"The proxy {proxy} opened the tunnel, but the connection was closed before the MySQL server greeted "
      u"({why}): the proxy or a filter behind it cuts traffic that is not HTTPS, or the server's side closed "
      u"it.",
      u"A(z) {proxy} proxy megnyitotta az alagutat, de a kapcsolat a MySQL szerver üdvözlése előtt megszakadt "
      u"({why}): a proxy vagy egy mögötte álló szűrő bontja a nem HTTPS forgalmat, vagy a szerver oldala zárta "
      u"le."},
     kTunnelUnchanged},
    {D::closed_before_greeting,
     kOtherwise,
     {u"The TCP connection to {peer} was made, but it was closed before the MySQL server greeted ({why}): a "
      u"firewall or filter that inspects the traffic cut it, or the service on that port is not a MySQL "
      u"server.",
      u"A TCP-kapcsolat létrejött ide: {peer}, de a MySQL szerver üdvözlése előtt megszakadt ({why}): egy "
      u"forgalmat vizsgáló tűzfal vagy szűrő bontotta, vagy a porton nem MySQL szerver fut."},
     kReachServerItself},
    {D::no_greeting,
     ViaProxy,
     {u"The proxy {proxy} opened the tunnel, but no MySQL greeting came through within {limit} s: the proxy "
      u"or a filter behind it holds the traffic, or what answers at {host}:{port} is not a MySQL server.",
      u"A(z) {proxy} proxy megnyitotta az alagutat, de {limit} másodpercen belül nem érkezett rajta MySQL "
      u"üdvözlés: a proxy vagy egy mögötte álló szűrő visszatartja a forgalmat, vagy ezen a címen nem MySQL "
      u"szerver válaszol: {host}:{port}."},
     kTunnelUnchanged},
    {D::no_greeting,
     kOtherwise,
     {u"Connected to {peer}, but no MySQL greeting arrived within {limit} s: whatever accepted the connection "
      u"is not a MySQL server (an HTTP or TLS service waits silently for the client to speak first), or a "
      u"device on the way holds the connection.",
      u"A kapcsolat létrejött ide: {peer}, de {limit} másodpercen belül nem érkezett MySQL üdvözlés: ami a "
      u"kapcsolatot fogadta, az nem MySQL szerver (egy HTTP- vagy TLS-szolgáltatás csendben vár, hogy az ügyfél "
      u"szólaljon meg először), vagy egy eszköz az úton visszatartja a forgalmat."},
     kReachServerItself},
    {D::not_mysql,
     ViaProxy,
     {u"Through the proxy {proxy} the answer was not a MySQL greeting ({start}): the proxy or a filter behind "
      u"it answers in the server's place, or what answers at {host}:{port} is not a MySQL server.",
      u"A(z) {proxy} proxyn keresztül nem MySQL üdvözlés érkezett ({start}): a proxy vagy egy mögötte álló "
      u"szűrő válaszol a szerver helyett, vagy ezen a címen nem MySQL szerver válaszol: {host}:{port}."},
     kTunnelUnchanged},
    {D::not_mysql,
     kOtherwise,
     {u"{peer} answered, but not with a MySQL greeting ({start}): something other than the MySQL server "
      u"answers there, such as an HTTP server, a TLS endpoint or a content filter in the way.",
      u"A(z) {peer} válaszolt, de nem MySQL üdvözléssel ({start}): nem a MySQL szerver válaszol ott, hanem "
      u"például egy HTTP-szerver, egy TLS-végpont vagy egy közbeiktatott tartalomszűrő."},
     kReachServerItself},
    {D::server_refused_connection,
     ServerError<kTooManyConnections>,
     {u"The network path works, but the server turned the connection away: too many connections (server "
      u"error 1040).",
      u"A hálózati út működik, de a szerver elutasította a kapcsolatot: túl sok a kapcsolat (szerverhiba: "
      u"1040)."},
     {u"Nothing to change on the network; try again later. If it keeps happening, tell the maker (RAVEDEVURA).",
      u"A hálózaton nincs teendő; próbálja újra később. Ha ismétlődik, jelezze a gyártónak (RAVEDEVURA)."}},
    {D::server_refused_connection,
     ServerError<kHostBlocked>,
     {u"The network path works, but the server blocks this site's address after too many interrupted "
      u"connections (server error 1129, host blocked).",
      u"A hálózati út működik, de a szerver letiltotta ennek a telephelynek a címét a sok megszakadt kapcsolat "
      u"miatt (szerverhiba: 1129, host blocked)."},
     {u"Nothing to change on the network. Ask the maker (RAVEDEVURA) to unblock this site's public address on "
      u"the server (FLUSH HOSTS).",
      u"A hálózaton nincs teendő. Kérje meg a gyártót (RAVEDEVURA), hogy oldja fel a telephely nyilvános "
      u"címének tiltását a szerveren (FLUSH HOSTS)."}},
    {D::server_refused_connection,
     ServerError<kHostNotPrivileged>,
     {u"The network path works, but the server does not accept connections from this site's address (server "
      u"error 1130).",
      u"A hálózati út működik, de a szerver nem fogad kapcsolatot ennek a telephelynek a címéről (szerverhiba: "
      u"1130)."},
     {u"Nothing to change on the network. Ask the maker (RAVEDEVURA) to allow this site's public IP address "
      u"on the server.",
      u"A hálózaton nincs teendő. Kérje meg a gyártót (RAVEDEVURA), hogy engedélyezze a telephely nyilvános "
      u"IP-címét a szerveren."}},
    {D::server_refused_connection,
     kOtherwise,
     {u"The network path works, but the server refused the connection: server error {code}{sqlstate} "
      u"\"{message}\".",
      u"A hálózati út működik, de a szerver elutasította a kapcsolatot: szerverhiba: {code}{sqlstate} "
      u"\"{message}\"."},
     kContactMaker},
    {D::login_refused,
     ServerError<kAccessDenied>,
     {u"The network path works: the server greeted ({version}) and checked the account, but refused the login "
      u"(server error 1045, access denied). The check's account is the problem, not the network.",
      u"A hálózati út működik: a szerver üdvözölt ({version}) és ellenőrizte a fiókot, de elutasította a "
      u"bejelentkezést (szerverhiba: 1045, hozzáférés megtagadva). A hiba az ellenőrző fiókban van, nem a "
      u"hálózatban."},
     {u"Nothing to change on the network. Contact the maker (RAVEDEVURA): the server refuses the check's "
      u"built-in account.",
      u"A hálózaton nincs teendő. Vegye fel a kapcsolatot a gyártóval (RAVEDEVURA): a szerver nem fogadja el "
      u"az ellenőrzés beépített fiókját."}},
    {D::login_refused,
     ServerError<kDbAccessDenied>,
     {u"The network path works: the server accepted the account but refused it the database {db} (server "
      u"error 1044).",
      u"A hálózati út működik: a szerver elfogadta a fiókot, de nem engedi hozzáférni a(z) {db} adatbázishoz "
      u"(szerverhiba: 1044)."},
     kContactMaker},
    {D::login_refused,
     kOtherwise,
     {u"The network path works, but the server refused the login: server error {code}{sqlstate} "
      u"\"{message}\".",
      u"A hálózati út működik, de a szerver elutasította a bejelentkezést: szerverhiba: {code}{sqlstate} "
      u"\"{message}\"."},
     kContactMaker},
    {D::unknown_database,
     kOtherwise,
     {u"The network path works and the account was accepted, but the database {db} does not exist on the server "
      u"(server error 1049).",
      u"A hálózati út működik és a fiókot a szerver elfogadta, de a(z) {db} adatbázis nem létezik a szerveren "
      u"(szerverhiba: 1049)."},
     {u"Nothing to change on the network. Contact the maker (RAVEDEVURA): the check's database is missing on "
      u"the server.",
      u"A hálózaton nincs teendő. Vegye fel a kapcsolatot a gyártóval (RAVEDEVURA): az ellenőrzés adatbázisa "
      u"hiányzik a szerverről."}},
    {D::unsupported_auth,
     kOtherwise,
     {u"The network path works, but the server asks for an authentication method this program does not "
      u"speak{plugin}.",
      u"A hálózati út működik, de a szerver olyan hitelesítési módot kér, amelyet ez a program nem "
      u"ismer{plugin}."},
     {u"Nothing to change on the network. Contact the maker (RAVEDEVURA): the check's account must use "
      u"mysql_native_password or caching_sha2_password.",
      u"A hálózaton nincs teendő. Vegye fel a kapcsolatot a gyártóval (RAVEDEVURA): az ellenőrző fióknak "
      u"mysql_native_password vagy caching_sha2_password hitelesítést kell használnia."}},
    {D::login_interrupted,
     ViaProxy,
     {u"The server greeted ({version}), but the connection broke during the login ({why}): a filter that "
      u"inspects MySQL traffic cut it, or the server's side failed.",
      u"A szerver üdvözölt ({version}), de a kapcsolat a bejelentkezés közben megszakadt ({why}): egy MySQL "
      u"forgalmat vizsgáló szűrő bontotta, vagy a szerver oldalán történt hiba."},
     kTunnelUnchanged},
    {D::login_interrupted,
     kOtherwise,
     {u"The server greeted ({version}), but the connection broke during the login ({why}): a filter that "
      u"inspects MySQL traffic cut it, or the server's side failed.",
      u"A szerver üdvözölt ({version}), de a kapcsolat a bejelentkezés közben megszakadt ({why}): egy MySQL "
      u"forgalmat vizsgáló szűrő bontotta, vagy a szerver oldalán történt hiba."},
     kReachServerItself},
    {D::protocol_error,
     kOtherwise,
     {u"The server's answer broke the MySQL protocol: something in the way changes the traffic, or the server "
      u"is not one this program can log in to.",
      u"A szerver válasza nem felel meg a MySQL protokollnak: valami az úton megváltoztatja a forgalmat, vagy a "
      u"szerverre ez a program nem tud bejelentkezni."},
     {u"Make sure nothing rewrites the traffic to {target}; if it keeps happening, contact the maker "
      u"(RAVEDEVURA), quoting this report.",
      u"Győződjön meg róla, hogy semmi nem írja át a forgalmat ide: {target}; ha ismétlődik, vegye fel a "
      u"kapcsolatot a gyártóval (RAVEDEVURA), és küldje el ezt a jelentést."}},
    {D::transfer_stalled,
     ViaProxy,
     {u"The login through the proxy {proxy} worked, but the transfer stalled after {bytes} of {size}: the "
      u"connection stayed open and nothing more came within {limit} s. Small packets get through and a long "
      u"stream does not: the signature of a path-MTU black hole (ICMP \"fragmentation needed\" filtered, so "
      u"full-size packets vanish) or of a proxy or filter that inspects the stream and holds it.",
      u"A bejelentkezés a(z) {proxy} proxyn keresztül sikerült, de az adatátvitel {bytes} után elakadt (a kért "
      u"méret: {size}): a kapcsolat nyitva maradt, de {limit} másodpercen belül semmi több nem jött. A kis csomagok "
      u"átjutnak, a hosszú adatfolyam nem: ez az útvonal-MTU fekete lyuk jele (a szűrt ICMP \"fragmentation "
      u"needed\" miatt a teljes méretű csomagok elvesznek), vagy egy adatfolyamot vizsgáló és visszatartó proxyé "
      u"vagy szűrőé."},
     {u"Let ICMP \"fragmentation needed\" (ICMP type 3, code 4) through to this computer and to the proxy {proxy}, "
      u"or clamp the TCP MSS to the path's MTU on the router; and exempt the tunnel to {host}:{port} from "
      u"inspection on the proxy and every filter on the way.",
      u"Engedje át az ICMP \"fragmentation needed\" üzenetet (ICMP 3-as típus, 4-es kód) ehhez a géphez és a(z) "
      u"{proxy} proxyhoz, vagy korlátozza a TCP MSS értékét az útvonal MTU-jára a routeren; és vegye ki a(z) "
      u"{host}:{port} felé menő alagutat a vizsgálat alól a proxyn és minden szűrőn az úton."}},
    {D::transfer_stalled,
     kOtherwise,
     {u"The login worked, but the transfer stalled after {bytes} of {size}: the connection stayed open and "
      u"nothing more came within {limit} s. Small packets get through and a long stream does not: the "
      u"signature of a path-MTU black hole (ICMP \"fragmentation needed\" filtered, so full-size packets "
      u"vanish) or of a firewall that inspects the stream and holds it.",
      u"A bejelentkezés sikerült, de az adatátvitel {bytes} után elakadt (a kért méret: {size}): a kapcsolat "
      u"nyitva maradt, de {limit} másodpercen belül semmi több nem jött. A kis csomagok átjutnak, a hosszú "
      u"adatfolyam nem: ez az útvonal-MTU fekete lyuk jele (a szűrt ICMP \"fragmentation needed\" miatt a teljes "
      u"méretű csomagok elvesznek), vagy egy adatfolyamot vizsgáló és visszatartó tűzfalé."},
     {u"Let ICMP \"fragmentation needed\" (ICMP type 3, code 4) through to this computer, or clamp the TCP MSS to "
      u"the path's MTU on the router; and exempt {target} from stream inspection on every firewall on the way.",
      u"Engedje át az ICMP \"fragmentation needed\" üzenetet (ICMP 3-as típus, 4-es kód) ehhez a géphez, vagy "
      u"korlátozza a TCP MSS értékét az útvonal MTU-jára a routeren; és vegye ki ezt: {target} az adatfolyam-"
      u"vizsgálat alól minden tűzfalon az úton."}},
    {D::transfer_cut,
     ViaProxy,
     {u"The login through the proxy {proxy} worked, but the connection was {how} in the middle of the transfer, "
      u"after {bytes} of {size}: a byte budget on the proxy or on a firewall behind it ends long tunnels.",
      u"A bejelentkezés a(z) {proxy} proxyn keresztül sikerült, de a kapcsolatot az adatátvitel közben "
      u"{how}, {bytes} után (a kért méret: {size}): a proxy vagy egy mögötte álló tűzfal bájtkorlátja bontja a "
      u"hosszú alagutakat."},
     {u"Lift the byte limit on the proxy {proxy} (and any firewall behind it) for CONNECT tunnels to "
      u"{host}:{port}: an update moves many megabytes through one session.",
      u"Szüntesse meg a bájtkorlátot a(z) {proxy} proxyn (és a mögötte álló tűzfalakon) a(z) {host}:{port} felé "
      u"menő CONNECT alagutakra: egy frissítés sok megabájtot visz át egyetlen munkamenetben."}},
    {D::transfer_cut,
     kOtherwise,
     {u"The login worked, but the connection was {how} in the middle of the transfer, after {bytes} of {size}: "
      u"a byte budget on a firewall or filter on the way ends long connections.",
      u"A bejelentkezés sikerült, de a kapcsolatot az adatátvitel közben {how}, {bytes} után (a kért méret: "
      u"{size}): egy tűzfal vagy szűrő bájtkorlátja bontja a hosszú kapcsolatokat az úton."},
     {u"Lift the byte limit for connections to {target} on every firewall and filter on the way: an update "
      u"moves many megabytes through one session.",
      u"Szüntesse meg a bájtkorlátot az ide menő kapcsolatokra: {target}, minden tűzfalon és szűrőn az úton: egy "
      u"frissítés sok megabájtot visz át egyetlen munkamenetben."}},
    {D::transfer_refused,
     kOtherwise,
     {u"The network path works, but the server refused the transfer's query: server error {code}{sqlstate} "
      u"\"{message}\".",
      u"A hálózati út működik, de a szerver elutasította az adatátvitel lekérdezését: szerverhiba: "
      u"{code}{sqlstate} \"{message}\"."},
     kContactMaker},
    {D::idle_cut,
     ViaProxyTimedOut,
     {u"The login through the proxy {proxy} worked, but after {after} s idle the session carried nothing any "
      u"more: COM_PING got no answer within {limit} s. The proxy, or a NAT or firewall on the way to it or behind "
      u"it, dropped the idle connection without telling either side.",
      u"A bejelentkezés a(z) {proxy} proxyn keresztül sikerült, de {after} másodperc tétlenség után a munkamenet "
      u"már nem vitt át semmit: a COM_PING kérésre {limit} másodpercen belül nem jött válasz. A proxy, vagy egy "
      u"előtte vagy mögötte álló NAT vagy tűzfal szó nélkül eldobta a tétlen kapcsolatot."},
     {u"Raise the idle timeout of CONNECT tunnels to {host}:{port} on the proxy {proxy}, and of connections to the "
      u"proxy on every NAT and firewall on the way, well above {hold} s: an update may wait minutes between two "
      u"commands of one session.",
      u"Emelje meg a(z) {host}:{port} felé menő CONNECT alagutak tétlenségi időkorlátját a(z) {proxy} proxyn, és "
      u"a proxy felé menő kapcsolatokét minden NAT-on és tűzfalon az úton, jóval {hold} másodperc fölé: egy "
      u"frissítés egy munkamenetben percekig is várhat két parancs között."}},
    {D::idle_cut,
     FailedWith<Cause::timed_out>,
     {u"The login worked, but after {after} s idle the session carried nothing any more: COM_PING got no answer "
      u"within {limit} s. A NAT, firewall or proxy on the way dropped the idle connection without telling "
      u"either side.",
      u"A bejelentkezés sikerült, de {after} másodperc tétlenség után a munkamenet már nem vitt át semmit: a "
      u"COM_PING kérésre {limit} másodpercen belül nem jött válasz. Egy NAT, tűzfal vagy proxy az úton szó "
      u"nélkül eldobta a tétlen kapcsolatot."},
     {u"Raise the idle timeout for connections to {target} on every NAT, firewall and proxy on the way well above "
      u"{hold} s: an update may wait minutes between two commands of one session.",
      u"Emelje meg a tétlenségi időkorlátot az ide menő kapcsolatokra: {target}, minden NAT-on, tűzfalon és "
      u"proxyn az úton, jóval {hold} másodperc fölé: egy frissítés egy munkamenetben percekig is várhat két "
      u"parancs között."}},
    {D::idle_cut,
     ViaProxy,
     {u"The login through the proxy {proxy} worked, but the session did not survive {hold} s idle: it was {how} "
      u"after {after} s. The proxy or a firewall behind it ends tunnels that are idle for a while.",
      u"A bejelentkezés a(z) {proxy} proxyn keresztül sikerült, de a munkamenet nem élt túl {hold} másodperc "
      u"tétlenséget: {after} másodperc után {how}. A proxy vagy egy mögötte álló tűzfal bontja a egy ideje tétlen "
      u"alagutakat."},
     {u"Raise the idle timeout of CONNECT tunnels to {host}:{port} on the proxy {proxy} (and any firewall behind "
      u"it) well above {hold} s: an update may wait minutes between two commands of one session.",
      u"Emelje meg a(z) {host}:{port} felé menő CONNECT alagutak tétlenségi időkorlátját a(z) {proxy} proxyn (és "
      u"a mögötte álló tűzfalakon) jóval {hold} másodperc fölé: egy frissítés egy munkamenetben percekig is "
      u"várhat két parancs között."}},
    {D::idle_cut,
     kOtherwise,
     {u"The login worked, but the session did not survive {hold} s idle: it was {how} after {after} s. A NAT, "
      u"firewall or the server's side ends connections that are idle for a while.",
      u"A bejelentkezés sikerült, de a munkamenet nem élt túl {hold} másodperc tétlenséget: {after} másodperc "
      u"után {how}. Egy NAT, egy tűzfal vagy a szerver oldala bontja a egy ideje tétlen kapcsolatokat."},
     {u"Raise the idle timeout for connections to {target} on every NAT and firewall on the way well above "
      u"{hold} s: an update may wait minutes between two commands of one session.",
      u"Emelje meg a tétlenségi időkorlátot az ide menő kapcsolatokra: {target}, minden NAT-on és tűzfalon az "
      u"úton, jóval {hold} másodperc fölé: egy frissítés egy munkamenetben percekig is várhat két parancs "
      u"között."}},
    {D::tls_not_offered,
     kOtherwise,
     {u"The server {host}:{port} greeted ({version}) but does not offer TLS, and this check logs in over TLS only.",
      u"A(z) {host}:{port} szerver üdvözölt ({version}), de nem kínál TLS-t, ez az ellenőrzés pedig csak TLS-en "
      u"keresztül jelentkezik be."},
     {u"Nothing to change on the network. Contact the maker (RAVEDEVURA): the server must offer TLS (its "
      u"certificate and key configured).",
      u"A hálózaton nincs teendő. Vegye fel a kapcsolatot a gyártóval (RAVEDEVURA): a szervernek TLS-t kell "
      u"kínálnia (tanúsítvánnyal és kulccsal beállítva)."}},
    {D::tls_blocked,
     ViaProxy,
     {u"The server greeted in the clear through the proxy {proxy} ({version}), but once this computer sent the "
      u"TLS ClientHello, the handshake broke off ({why}): something on the way (the proxy, or a firewall "
      u"behind it) blocks TLS to this port.",
      u"A szerver a(z) {proxy} proxyn keresztül titkosítás nélkül üdvözölt ({version}), de amint ez a gép "
      u"elküldte a TLS ClientHello üzenetet, a kapcsolat megszakadt vagy elakadt ({why}): az úton valami (a proxy "
      u"vagy egy mögötte álló tűzfal) blokkolja a TLS-t ezen a porton."},
     {u"Ask for an exception for {host}:{port} ({ip}): the proxy {proxy} and every firewall behind it must let "
      u"TLS through the CONNECT tunnel to this port unchanged.",
      u"Kérjen kivételt erre: {host}:{port} ({ip}); a(z) {proxy} proxynak és minden mögötte álló tűzfalnak "
      u"változatlanul át kell engednie a TLS-t a CONNECT alagúton erre a portra."}},
    {D::tls_blocked,
     kOtherwise,
     {u"The server greeted in the clear ({version}), but once this computer sent the TLS ClientHello, the "
      u"handshake broke off ({why}): a firewall or filter on the way blocks TLS to this port.",
      u"A szerver titkosítás nélkül üdvözölt ({version}), de amint ez a gép elküldte a TLS ClientHello "
      u"üzenetet, a kapcsolat megszakadt vagy elakadt ({why}): egy tűzfal vagy szűrő az úton blokkolja a "
      u"TLS-t ezen a porton."},
     {u"Ask for an exception for {host}:{port} ({ip}): TLS from this computer to this port must pass every "
      u"firewall and filter unchanged.",
      u"Kérjen kivételt erre: {host}:{port} ({ip}); a TLS-nek erről a gépről erre a portra változatlanul át kell "
      u"jutnia minden tűzfalon és szűrőn."}},
    {D::tls_intercepted,
     ViaProxy,
     {u"The TLS certificate that answered through the proxy {proxy} is not from {expectedCa}: it was issued by "
      u"\"{issuer}\" (subject \"{subject}\", SHA-256 {fingerprint}). The proxy, or a TLS-inspecting firewall "
      u"behind it, answers in the server's place.",
      u"A(z) {proxy} proxyn keresztül válaszoló TLS-tanúsítványt nem {expectedCaHu} állította ki, hanem ez: "
      u"\"{issuer}\" (alany: \"{subject}\", SHA-256: {fingerprint}). A proxy vagy egy mögötte álló, TLS-t "
      u"vizsgáló tűzfal válaszol a szerver helyett."},
     {u"Ask to exempt {host}:{port} ({ip}) from TLS inspection on the proxy {proxy} and behind it (the device "
      u"whose CA is \"{issuer}\"): the CONNECT tunnel must reach the server's own certificate unchanged.",
      u"Kérje, hogy a(z) {host}:{port} ({ip}) kapjon kivételt a TLS-vizsgálat alól a(z) {proxy} proxyn és "
      u"mögötte (az az eszköz, amelynek hitelesítője: \"{issuer}\"): a CONNECT alagútnak változatlanul a "
      u"szerver saját tanúsítványáig kell jutnia."}},
    {D::tls_intercepted,
     kOtherwise,
     {u"The TLS certificate that answered is not from {expectedCa}: it was issued by \"{issuer}\" (subject "
      u"\"{subject}\", SHA-256 {fingerprint}). A TLS-inspecting proxy or firewall answers in the server's place.",
      u"A válaszoló TLS-tanúsítványt nem {expectedCaHu} állította ki, hanem ez: \"{issuer}\" (alany: "
      u"\"{subject}\", SHA-256: {fingerprint}). Egy TLS-t vizsgáló proxy vagy tűzfal válaszol a szerver helyett."},
     {u"Ask to exempt {host}:{port} ({ip}) from TLS inspection (the device whose CA is \"{issuer}\"): the "
      u"connection must reach the server's own certificate unchanged.",
      u"Kérje, hogy a(z) {host}:{port} ({ip}) kapjon kivételt a TLS-vizsgálat alól (az az eszköz, amelynek "
      u"hitelesítője: \"{issuer}\"): a kapcsolatnak változatlanul a szerver saját tanúsítványáig kell jutnia."}},
    {D::tls_certificate_rejected,
     kOtherwise,
     {u"The server's TLS certificate (subject \"{subject}\", issuer \"{issuer}\", valid {notBefore} to "
      u"{notAfter}, names {names}) was not accepted: {verdict}.",
      u"A szerver TLS-tanúsítványa (alany: \"{subject}\", kiállító: \"{issuer}\", érvényes: {notBefore} - "
      u"{notAfter}, nevek: {names}) nem fogadható el: {verdict}."},
     {u"Nothing to change on the network. Contact the maker (RAVEDEVURA): the server's certificate must be "
      u"valid now and name {host}.",
      u"A hálózaton nincs teendő. Vegye fel a kapcsolatot a gyártóval (RAVEDEVURA): a szerver tanúsítványának "
      u"most érvényesnek kell lennie, és a(z) {host} nevet kell tartalmaznia."}},
    {D::tls_handshake_failed,
     ViaProxy,
     {u"The TLS handshake with {peer} through the proxy {proxy} failed: {client}.",
      u"A TLS-kézfogás ezzel: {peer}, a(z) {proxy} proxyn keresztül nem sikerült: {client}."},
     kTunnelUnchanged},
    {D::tls_handshake_failed,
     kOtherwise,
     {u"The TLS handshake with {peer} failed: {client}.", u"A TLS-kézfogás ezzel nem sikerült: {peer}, {client}."},
     {u"Make sure nothing on the way to {target} changes TLS traffic; if it keeps happening, contact the maker "
      u"(RAVEDEVURA), quoting this report.",
      u"Győződjön meg róla, hogy semmi nem módosítja a TLS-forgalmat az ide vezető úton: {target}; ha ismétlődik, "
      u"vegye fel a kapcsolatot a gyártóval (RAVEDEVURA), és küldje el ezt a jelentést."}},
    {D::tls_required,
     kOtherwise,
     {u"The network path works, but the server requires TLS and refused the clear login (server error 3159: "
      u"\"{message}\"): the window as built logs in in the clear, so it cannot log in.",
      u"A hálózati út működik, de a szerver TLS-t követel, és elutasította a titkosítatlan bejelentkezést "
      u"(szerverhiba: 3159: \"{message}\"): az ablak a jelenlegi beállításaival titkosítás nélkül jelentkezik "
      u"be, ezért nem tud bejelentkezni."},
     {u"Run the check again with --tls to see whether the encrypted path to {target} works. Contact the maker "
      u"(RAVEDEVURA): the window must be built to log in over TLS (VELMORCHECK_TLS=required).",
      u"Futtassa újra az ellenőrzést a --tls kapcsolóval, hogy kiderüljön, működik-e a titkosított út ide: "
      u"{target}. Vegye fel a kapcsolatot a gyártóval (RAVEDEVURA): az ablakot TLS-es bejelentkezéssel kell "
      u"elkészíteni (VELMORCHECK_TLS=required)."}},
    {D::deadline,
     ViaProxy,
     {u"The attempt through the proxy {proxy} did not finish within {deadline} s: it was still at the step "
      u"\"{step}\". The answers came, but too slowly all together: the proxy or something behind it holds the "
      u"connection and passes the traffic on a little at a time.",
      u"A kísérlet a(z) {proxy} proxyn keresztül nem fejeződött be {deadline} másodpercen belül: még ennél a "
      u"lépésnél tartott: \"{step}\". A válaszok megérkeztek, de együtt túl lassan: a proxy vagy egy mögötte álló "
      u"eszköz visszatartja a kapcsolatot, és apránként engedi át a forgalmat."},
     {u"Find what slows the step \"{step}\" on the way through the proxy {proxy} to {target}: the proxy and any "
      u"firewall or filter behind it must pass the connection on without holding it.",
      u"Keresse meg, mi lassítja a(z) \"{step}\" lépést a(z) {proxy} proxyn át vezető úton ide: {target}; a "
      u"proxynak és a mögötte álló tűzfalaknak, szűrőknek visszatartás nélkül kell továbbítaniuk a kapcsolatot."}},
    {D::deadline,
     kOtherwise,
     {u"The attempt to {target} did not finish within {deadline} s: it was still at the step \"{step}\". The "
      u"answers came, but too slowly all together: a firewall or filter on the way holds the connection, or the "
      u"server answers slowly.",
      u"A kísérlet ide: {target} nem fejeződött be {deadline} másodpercen belül: még ennél a lépésnél tartott: "
      u"\"{step}\". A válaszok megérkeztek, de együtt túl lassan: egy tűzfal vagy szűrő az úton visszatartja a "
      u"kapcsolatot, vagy a szerver válaszol lassan."},
     {u"Find what slows the step \"{step}\" on the way to {target}: a firewall, filter or traffic shaper on the "
      u"way must pass the connection on without holding it.",
      u"Keresse meg, mi lassítja a(z) \"{step}\" lépést az ide vezető úton: {target}; az úton álló tűzfalaknak, "
      u"szűrőknek és forgalomszabályozóknak visszatartás nélkül kell továbbítaniuk a kapcsolatot."}},
    // {url}, {source} and {problem} are filled by DiagnoseScriptFailure.
    {D::proxy_script_failed,
     kOtherwise,
     {u"The configuration script {url} named by this computer's proxy settings ({source}) cannot be used: "
      u"{problem}. Without it the check cannot tell which proxy the system would use for {host}:{port}, and "
      u"neither can the browsers.",
      u"A gép proxybeállításaiban ({source}) megadott {url} konfigurációs szkript nem használható: {problem}. "
      u"Nélküle az ellenőrzés nem tudja megállapítani, melyik proxyt használná a rendszer ehhez: {host}:{port}, és "
      u"a böngészők sem."},
     {u"Make the script {url} reachable from this computer and correct it if it has an error, or take it out of "
      u"the proxy settings; then run the check again. To check a proxy you know, give it with --proxy-host and "
      u"--proxy-port.",
      u"Tegye elérhetővé erről a gépről a(z) {url} szkriptet, és javítsa, ha hibás, vagy vegye ki a "
      u"proxybeállításokból; utána futtassa újra az ellenőrzést. Egy ismert proxy ellenőrzéséhez adja meg: "
      u"--proxy-host és --proxy-port."}},
    {D::client_error,
     kOtherwise,
     {u"The check could not make its attempt: {client}.",
      u"Az ellenőrzés nem tudta elvégezni a kapcsolódási kísérletet: {client}."},
     {u"Contact the maker (RAVEDEVURA), quoting this report.",
      u"Vegye fel a kapcsolatot a gyártóval (RAVEDEVURA), és küldje el ezt a jelentést."}},
};

// Every code ends with a row without a guard: Diagnose always finds a row,
// and no row of the code stands unreachable after it.
constexpr bool EveryCodeEndsWithAnUnguardedRow() {
  // Walks each code from 0 to kLastDiagnosisCode, which relies on the codes being numbered without
  // gaps from 0. The rows of one code need not be next to each other; only their order counts. For
  // idle_cut the guards run ViaProxyTimedOut, FailedWith<timed_out>, ViaProxy and kOtherwise, so
  // the flag turns true only at the last row and the code passes.
  for (std::size_t code = 0; code <= static_cast<std::size_t>(kLastDiagnosisCode); ++code) {
    bool unguarded = false;
    for (const Rule& r : kRules) {
      if (static_cast<std::size_t>(r.code) != code) continue;
      // A row of this code after an unguarded one could never be chosen, because RuleFor stops at
      // the unguarded row first.
      if (unguarded) return false;
      // Each row overwrites the flag, so it ends up telling whether the last row of the code is
      // unguarded.
      unguarded = r.guard == kOtherwise;
    }
    // Also fails for a code with no rows at all, where the flag stays false.
    if (!unguarded) return false;
  }
  return true;
}
// GCC cannot compare function addresses in a constant expression when the
// sanitizers instrument them; every other build checks the table.
#if !defined(__SANITIZE_ADDRESS__)
static_assert(EveryCodeEndsWithAnUnguardedRow());
#endif

// The first row of the code whose guard holds wins, and guards run only for rows of that code, in
// table order. An ok attempt made through a proxy, over TLS, for a system entry matches
// SystemProxyEntry first, so the OverTlsViaProxy row further down is never tried.
const Rule& RuleFor(const Facts& facts, DiagnosisCode code) {
  const Rule* chosen = nullptr;
  for (const Rule& r : kRules) {
    if (r.code == code && (r.guard == kOtherwise || r.guard(facts))) {
      chosen = &r;
      break;
    }
  }
  // The static_assert above ensures that each code ends with an unguarded row, so the loop stops
  // at a row before it runs out.
  return *chosen;  // never null: see EveryCodeEndsWithAnUnguardedRow
}

}  // namespace

// Classify picks the code and RuleFor the row; everything after that only gathers the text that
// goes into the placeholders. The same vars list serves every row, so a row may name any of its
// entries.
Diagnosis Diagnose(const AttemptResult& attempt, const DiagnosisContext& c, Language l) {
  const DiagnosisCode code = Classify(attempt, c);
  // A success or a rejected setting has no failure record; the default failure lets the guards and
  // the placeholders read empty fields and zeros instead of branching on each one.
  const db::ConnectFailure empty;
  const db::ConnectFailure& f = attempt.failure ? *attempt.failure : empty;
  const Rule& rule = RuleFor({attempt, c, f}, code);

  const Text port = T(c.serverPort);
  // The server as "ip:port (host)", such as "<ip>:3306 (<host>)", so a rule names both the address
  // to allow and the name it stands for.
  const Text target = c.serverIp + u":" + port + u" (" + c.serverHost + u")";
  // Built even without a proxy; the only rows that show it are those chosen when the attempt went
  // through a proxy, or, for the proxy_reply codes, when the failure came from one.
  const Text proxy = c.proxyHost + u":" + T(c.proxyPort);
  Text peer = OneLineText(f.peer);
  // Only when the connection was direct and the lookup gave an address: the resolved address is
  // added in parentheses unless the peer text already starts with that address and a colon, so a
  // peer given by name also shows where it led.
  if (const auto* lookup = Step(attempt, Stage::name_lookup); lookup && !c.viaProxy && !lookup->address.empty()) {
    if (f.peer.rfind(lookup->address + ":", 0) != 0) peer += u" (" + FromUtf8(lookup->address) + u")";
  }
  // A missing greeting step leaves {version} and {plugin} empty, which only rows for failures
  // after the greeting show.
  const auto* greeting = Step(attempt, Stage::greeting);
  const Text version = greeting ? OneLineText(greeting->serverVersion) : Text();
  const Text plugin = greeting ? OneLineText(greeting->authPlugin) : Text();
  Text schemes;
  // The schemes the proxy offered, joined with ", ", for the proxy_auth_unsupported row.
  for (const std::string& s : f.proxyAuthSchemes) {
    if (!schemes.empty()) schemes += u", ";
    schemes += OneLineText(s);
  }
  // Computed from the failure's stage, so a failure at the greeting reports the read limit even
  // through a proxy.
  const long long limit = LimitSeconds(f, c);
  const db::tls::HandshakeInfo noTls;
  // A failure without TLS information reads as a default handshake, whose certificate fields are
  // empty.
  const db::tls::HandshakeInfo& tls = f.tls ? *f.tls : noTls;
  Text names;
  for (const std::string& n : tls.certificate.names) {
    if (!names.empty()) names += u", ";
    names += OneLineText(n);
  }
  // A certificate that names nothing shows "-" instead of an empty list.
  if (names.empty()) names = u"-";
  // The placeholder {how} is "reset" when the failure carries an OS error and "closed" when it
  // carries none. {expectedCa} and {expectedCaHu} are separate entries, because each language's
  // row names the expected CA in its own form. {hold} is 0 s when no hold time was asked for.
  const std::initializer_list<Var> vars = {
      {u"host", c.serverHost},
      {u"ip", c.serverIp},
      {u"port", port},
      {u"target", target},
      {u"db", c.database},
      {u"proxy", proxy},
      {u"proxyHost", c.proxyHost},
      {u"proxyPort", T(c.proxyPort)},
      {u"entry", c.systemEntry},
      {u"credentials", !c.proxyCredentials ? Text()
                                           : Text(Pick(l, {u", and the proxy's user name and password in the "
                                                           u"two boxes below",
                                                           u", az alatta levő két mezőbe pedig a proxy "
                                                           u"felhasználónevét és jelszavát"}))},
      {u"peer", peer},
      {u"limit", T(limit)},
      {u"status", OneLineText(f.proxyStatusLine)},
      {u"schemes", schemes},
      {u"code", T(f.serverErrorCode)},
      {u"sqlstate", f.sqlState.empty() ? Text() : u" (" + OneLineText(f.sqlState) + u")"},
      {u"message", OneLineText(f.serverMessage)},
      {u"version", version},
      {u"plugin", plugin.empty() ? Text() : u" (" + plugin + u")"},
      {u"os", T(f.osError)},
      {u"client", OneLineText(f.clientMessage)},
      {u"start", DescribeStart(f.receivedStart, l)},
      {u"why", FromUtf8(CauseWords(f, limit, c.deadline, l))},
      {u"deadline", FromUtf8(SecondsText(c.deadline))},
      {u"step", FromUtf8(StageWords(f.stage, l))},
      {u"bytes", BytesWords(f.transferredBytes, l)},
      {u"proved", Proved(attempt, l)},
      {u"size", SizeWords(c.transferBytes, l)},
      {u"hold", FromUtf8(SecondsText(c.hold.value_or(std::chrono::milliseconds(0))))},
      {u"after", FromUtf8(SecondsText(f.idleFor))},
      // A reset names itself by its error; a plain close has none.
      {u"how", Text(f.osError != 0 ? Pick(l, {u"reset", u"RST-vel bontották"})
                                  : Pick(l, {u"closed", u"lezárták"}))},
      {u"issuer", OneLineText(tls.certificate.issuer)},
      {u"subject", OneLineText(tls.certificate.subject)},
      {u"fingerprint", OneLineText(tls.certificate.sha256)},
      {u"notBefore", OneLineText(tls.certificate.notBefore)},
      {u"notAfter", OneLineText(tls.certificate.notAfter)},
      {u"names", names},
      {u"verdict", FromUtf8(VerdictWords(tls, l))},
      {u"expectedCa", c.pinnedCa ? Text(u"the server's pinned CA") : Text(u"a CA of this computer's trust store")},
      {u"expectedCaHu", c.pinnedCa ? Text(u"a szerver rögzített hitelesítője")
                                   : Text(u"a gép megbízható tanúsítványtárának egyik hitelesítője")},
  };
  // Fills the summary and the rule from the same values, so both always describe the same attempt.
  return {code, Fill(Pick(l, rule.summary), vars), Fill(Pick(l, rule.rule), vars)};
}

// No attempt was made, so the facts hold an empty attempt and an empty failure. The
// proxy_script_failed code has a single unguarded row, so its guard never reads them.
Diagnosis DiagnoseScriptFailure(TextView url, TextView source, TextView problem, const DiagnosisContext& c,
                                Language l) {
  const AttemptResult none;
  const db::ConnectFailure empty;
  const Rule& rule = RuleFor({none, c, empty}, D::proxy_script_failed);
  // Only the five placeholders that row names are supplied; each free text passes through ToUtf8
  // and OneLineText, like the failure texts in Diagnose.
  const std::initializer_list<Var> vars = {{u"url", OneLineText(ToUtf8(url))},
                                           {u"source", OneLineText(ToUtf8(source))},
                                           {u"problem", OneLineText(ToUtf8(problem))},
                                           {u"host", c.serverHost},
                                           {u"port", T(c.serverPort)}};
  // The code is given directly, not through Classify, since there is no attempt to classify.
  return {D::proxy_script_failed, Fill(Pick(l, rule.summary), vars), Fill(Pick(l, rule.rule), vars)};
}

}  // namespace velmor::cli
