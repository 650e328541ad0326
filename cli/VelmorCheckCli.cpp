// VelmorCheckCli: the console check for network administrators. It makes the
// window's one connection attempt (same account, connect string, proxy pairs
// and 15-s limits, and a deadline on the whole attempt), shows each step as it
// happens, then the window's own result texts and a diagnosis that names the
// failing step and the rule to ask for. With --count it repeats the attempt
// and adds up the steps' times and the failures; --format gives the same to
// a monitoring system. See --help for the options and exit codes.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/CheckAttempt.h"
#include "cli/CliOptions.h"
#include "cli/Console.h"
#include "cli/Diagnosis.h"
#include "cli/Interrupt.h"
#include "cli/MonitorReport.h"
#include "cli/Report.h"
#include "cli/RunStatistics.h"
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

// The way `input` takes, as the reports name it.
Route RouteOf(const ProxyInput& input, const std::string& source) {
  if (!input.UsesProxy()) return {};
  return {true, Text(TrimBlanks(input.host)), Text(TrimBlanks(input.port)), !AllBlank(input.user), source};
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
  c.deadline = connection.Limits().attempt;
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
  // `stepByStep`: the header, each step and the verdict as they come (one
  // attempt, --both); otherwise the attempt says nothing itself.
  AttemptReport Attempt(db::TUniConnection& connection, const ProxyInput& input, int index, int count,
                        bool stepByStep);
  // The attempt on a thread of its own while this one watches for an
  // interrupt: nothing when one came first, and the attempt is abandoned.
  std::optional<AttemptReport> AttemptUnlessInterrupted(db::TUniConnection& connection, int index, int count,
                                                        bool stepByStep);
  // The run's report in the chosen format and its exit code.
  int Report(const std::vector<AttemptReport>& reports, const RunSummary& run, const DiagnosisContext& server);
  // The system's answer entry by entry, as a browser tries it, until one
  // gets through; `first` numbers the first entry among `count` attempts.
  void TryEntries(db::TUniConnection& connection, std::vector<AttemptReport>& reports, int first, int count);
  void Say(const std::string& text) const {
    if (options_.format == Format::text) WriteOut(text);
  }
  // A reason the check cannot start: a monitoring plugin's UNKNOWN line, or
  // a complaint on standard error.
  int Refuse(const std::string& reason) const;

  const CliOptions& options_;
  TextReport text_;
  ProxyInput proxy_;
  bool havePassword_ = false;
  std::string proxySource_ = "command line";
  std::optional<SystemProxy> system_;
  std::string entry_;       // the entry of the system's answer being tried
  std::string firstEntry_;  // the first that can be tried, which proxy_ holds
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
    Refuse(note);
    return false;
  }
  Say(note);
  if (system_->state != SystemProxy::State::proxy) return true;
  proxySource_ = SystemProxySource(*system_);
  // The first entry that can be tried is the way of a single attempt and of
  // a repeated run, and it stands for the whole list when the password is
  // asked; only a fixed setting carries credentials.
  for (ProxyCandidate& c : system_->candidates) {
    if (c.kind == ProxyCandidate::Kind::unsupported) continue;
    firstEntry_ = c.entry;
    if (c.kind == ProxyCandidate::Kind::direct) break;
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
      Refuse(en ? "--proxy-password-stdin: standard input is empty\n"
                : "--proxy-password-stdin: a szabványos bemenet üres\n");
      return false;
    }
    proxy_.password = std::move(*line);
    return true;
  }
  if (havePassword_ || AllBlank(proxy_.user) || !proxy_.UsesProxy()) return true;
  if (StdinIsTerminal()) {
    std::optional<Secret> line = ReadHiddenLine(en ? "Proxy password: " : "A proxy jelszava: ");
    if (line) proxy_.password = std::move(*line);
  }
  // Otherwise the password stays empty, as an empty edit in the window.
  return true;
}

int ConsoleCheck::Refuse(const std::string& reason) const {
  if (options_.format == Format::nagios) {
    std::string line = reason;
    while (!line.empty() && line.back() == '\n') line.pop_back();
    const PluginOutput plugin = NagiosUnknown(line);
    WriteOut(plugin.text);
    return plugin.exitCode;
  }
  WriteErr("VelmorCheckCli: " + reason);
  return kExitUsage;
}

