// VelmorCheckCli: the console check for network administrators. It makes the
// window's one connection attempt (same account, connect string, proxy pairs
// and 15-s limits), shows each step as it happens, then the window's own
// result texts and a diagnosis that names the failing step and the rule to
// ask for. See --help for the options and exit codes.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "cli/CheckAttempt.h"
#include "cli/CliOptions.h"
#include "cli/Console.h"
#include "cli/Diagnosis.h"
#include "cli/Report.h"
#include "cli/SystemProxy.h"
#include "cli/SystemProxyReport.h"
#include "common/BuildSettings.h"
#include "common/Entry.h"
#include "common/ProcessInfo.h"
#include "data/Adatok.h"

// Generated from the project version.
#include "VelmorVersion.h"

namespace {

using namespace velmor;
using namespace velmor::cli;

bool Blank(TextView text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c <= u' '; });
}

TextView Trimmed(TextView text) {
  while (!text.empty() && text.front() <= u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() <= u' ') text.remove_suffix(1);
  return text;
}

DiagnosisContext ServerContext(const db::TUniConnection& connection) {
  const BuildSettings& b = GetBuildSettings();
  DiagnosisContext c;
  c.serverHost = Text(b.serverHost);
  c.serverIp = Text(b.serverIp);
  c.serverPort = b.serverPort;
  c.user = Text(b.dbUser);
  c.database = Text(b.dbName);
  c.connectLimitSeconds = std::chrono::duration_cast<std::chrono::seconds>(connection.Limits().connect).count();
  c.readLimitSeconds = std::chrono::duration_cast<std::chrono::seconds>(connection.Limits().read).count();
  return c;
}

class ConsoleCheck {
 public:
  explicit ConsoleCheck(const CliOptions& options) : options_(options), text_(options.language) {}

  int Run();

 private:
  // The proxy the attempt goes through: typed options or the system's.
  // False (after saying why) when it cannot be used.
  bool ChooseProxy();
  bool AskPassword();
  AttemptReport Attempt(db::TUniConnection& connection, const ProxyInput& input, int index, int count);
  // The system's answer entry by entry, as a browser tries it, until one
  // gets through; `first` numbers the first entry among `count` attempts.
  void TryEntries(db::TUniConnection& connection, std::vector<AttemptReport>& reports, int first, int count);
  void Say(const std::string& text) const {
    if (!options_.json) WriteOut(text);
  }

  const CliOptions& options_;
  TextReport text_;
  ProxyInput proxy_;
  bool havePassword_ = false;
  std::string proxySource_ = "command line";
  std::optional<SystemProxy> system_;
  std::string entry_;  // the entry of the system's answer being tried
};

bool ConsoleCheck::ChooseProxy() {
  proxy_.host = options_.proxyHost.value_or(Text());
  proxy_.port = options_.proxyPort.value_or(Text());
  proxy_.user = options_.proxyUser.value_or(Text());
  if (!options_.systemProxy) return true;

  const BuildSettings& b = GetBuildSettings();
  system_ = ReadSystemProxy(b.serverHost, b.serverPort);
  RefuseUntriableAnswer(*system_);
  const std::string note = SystemProxyNote(*system_, b.serverHost, b.serverPort, options_.language);
  if (system_->state == SystemProxy::State::unusable) {
    WriteErr("VelmorCheckCli: " + note);
    return false;
  }
  Say(note);
  if (system_->state != SystemProxy::State::proxy) return true;
  proxySource_ = SystemProxySource(*system_);
  // The first proxy of the answer stands for them all when the password is
  // asked; only a fixed setting carries credentials.
  for (ProxyCandidate& c : system_->candidates) {
    if (c.kind != ProxyCandidate::Kind::proxy) continue;
    proxy_.host = c.endpoint.host;
    proxy_.port = c.endpoint.port;
    if (!options_.proxyUser) {
      proxy_.user = c.endpoint.user;
      proxy_.password = std::move(c.endpoint.password);
      havePassword_ = !proxy_.password.empty();
    }
    break;
  }
  for (ProxyCandidate& c : system_->candidates) c.endpoint.password.Clear();
  return true;
}

bool ConsoleCheck::AskPassword() {
  const bool en = options_.language == Language::en;
  if (options_.proxyPasswordStdin) {
    // A terminal gets no echo; a pipe or file gives its first line.
    std::optional<Secret> line =
        StdinIsTerminal() ? ReadHiddenLine(en ? "Proxy password: " : "A proxy jelszava: ") : ReadStdinLine();
    if (!line) {
      WriteErr(en ? "VelmorCheckCli: --proxy-password-stdin: standard input is empty\n"
                  : "VelmorCheckCli: --proxy-password-stdin: a szabványos bemenet üres\n");
      return false;
    }
    proxy_.password = std::move(*line);
    return true;
  }
  if (havePassword_ || Blank(proxy_.user) || !proxy_.UsesProxy()) return true;
  if (StdinIsTerminal()) {
    std::optional<Secret> line = ReadHiddenLine(en ? "Proxy password: " : "A proxy jelszava: ");
    if (line) proxy_.password = std::move(*line);
  }
  // Otherwise the password stays empty, as an empty edit in the window.
  return true;
}

