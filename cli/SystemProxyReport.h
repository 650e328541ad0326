#pragma once
// What --system-proxy found, in the report: the note before the attempts
// (where the answer came from, what the script answered), the entries not
// tried, which entry got through and what to type into the window, and a
// configuration script that cannot be used as a cause of its own. Pure
// functions, UTF-8 with "\n" line ends, like the rest of the report.
#include <string>
#include <string_view>

#include "cli/CliOptions.h"
#include "cli/Diagnosis.h"
#include "cli/JsonWriter.h"
#include "cli/SystemProxy.h"

namespace velmor::cli {

// The answer's entries that can be tried, none of them: an answer made only
// of SOCKS or HTTPS proxies becomes unusable, with the reason.
void RefuseUntriableAnswer(SystemProxy& proxy);

// Said before the attempts.
std::string SystemProxyNote(const SystemProxy& proxy, TextView serverHost, unsigned serverPort, Language language);
// The source an attempt's header names: the setting, or the script.
std::string SystemProxySource(const SystemProxy& proxy);
// An entry of the answer that is not tried, numbered like the attempts.
std::string SkippedEntry(const ProxyCandidate& entry, int index, int count, Language language);
// After the entries of a list: the one that got through (proxy.worked) and
// what the window needs; empty for an answer of one entry, whose diagnosis
// says it.
std::string ListVerdict(const SystemProxy& proxy, bool credentials, Language language);
// The script that cannot be used, as a diagnosis: what happened, what to do.
Diagnosis ScriptFailure(const SystemProxy& proxy, const DiagnosisContext& server, Language language);
// "Diagnosis (proxy_script_failed): ..." and the rule, as the report prints them.
std::string ScriptFailureText(const SystemProxy& proxy, const DiagnosisContext& server, Language language);

// The "systemProxy" object of the JSON.
void JsonSystemProxy(JsonWriter& j, const SystemProxy& proxy);

}  // namespace velmor::cli