AttemptReport ConsoleCheck::Attempt(db::TUniConnection& connection, const ProxyInput& input, int index, int count,
                                    bool stepByStep) {
  const auto say = [this, stepByStep](const std::string& text) {
    if (stepByStep) Say(text);
  };
  AttemptReport report;
  report.route = RouteOf(input, proxySource_);
  report.context = ServerContext(connection);
  report.context.viaProxy = report.route.viaProxy;
  report.context.proxyHost = report.route.proxyHost;
  report.context.proxyCredentials = report.route.credentials;
  report.context.systemEntry = FromUtf8(entry_);
  say(text_.Header(report.route, report.context, index, count));

  report.result = RunAttempt(connection, input, [&](const StepRecord& step) {
    if (step.ok) say(text_.Progress(step, report.route, report.context));
  });
  if (report.result.outcome != Outcome::settings_rejected) {
    // What the connection made of the typed values decides the diagnosis.
    report.context.proxyPort = connection.ProxyPort();
    report.context.proxyCredentials = report.route.viaProxy && !connection.ProxyUserName().empty();
  }
  report.diagnosis = Diagnose(report.result, report.context, options_.language);
  say(text_.Outcome(report));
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
    db::TUniConnection& way = i == 0 ? connection : *fresh.UniConnectionMySQL;
    way.SetLimits(connection.Limits());
    reports.push_back(Attempt(way, input, index, count, true));
    input.password.Clear();
    if (reports.back().result.outcome == Outcome::success) {
      system_->worked = static_cast<int>(i);
      for (std::size_t r = before; r + 1 < reports.size(); ++r) reports[r].superseded = true;
      break;
    }
  }
  entry_.clear();
  Say(ListVerdict(*system_, !AllBlank(proxy_.user), options_.language));
}

std::optional<AttemptReport> ConsoleCheck::AttemptUnlessInterrupted(db::TUniConnection& connection, int index,
                                                                    int count, bool stepByStep) {
  // Shared with the thread, which may outlive this call when abandoned.
  struct Shared {
    std::mutex mutex;
    std::condition_variable ended;
    std::optional<AttemptReport> report;
  };
  const auto shared = std::make_shared<Shared>();
  std::thread worker([this, &connection, index, count, stepByStep, shared] {
    AttemptReport report = Attempt(connection, proxy_, index, count, stepByStep);
    const std::lock_guard<std::mutex> lock(shared->mutex);
    shared->report = std::move(report);
    shared->ended.notify_one();
  });
  std::unique_lock<std::mutex> lock(shared->mutex);
  // The interrupt handler cannot wake a waiter: look every 20 ms.
  while (!shared->report && !Interrupted()) shared->ended.wait_for(lock, std::chrono::milliseconds(20));
  if (!shared->report) {
    // An attempt held by a slow peer could take up to the deadline: the
    // run ends now, and the process with it (Finish), so the abandoned
    // attempt never touches what this frame owns after it is gone.
    lock.unlock();
    worker.detach();
    return std::nullopt;
  }
  lock.unlock();
  worker.join();
  return std::move(shared->report);
}

int ConsoleCheck::Report(const std::vector<AttemptReport>& reports, const RunSummary& run,
                         const DiagnosisContext& server) {
  int exitCode = reports.empty() ? kExitFailed : ExitCode(reports);
  const bool repeated = options_.count.has_value();
  switch (options_.format) {
    case Format::text:
      if (repeated) {
        WriteOut(text_.RunSummaryText(reports, run));
      } else if (run.interrupted) {
        WriteOut(options_.language == Language::en ? "\nInterrupted: the attempt in progress was abandoned.\n"
                                                   : "\nMegszakítva: a folyamatban lévő kísérlet félbemaradt.\n");
      }
      break;
    case Format::json:
      WriteOut(JsonReport(reports, system_, server, exitCode, repeated || run.interrupted ? &run : nullptr));
      break;
    case Format::nagios: {
      const NagiosThresholds thresholds{options_.warning, options_.critical};
      const PluginOutput plugin =
          NagiosReport(Describe(reports, system_, server, exitCode, &run), run, thresholds, options_.language);
      WriteOut(plugin.text);
      exitCode = plugin.exitCode;
      break;
    }
    case Format::prometheus:
      WriteOut(PrometheusReport(Describe(reports, system_, server, exitCode, &run), run,
                                std::chrono::system_clock::now()));
      break;
  }
  return exitCode;
}

