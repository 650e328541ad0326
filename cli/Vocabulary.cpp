/*
 * Maps each stage, cause, outcome and timed step to its stable name and its English and Hungarian
 * words, one constant table per enum. Each public function looks its key up in its table through
 * Lookup, passing a row to fall back on. Every function only reads these tables. CauseWords also
 * fills the cause's {name} places from the failure's values. A timed step has no words of its own:
 * it borrows those of the stage that ends it.
 */
#include "cli/Vocabulary.h"

#include "cli/EnumTable.h"
#include "cli/Wording.h"
#include "common/Seconds.h"

namespace velmor::cli {

namespace {

using db::Cause;
using db::Stage;

struct StageRow {
  std::string_view name;
  // Label and words differ only in capitals: "Name lookup" heads a report line, "name lookup" goes
  // inside a sentence.
  Words8 label;  // a line of its own
  Words8 words;  // inside a sentence
};

constexpr EnumRow<Stage, StageRow> kStages[] = {
    {Stage::settings, {"settings", {"Settings", "Beállítások"}, {"settings", "beállítások"}}},
    {Stage::name_lookup, {"name_lookup", {"Name lookup", "Névfeloldás"}, {"name lookup", "névfeloldás"}}},
    {Stage::tcp_connect, {"tcp_connect", {"TCP connection", "TCP-kapcsolat"}, {"TCP connection", "TCP-kapcsolat"}}},
    {Stage::proxy_request,
     {"proxy_request", {"Request to the proxy", "Kérés a proxynak"}, {"request to the proxy", "kérés a proxynak"}}},
    {Stage::proxy_reply, {"proxy_reply", {"Proxy's answer", "A proxy válasza"}, {"proxy's answer", "a proxy válasza"}}},
    {Stage::greeting,
     {"greeting", {"Server's greeting", "A szerver üdvözlése"}, {"server's greeting", "a szerver üdvözlése"}}},
    {Stage::login, {"login", {"Login", "Bejelentkezés"}, {"login", "bejelentkezés"}}},
    {Stage::transfer, {"transfer", {"Transfer", "Adatátvitel"}, {"transfer", "adatátvitel"}}},
    {Stage::hold, {"hold", {"Idle session", "Tétlen munkamenet"}, {"idle session", "tétlen munkamenet"}}},
    {Stage::quit, {"quit", {"Quit", "Kilépés"}, {"quit", "kilépés"}}},
};
// Checks at compile time, through CoversEnum, that the rows reach Stage::quit, so a new stage
// without a row fails to build.
static_assert(CoversEnum(kStages, Stage::quit));

struct CauseRow {
  std::string_view name;
  // A template may hold any of the five places or none, since Fill leaves a {name} without a value
  // as it stands.
  Words8 words;  // {limit}, {os}, {code}, {status} and {deadline} are filled by CauseWords
};

constexpr EnumRow<Cause, CauseRow> kCauses[] = {
    {Cause::name_not_found, {"name_not_found", {"the name does not exist", "a név nem létezik"}}},
    {Cause::refused, {"refused", {"connection refused", "a kapcsolatot elutasították"}}},
    {Cause::timed_out, {"timed_out", {"no answer within {limit} s", "{limit} másodpercen belül nem jött válasz"}}},
    {Cause::closed, {"closed", {"the connection was closed", "a kapcsolat megszakadt"}}},
    {Cause::network_error,
     {"network_error", {"network error (os error {os})", "hálózati hiba (rendszerhiba: {os})"}}},
    {Cause::proxy_status, {"proxy_status", {"\"{status}\"", "\"{status}\""}}},
    {Cause::proxy_bad_reply, {"proxy_bad_reply", {"not an HTTP answer", "nem HTTP-válasz"}}},
    {Cause::protocol_violation, {"protocol_violation", {"not the MySQL protocol", "nem MySQL protokoll"}}},
    {Cause::server_error, {"server_error", {"server error {code}", "szerverhiba: {code}"}}},
    {Cause::unsupported_auth,
     {"unsupported_auth", {"unsupported authentication method", "nem támogatott hitelesítési mód"}}},
    {Cause::crypto_error, {"crypto_error", {"encryption error", "titkosítási hiba"}}},
    {Cause::provider_missing, {"provider_missing", {"no database provider", "nincs adatbázis-szolgáltató"}}},
    {Cause::deadline,
     {"deadline",
      {"the attempt did not finish within {deadline} s", "a kísérlet nem fejeződött be {deadline} másodpercen belül"}}},
};
static_assert(CoversEnum(kCauses, Cause::deadline));
// A network error the system gave no number for.
constexpr Words8 kBareNetworkError = {"network error", "hálózati hiba"};

constexpr EnumRow<Outcome, std::string_view> kOutcomeNames[] = {
    {Outcome::success, "success"},
    {Outcome::failed, "failed"},
    {Outcome::settings_rejected, "settings_rejected"},
};
static_assert(CoversEnum(kOutcomeNames, Outcome::settings_rejected));

// A timed step is a stage's, named and labelled as the stage is, but for
// the whole attempt.
struct TimedStepRow {
  std::string_view name;
  Stage stage;  // the stage that ends it
};

constexpr EnumRow<TimedStep, TimedStepRow> kTimedStepRows[] = {
    {TimedStep::name_lookup, {"name_lookup", Stage::name_lookup}},
    {TimedStep::tcp_connect, {"tcp_connect", Stage::tcp_connect}},
    {TimedStep::proxy_reply, {"proxy_reply", Stage::proxy_reply}},
    {TimedStep::greeting, {"greeting", Stage::greeting}},
    {TimedStep::login, {"login", Stage::login}},
    {TimedStep::transfer, {"transfer", Stage::transfer}},
    {TimedStep::hold, {"hold", Stage::hold}},
    {TimedStep::attempt, {"attempt", Stage::quit}},
};
static_assert(CoversEnum(kTimedStepRows, kLastTimedStep));

// The settings row is passed to Lookup as the fallback, so the three stage functions always get
// some name and words.
StageRow StageOf(Stage stage) { return Lookup(kStages, stage, kStages[0].value); }

}  // namespace

std::string_view StageName(Stage stage) { return StageOf(stage).name; }
std::string_view StageLabel(Stage stage, Language l) { return Pick(l, StageOf(stage).label); }
std::string_view StageWords(Stage stage, Language l) { return Pick(l, StageOf(stage).words); }

std::string_view CauseName(Cause cause) {
  // The network_error row is found by casting the enum to an index, so this relies on the table's
  // order following the enum's.
  return Lookup(kCauses, cause, kCauses[static_cast<std::size_t>(Cause::network_error)].value).name;
}

std::string CauseWords(const db::ConnectFailure& f, long long limit, std::chrono::milliseconds deadline, Language l) {
  // An os error of 0 means no number was given, so "network error" is printed rather than "network
  // error (os error 0)".
  if (f.cause == Cause::network_error && f.osError == 0) return In(l, kBareNetworkError);
  const CauseRow& row = Lookup(kCauses, f.cause, kCauses[static_cast<std::size_t>(Cause::network_error)].value);
  // Every value is built each time, even those the chosen template never uses. For example,
  // timed_out with limit 15 in English fills "no answer within {limit} s" to "no answer within 15
  // s". The proxy's status line goes through OneLine, so a line break in it becomes a space.
  return Fill(Pick(l, row.words), {{"limit", std::to_string(limit)},
                                   {"os", std::to_string(f.osError)},
                                   {"code", std::to_string(f.serverErrorCode)},
                                   {"status", OneLine(f.proxyStatusLine)},
                                   {"deadline", SecondsText(deadline)}});
}

std::string_view OutcomeName(Outcome outcome) { return Lookup(kOutcomeNames, outcome, std::string_view("failed")); }

std::string_view FailureName(const std::optional<Cause>& cause) {
  // No cause means the settings were refused before any connecting, so the outcome's own name
  // stands in.
  return cause ? CauseName(*cause) : OutcomeName(Outcome::settings_rejected);
}

std::string_view TimedStepName(TimedStep step) {
  // The last timed step's row is passed as the fallback; its name is "attempt".
  return Lookup(kTimedStepRows, step, kTimedStepRows[static_cast<std::size_t>(kLastTimedStep)].value).name;
}

std::string_view TimedStepLabel(TimedStep step, Language l) {
  // The attempt ends with the quit stage, whose label "Quit" would misname the whole attempt, so
  // it has its own words.
  if (step == TimedStep::attempt) return Pick(l, {"Whole attempt", "Teljes kísérlet"});
  // Every other step takes the label of the stage that ends it, such as "TCP connection" for
  // tcp_connect.
  return StageLabel(Lookup(kTimedStepRows, step, kTimedStepRows[0].value).stage, l);
}

}  // namespace velmor::cli