AttemptReport ConsoleCheck::Attempt(db::TUniConnection& connection, const ProxyInput& input, int index, int count) {
  AttemptReport report;
  report.route.viaProxy = input.UsesProxy();
  if (report.route.viaProxy) {
    report.route.proxyHost = Text(Trimmed(input.host));
    report.route.proxyPort = Text(Trimmed(input.port));
    report.route.credentials = !Blank(input.user);
    report.route.proxySource = proxySource_;
  }
  report.context = ServerContext(connection);
  report.context.viaProxy = report.route.viaProxy;
  report.context.proxyHost = report.route.proxyHost;
  report.context.proxyCredentials = report.route.credentials;
  report.context.systemEntry = FromUtf8(entry_);
  Say(text_.Header(report.route, report.context, index, count));

  report.result = RunAttempt(connection, input, [&](const StepRecord& step) {
    if (step.ok) Say(text_.Progress(step, report.route, report.context));
  });
  if (report.result.outcome != Outcome::settings_rejected) {
    // What the connection made of the typed values decides the diagnosis.
    report.context.proxyPort = connection.ProxyPort();
    report.context.proxyCredentials = report.route.viaProxy && !connection.ProxyUserName().empty();
  }
  report.diagnosis = Diagnose(report.result, report.context, options_.language);
  Say(text_.Outcome(report));
  return report;
}

void ConsoleCheck::TryEntries(db::TUniConnection& connection, std::vector<AttemptReport>& reports, int first,
                              int count) {
  const std::size_t before = reports.size();
  for (std::size_t i = 0; i < system_->candidates.size(); ++i) {
    const ProxyCandidate& c = system_->candidates[i];
    const int index = first + static_cast<int>(i);
    if (i > 0) Say("\n");
    if (c.kind == ProxyCandidate::Kind::unsupported) {
      Say(SkippedEntry(c, index, count, options_.language));
      continue;
    }
    ProxyInput input;
    if (c.kind == ProxyCandidate::Kind::proxy) {
      input.host = c.endpoint.host;
      input.port = c.endpoint.port;
      input.user = proxy_.user;
      input.password = proxy_.password;
    }
    entry_ = c.entry;
    // Each entry starts as the window does, on a connection of its own: a
    // connect string without proxy pairs leaves the last one's proxy set.
    Adatok::TAdat fresh;
    reports.push_back(Attempt(i == 0 ? connection : *fresh.UniConnectionMySQL, input, index, count));
    input.password.Clear();
    if (reports.back().result.outcome == Outcome::success) {
      system_->worked = static_cast<int>(i);
      for (std::size_t r = before; r + 1 < reports.size(); ++r) reports[r].superseded = true;
      break;
    }
  }
  entry_.clear();
  Say(ListVerdict(*system_, !Blank(proxy_.user), options_.language));
}

int ConsoleCheck::Run() {
  if (!ChooseProxy()) return kExitUsage;
  if (system_ && system_->state == SystemProxy::State::script_failed) {
    // No answer to try: the script itself is the cause.
    Adatok::TAdat adat;
    Say(ScriptFailureText(*system_, ServerContext(*adat.UniConnectionMySQL), options_.language));
    if (options_.json) WriteOut(JsonReport({}, system_, ServerContext(*adat.UniConnectionMySQL), kExitFailed));
    return kExitFailed;
  }
  if (options_.both && !proxy_.UsesProxy()) {
    // --system-proxy found none: there is one way only, and it was said so.
    Say("\n");
  }
  if (!AskPassword()) {
    proxy_.password.Clear();
    return kExitUsage;
  }

  Adatok::TAdat adat;
  db::TUniConnection& connection = *adat.UniConnectionMySQL;
  std::vector<AttemptReport> reports;
  const bool both = options_.both && proxy_.UsesProxy();
  const bool entries = system_ && system_->state == SystemProxy::State::proxy;
  if (entries) {
    const int count = static_cast<int>(system_->candidates.size()) + (both ? 1 : 0);
    if (both) {
      reports.push_back(Attempt(connection, ProxyInput{}, 1, count));
      Say("\n");
    }
    TryEntries(connection, reports, both ? 2 : 1, count);
    if (both) Say(text_.Summary(reports));
  } else if (both) {
    reports.push_back(Attempt(connection, ProxyInput{}, 1, 2));
    Say("\n");
    reports.push_back(Attempt(connection, proxy_, 2, 2));
    Say(text_.Summary(reports));
  } else {
    reports.push_back(Attempt(connection, proxy_, 1, 1));
  }
  proxy_.password.Clear();

  const int exitCode = ExitCode(reports);
  if (options_.json) WriteOut(JsonReport(reports, system_, ServerContext(connection), exitCode));
  return exitCode;
}

}  // namespace

int VelmorMain(int argc, char** argv) {
  const ProcessInfo info = ReadProcessInfo(argc, argv);
  const ParsedCommandLine parsed = ParseCommandLine(info.params);
  const TextReport text(parsed.language);
  if (parsed.error) {
    WriteErr(text.Usage(*parsed.error));
    return kExitUsage;
  }
  if (parsed.options.help) {
    WriteOut(text.Help());
    return kExitOk;
  }
  if (parsed.options.version) {
    WriteOut("VelmorCheckCli " VELMOR_VERSION_TEXT "\n");
    return kExitOk;
  }
  return ConsoleCheck(parsed.options).Run();
}