int ConsoleCheck::Run() {
  if (!ChooseProxy()) return options_.format == Format::nagios ? kNagiosUnknown : kExitUsage;
  if (system_ && system_->state == SystemProxy::State::script_failed) {
    // No answer to try: the script itself is the cause.
    Adatok::TAdat adat;
    const DiagnosisContext server = ServerContext(*adat.UniConnectionMySQL);
    Say(ScriptFailureText(*system_, server, options_.language));
    return Report({}, RunSummary{}, server);
  }
  if (options_.both && !proxy_.UsesProxy()) {
    // --system-proxy found none: there is one way only, and it was said so.
    Say("\n");
  }
  if (!AskPassword()) {
    proxy_.password.Clear();
    return options_.format == Format::nagios ? kNagiosUnknown : kExitUsage;
  }

  Adatok::TAdat adat;
  db::TUniConnection& connection = *adat.UniConnectionMySQL;
  db::TimeLimits limits = connection.Limits();
  limits.attempt = options_.deadline;
  connection.SetLimits(limits);
  std::vector<AttemptReport> reports;
  const bool both = options_.both && proxy_.UsesProxy();
  // A list of several entries is tried once, entry by entry; a repeated
  // run (--count) goes through the first entry, as ChooseProxy set it.
  const bool entries = system_ && system_->state == SystemProxy::State::proxy && system_->candidates.size() > 1 &&
                       !options_.count;
  if (entries) {
    const int count = static_cast<int>(system_->candidates.size()) + (both ? 1 : 0);
    if (both) {
      reports.push_back(Attempt(connection, ProxyInput{}, 1, count, true));
      Say("\n");
    }
    TryEntries(connection, reports, both ? 2 : 1, count);
    if (both) Say(text_.Summary(reports));
    proxy_.password.Clear();
    RunStatistics statistics;
    for (const AttemptReport& r : reports) statistics.Add(r.result);
    return Report(reports, statistics.Summary(), ServerContext(connection));
  }
  if (both) {
    reports.push_back(Attempt(connection, ProxyInput{}, 1, 2, true));
    Say("\n");
    entry_ = firstEntry_;
    reports.push_back(Attempt(connection, proxy_, 2, 2, true));
    Say(text_.Summary(reports));
    proxy_.password.Clear();
    return Report(reports, RunSummary{}, ServerContext(connection));
  }

  entry_ = firstEntry_;
  // From here an interrupt ends the run with what it has.
  CatchInterrupts();
  const int count = options_.count.value_or(1);
  const bool repeated = options_.count.has_value();
  RunStatistics statistics;
  bool abandoned = false;
  if (repeated) Say(text_.RunHeader(RouteOf(proxy_, proxySource_), ServerContext(connection), count, options_.interval));
  for (int i = 1; i <= count && !Interrupted(); ++i) {
    std::optional<AttemptReport> report = AttemptUnlessInterrupted(connection, i, count, !repeated);
    if (!report) {
      abandoned = true;
      break;
    }
    statistics.Add(report->result);
    reports.push_back(std::move(*report));
    if (repeated) Say(text_.AttemptLine(reports.back(), i, count));
    // The same settings are rejected the same way every time.
    if (reports.back().result.outcome == Outcome::settings_rejected) break;
    if (i < count && !WaitUnlessInterrupted(options_.interval)) break;
  }
  RunSummary run = statistics.Summary();
  run.interrupted = Interrupted();
  const int exitCode = Report(reports, run, ServerContext(connection));
  if (abandoned) {
    // The abandoned attempt still runs on its thread, on this frame's
    // connection: the process ends here, before the frame does.
    ReportDone();
    std::_Exit(exitCode);
  }
  proxy_.password.Clear();
  ReportDone();
  return exitCode;
}

}  // namespace

int VelmorMain(int argc, char** argv) {
  const ProcessInfo info = ReadProcessInfo(argc, argv);
  const ParsedCommandLine parsed = ParseCommandLine(info.params);
  const TextReport text(parsed.language);
  if (parsed.error) {
    if (parsed.format == Format::nagios) {
      // The plugin's one line: the first line of the complaint.
      std::string usage = text.Usage(*parsed.error);
      usage = usage.substr(0, usage.find('\n'));
      const std::string prefix = "VelmorCheckCli: ";
      if (usage.rfind(prefix, 0) == 0) usage.erase(0, prefix.size());
      const PluginOutput plugin = NagiosUnknown(usage);
      WriteOut(plugin.text);
      return plugin.exitCode;
    }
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
