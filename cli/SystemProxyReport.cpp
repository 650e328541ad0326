/*
 * Turns a SystemProxy into the report's text and JSON. Lookup tables map each State, Origin and
 * candidate kind to a JSON name, and each origin or state to a note template. Each table is
 * checked at compile time by CoversEnum against its enum's last member. RefuseUntriableAnswer is
 * the one function here that changes the SystemProxy; the others only read it. The worked index is
 * range-checked by both ListVerdict and JsonSystemProxy, so its -1 default reads as "no entry got
 * through".
 */
#include "cli/SystemProxyReport.h"

#include "cli/EnumTable.h"
#include "cli/Wording.h"

namespace velmor::cli {

namespace {

using State = SystemProxy::State;
using Origin = SystemProxy::Origin;

// Names for the JSON "state" field; JsonSystemProxy gives Lookup "none" as the fallback name.
constexpr EnumRow<State, std::string_view> kStateNames[] = {
    {State::none, "none"},
    {State::proxy, "proxy"},
    {State::bypassed, "bypassed"},
    {State::script_failed, "script_failed"},
    {State::unusable, "unusable"},
};
static_assert(CoversEnum(kStateNames, State::unusable));

constexpr EnumRow<Origin, std::string_view> kOriginNames[] = {
    {Origin::none, "none"},     {Origin::environment, "environment"}, {Origin::fixed_setting, "fixed_setting"},
    {Origin::script, "script"}, {Origin::wpad, "wpad"},               {Origin::desktop, "desktop"},
};
static_assert(CoversEnum(kOriginNames, Origin::desktop));

constexpr EnumRow<ProxyCandidate::Kind, std::string_view> kKindNames[] = {
    {ProxyCandidate::Kind::direct, "direct"},
    {ProxyCandidate::Kind::proxy, "proxy"},
    {ProxyCandidate::Kind::unsupported, "unsupported"},
};
static_assert(CoversEnum(kKindNames, ProxyCandidate::Kind::unsupported));

// The note's first words, by where the answer came from; {answer} and the
// rest are filled by SystemProxyNote.
constexpr EnumRow<Origin, Words8> kAnswerNotes[] = {
    {Origin::none, {"System proxy: {answer}", "Rendszerproxy: {answer}"}},
    {Origin::environment, {"System proxy ({source}): {proxy}", "Rendszerproxy ({source}): {proxy}"}},
    {Origin::fixed_setting, {"System proxy ({source}): {proxy}", "Rendszerproxy ({source}): {proxy}"}},
    {Origin::script,
     {"System proxy: the configuration script {url} ({source}) answers for {target}: \"{answer}\"",
      "Rendszerproxy: a(z) {url} konfigurációs szkript ({source}) válasza erre: {target}: \"{answer}\""}},
    {Origin::wpad,
     {"System proxy: automatic detection (WPAD) found the script {url}; it answers for {target}: \"{answer}\"",
      "Rendszerproxy: az automatikus felismerés (WPAD) megtalálta a(z) {url} szkriptet; válasza erre: {target}: "
      "\"{answer}\""}},
    {Origin::desktop,
     {"System proxy ({source}) answers for {target}: \"{answer}\"",
      "Rendszerproxy ({source}), válasza erre: {target}: \"{answer}\""}},
};
static_assert(CoversEnum(kAnswerNotes, Origin::desktop));

// When state is proxy, SystemProxyNote takes its template from kAnswerNotes by origin, so this
// empty row is never filled in; it only keeps the table complete.
constexpr EnumRow<State, Words8> kStateNotes[] = {
    {State::none,
     {"System proxy: none is configured; the check connects directly.",
      "Rendszerproxy: nincs beállítva, az ellenőrzés közvetlenül kapcsolódik."}},
    {State::proxy, {"", ""}},  // kAnswerNotes
    {State::bypassed,
     {"System proxy: {source} excludes {host}; the check connects directly.",
      "Rendszerproxy: a(z) {host} a kivételek között van ({source}), az ellenőrzés közvetlenül kapcsolódik."}},
    {State::script_failed,
     {"System proxy: the configuration script {url} ({source}) cannot be used: {problem}.",
      "Rendszerproxy: a(z) {url} konfigurációs szkript ({source}) nem használható: {problem}."}},
    {State::unusable,
     {"System proxy ({source}) cannot be used: {problem}.", "A rendszerproxy ({source}) nem használható: {problem}."}},
};
static_assert(CoversEnum(kStateNotes, State::unusable));

std::string Url(const SystemProxy& p, Language l) {
  // With no script URL, the phrase for automatic detection fills {url} in sentences such as the
  // script_failed note and in ScriptFailure.
  if (!p.scriptUrl.empty()) return OneLine(p.scriptUrl);
  return In(l, {"of automatic detection (WPAD)", "(automatikus felismerés, WPAD)"});
}

}  // namespace

void RefuseUntriableAnswer(SystemProxy& p) {
  // Only a proxy answer with entries is judged. A single direct or proxy entry is enough to keep
  // the answer, so the loop returns at the first one.
  if (p.state != State::proxy || p.candidates.empty()) return;
  for (const ProxyCandidate& c : p.candidates) {
    if (c.kind != ProxyCandidate::Kind::unsupported) return;
  }
  // Every entry is unsupported. The state becomes unusable, and the problem quotes the whole
  // answer plus the first entry's reason; the unusable note later shows this as {problem}.
  p.state = State::unusable;
  p.problem = "its answer \"" + AnswerText(p.candidates) + "\" names no way this check can try: " +
              p.candidates.front().problem;
}

std::string SystemProxyNote(const SystemProxy& p, TextView serverHost, unsigned serverPort, Language l) {
  // The URL shown as {target}, in the same form ReadSystemProxy asks the resolver about.
  const std::string target = "https://" + ToUtf8(serverHost) + ":" + std::to_string(serverPort) + "/";
  // fixed is the first candidate when it is a proxy; it fills {proxy} and decides the port-80
  // remark. A first entry that is direct or unsupported leaves {proxy} empty.
  const ProxyEndpoint* fixed = nullptr;
  if (!p.candidates.empty() && p.candidates.front().kind == ProxyCandidate::Kind::proxy) {
    fixed = &p.candidates.front().endpoint;
  }
  // A proxy state is worded by where the answer came from, and every other state by the state
  // itself. All placeholders are supplied, and each template uses only those it names.
  const Words8 words = p.state == State::proxy ? Lookup(kAnswerNotes, p.origin) : Lookup(kStateNotes, p.state);
  std::string line = Fill(Pick(l, words), {{"source", OneLine(p.source)},
                                           {"host", ToUtf8(serverHost)},
                                           {"target", target},
                                           {"url", Url(p, l)},
                                           {"answer", OneLine(p.answer)},
                                           {"proxy", fixed ? ToUtf8(fixed->host) + ":" + ToUtf8(fixed->port) : ""},
                                           {"problem", OneLine(p.problem)}});
  if (p.state == State::proxy) {
    // The port-80 remark applies only to answers from the environment or a fixed setting whose
    // first entry gave no port. Answers with several entries get the ordering remark. kAnswerNotes
    // templates end without a period, so one is added here.
    const bool fromSetting = p.origin == Origin::environment || p.origin == Origin::fixed_setting;
    if (fromSetting && fixed && fixed->defaultPort) line += In(l, {" (no port given: 80)", " (port nincs megadva: 80)"});
    if (p.candidates.size() > 1) {
      line += In(l, {"; the check tries the entries in order, as a browser does",
                     "; az ellenőrzés sorban kipróbálja a bejegyzéseket, ahogy egy böngésző"});
    }
    line += ".";
  }
  // The remark about automatic detection finding no script is added whatever the state, after the
  // main sentence.
  if (!p.wpadNotFound.empty()) {
    line += In(l, {" Automatic detection (WPAD) is on but found no script: ",
                   " Az automatikus felismerés (WPAD) be van kapcsolva, de nem talált szkriptet: "}) +
            OneLine(p.wpadNotFound) + ".";
  }
  // The missing-libproxy remark is left out when the state is script_failed.
  if (p.resolverMissing && p.state != State::script_failed) {
    line += In(l, {" (libproxy is not installed: only https_proxy, http_proxy and no_proxy were read.)",
                   " (A libproxy nincs telepítve: csak a https_proxy, http_proxy és no_proxy változót olvasta.)"});
  }
  return line + "\n";
}

std::string SystemProxySource(const SystemProxy& p) {
  // A script origin, or WPAD that found a script, is named by the script's URL. WPAD without a URL
  // is named by the word WPAD. Any other origin is named by its setting name, which is empty for
  // none.
  if (p.origin == Origin::script || (p.origin == Origin::wpad && !p.scriptUrl.empty())) return "script " + p.scriptUrl;
  if (p.origin == Origin::wpad) return "WPAD";
  return p.source;
}

// Numbered "(index/count)" like the attempt lines, with the entry text and its reason each
// flattened to one line.
std::string SkippedEntry(const ProxyCandidate& entry, int index, int count, Language l) {
  return Fill(Pick(l, {"({index}/{count}) {entry}: not tried, {problem}.",
                       "({index}/{count}) {entry}: kihagyva, {problem}."}),
              {{"index", std::to_string(index)},
               {"count", std::to_string(count)},
               {"entry", OneLine(entry.entry)},
               {"problem", OneLine(entry.problem)}}) +
         "\n";
}

std::string ListVerdict(const SystemProxy& p, bool credentials, Language l) {
  // Only answers of two or more entries get a verdict.
  if (p.candidates.size() < 2) return {};
  const auto count = std::to_string(p.candidates.size());
  // A worked index below zero (its default) or past the end means no entry got through.
  if (p.worked < 0 || static_cast<std::size_t>(p.worked) >= p.candidates.size()) {
    return "\n" + Fill(Pick(l, {"System proxy: no entry of \"{answer}\" got through; see the diagnoses above.",
                                "Rendszerproxy: a(z) \"{answer}\" egyik bejegyzése sem működött; lásd a fenti "
                                "diagnózisokat."}),
                       {{"answer", OneLine(p.answer)}}) +
           "\n";
  }
  const ProxyCandidate& c = p.candidates[static_cast<std::size_t>(p.worked)];
  // n is 1-based: worked 0 of three entries reads "entry 1 of 3".
  const std::initializer_list<Var8> vars = {{"n", std::to_string(p.worked + 1)},
                                            {"count", count},
                                            {"entry", OneLine(c.entry)},
                                            {"host", OneLine(ToUtf8(c.endpoint.host))},
                                            {"port", OneLine(ToUtf8(c.endpoint.port))}};
  std::string line;
  // A direct entry means the window needs no /proxy. A proxy entry gives the host and port to
  // type, and credentials adds the user name and password clause.
  if (c.kind == ProxyCandidate::Kind::direct) {
    line = Fill(Pick(l, {"System proxy: entry {n} of {count} ({entry}) got through: start the window without "
                         "/proxy.",
                         "Rendszerproxy: a(z) {count} bejegyzésből a(z) {n}. ({entry}) működött: az ablakot /proxy "
                         "nélkül indítsa."}),
                vars);
  } else {
    line = Fill(Pick(l, {"System proxy: entry {n} of {count} ({entry}) got through. In the window: start it with "
                         "/proxy, type {host} into \"Proxy host:\" and {port} into \"Proxy port:\"",
                         "Rendszerproxy: a(z) {count} bejegyzésből a(z) {n}. ({entry}) működött. Az ablakban: "
                         "indítsa a /proxy kapcsolóval, a \"Proxy host:\" mezőbe írja: {host}, a \"Proxy port:\" "
                         "mezőbe: {port}"}),
                vars);
    line += credentials ? In(l, {", and the proxy's user name and password.",
                                 ", továbbá a proxy felhasználónevét és jelszavát."})
                        : ".";
  }
  return "\n" + line + "\n";
}

Diagnosis ScriptFailure(const SystemProxy& p, const DiagnosisContext& c, Language l) {
  // The UTF-8 fields are turned back into Text for DiagnoseScriptFailure. Url supplies the
  // detection phrase when there is no script URL.
  return DiagnoseScriptFailure(FromUtf8(Url(p, l)), FromUtf8(p.source), FromUtf8(p.problem), c, l);
}

std::string ScriptFailureText(const SystemProxy& p, const DiagnosisContext& c, Language l) {
  const Diagnosis d = ScriptFailure(p, c, l);
  // The code in parentheses is always proxy_script_failed; it is not read from the diagnosis d.
  return "\n" + In(l, {"Diagnosis (", "Diagnózis ("}) + std::string(CodeName(DiagnosisCode::proxy_script_failed)) + "): " + ToUtf8(d.summary) +
         "\n" + In(l, {"Rule to ask for: ", "Kérendő szabály: "}) + ToUtf8(d.rule) + "\n";
}

void JsonSystemProxy(JsonWriter& j, const SystemProxy& p) {
  j.BeginObject();
  // state, origin and source are always written; the other strings only when non-empty. Lookup's
  // third argument is the name used for a value missing from its table, "unsupported" for kinds.
  j.Field("state", Lookup(kStateNames, p.state, std::string_view("none")));
  j.Field("origin", Lookup(kOriginNames, p.origin, std::string_view("none")));
  j.Field("source", p.source);
  if (!p.scriptUrl.empty()) j.Field("scriptUrl", p.scriptUrl);
  if (!p.answer.empty()) j.Field("answer", p.answer);
  if (!p.problem.empty()) j.Field("problem", p.problem);
  if (!p.wpadNotFound.empty()) j.Field("wpadNotFound", p.wpadNotFound);
  // entries and worked are written only for a non-empty candidate list. worked is the entry text
  // of the candidate that got through, or null when the index is out of range.
  if (!p.candidates.empty()) {
    j.Key("entries");
    j.BeginArray();
    for (const ProxyCandidate& c : p.candidates) {
      j.BeginObject();
      j.Field("entry", c.entry);
      j.Field("kind", Lookup(kKindNames, c.kind, std::string_view("unsupported")));
      if (!c.problem.empty()) j.Field("problem", c.problem);
      j.EndObject();
    }
    j.EndArray();
    j.Key("worked");
    if (p.worked >= 0 && static_cast<std::size_t>(p.worked) < p.candidates.size()) {
      j.String(p.candidates[static_cast<std::size_t>(p.worked)].entry);
    } else {
      j.Null();
    }
  }
  j.EndObject();
}

}  // namespace velmor::cli
