// VelmorCheckCli: the console check for network administrators. It makes the
// window's one connection attempt (same account, connect string, proxy pairs
// and 15-s limits, and a deadline on the whole attempt), shows each step as it
// happens, then the window's own result texts and a diagnosis that names the
// failing step and the rule to ask for. --transfer and --hold go beyond the
// window: a long answer and an idle time on the same session. With --count it repeats the attempt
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
#include "cli/JsonReport.h"
#include "cli/MonitorReport.h"
#include "cli/Report.h"
#include "cli/RunStatistics.h"
#include "cli/RunText.h"
#include "cli/SystemProxy.h"
#include "cli/SystemProxyReport.h"
#include "cli/TextReport.h"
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
  c.transferBytes = connection.AfterLogin().transferBytes;
  c.hold = connection.AfterLogin().hold;
  return c;
}

// One way the run tries: directly, through a proxy, or an entry of the
// system's answer that the check cannot try and only names.
struct Way {
  enum class Kind { direct, proxy, skipped };
  Kind kind = Kind::direct;
  // The proxy options as given (or the system's one proxy): all four go
  // into the connect string as the window's edits would, whatever the host.
  bool typed = false;
  Text host;  // an entry's proxy
  Text port;
  std::string source = "command line";  // where the proxy came from
  Text entry;                           // the entry of the system's answer it is; empty for none
  int candidate = -1;                   // its place in the system's answer
  bool directSide = false;              // --both: the direct way the proxy's is compared with
  bool listed = false;                  // an entry of a list tried until one gets through
};

// The console's standard output, shared with an attempt's thread: once the
// last words of the run are out, an abandoned attempt cannot add a line
// after them, nor cut into them.
class Output {
 public:
  explicit Output(bool progress) : progress_(progress) {}

  // A line of progress: the text format only.
  void Say(const std::string& text) {
    if (!progress_) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!closed_) WriteOut(text);
  }
  // The run's report, whatever the format; nothing is written after it.
  void Last(const std::string& text) {
    const std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    WriteOut(text);
  }

 private:
  const bool progress_;
  std::mutex mutex_;
  bool closed_ = false;
};

class ConsoleCheck {
 public:
  explicit ConsoleCheck(const CliOptions& options)
      : options_(options), text_(options.language), out_(options.format == Format::text) {}

  int Run();

 private:
  // The proxy the attempt goes through: typed options or the system's.
  // False (after saying why) when it cannot be used.
  bool ChooseProxy();
  bool AskPassword();
  // The ways the run tries, in order: with --both the direct way first;
  // the system's list entry by entry; otherwise the one proxy (or none).
  std::vector<Way> Plan() const;
  // `stepByStep`: the header, each step and the verdict as they come;
  // otherwise the attempt says nothing itself.
  AttemptReport Attempt(db::TUniConnection& connection, const Way& way, int index, int count, bool stepByStep);
  // The attempt on a thread of its own while this one watches for an
  // interrupt: nothing when one came first, and the attempt is abandoned.
  std::optional<AttemptReport> AttemptUnlessInterrupted(db::TUniConnection& connection, const Way& way, int index,
                                                        int count, bool stepByStep);
  // The run's report in the chosen format and its exit code.
  int Report(const std::vector<AttemptReport>& reports, const RunSummary& run, const DiagnosisContext& server);
  // A reason the check cannot start: a monitoring plugin's UNKNOWN line, or
  // a complaint on standard error.
  int Refuse(const std::string& reason);

  const CliOptions& options_;
  TextReport text_;
  Output out_;
  ProxyInput proxy_;
  bool havePassword_ = false;
  std::string proxySource_ = "command line";
  std::optional<SystemProxy> system_;
  Text firstEntry_;  // the first entry of the system's answer that can be tried, which proxy_ holds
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
  out_.Say(note);
  if (system_->state != SystemProxy::State::proxy) return true;
  proxySource_ = SystemProxySource(*system_);
  // The first entry that can be tried is the way of a single attempt and of
  // a repeated run, and it stands for the whole list when the password is
  // asked; only a fixed setting carries credentials.
  for (ProxyCandidate& c : system_->candidates) {
    if (c.kind == ProxyCandidate::Kind::unsupported) continue;
    firstEntry_ = FromUtf8(c.entry);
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

int ConsoleCheck::Refuse(const std::string& reason) {
  if (options_.format == Format::nagios) {
    std::string line = reason;
    while (!line.empty() && line.back() == '\n') line.pop_back();
    const PluginOutput plugin = NagiosUnknown(line);
    out_.Last(plugin.text);
    return plugin.exitCode;
  }
  WriteErr("VelmorCheckCli: " + reason);
  return kExitUsage;
}

std::vector<Way> ConsoleCheck::Plan() const {
  std::vector<Way> ways;
  const bool proxied = proxy_.UsesProxy();
  if (options_.both && proxied) {
    Way direct;
    direct.directSide = true;
    ways.push_back(direct);
  }
  // A list of several entries is tried once, entry by entry; a repeated
  // run (--count) goes through the first entry, as ChooseProxy set it.
  if (system_ && system_->state == SystemProxy::State::proxy && system_->candidates.size() > 1 && !options_.count) {
    for (std::size_t i = 0; i < system_->candidates.size(); ++i) {
      const ProxyCandidate& c = system_->candidates[i];
      Way way;
      way.entry = FromUtf8(c.entry);
      way.candidate = static_cast<int>(i);
      way.listed = true;
      way.source = proxySource_;
      if (c.kind == ProxyCandidate::Kind::unsupported) {
        way.kind = Way::Kind::skipped;
      } else if (c.kind == ProxyCandidate::Kind::proxy) {
        way.kind = Way::Kind::proxy;
        way.host = c.endpoint.host;
        way.port = c.endpoint.port;
      }
      ways.push_back(std::move(way));
    }
    return ways;
  }
  Way way;
  way.kind = proxied ? Way::Kind::proxy : Way::Kind::direct;
  way.typed = true;
  way.source = proxySource_;
  way.entry = firstEntry_;
  ways.push_back(std::move(way));
  return ways;
}

AttemptReport ConsoleCheck::Attempt(db::TUniConnection& connection, const Way& way, int index, int count,
                                    bool stepByStep) {
  const auto say = [this, stepByStep](const std::string& text) {
    if (stepByStep) out_.Say(text);
  };
  // The window's four edits for this way: a proxy's carries the user and
  // password that were given or asked for.
  ProxyInput input;
  if (way.typed) {
    input = proxy_;
  } else if (way.kind == Way::Kind::proxy) {
    input.host = way.host;
    input.port = way.port;
    input.user = proxy_.user;
    input.password = proxy_.password;
  }
  AttemptReport report;
  report.route = RouteOf(input, way.source);
  report.directSide = way.directSide;
  report.context = ServerContext(connection);
  report.context.viaProxy = report.route.viaProxy;
  report.context.proxyHost = report.route.proxyHost;
  report.context.proxyCredentials = report.route.credentials;
  report.context.systemEntry = way.entry;
  say(text_.Header(report.route, report.context, index, count));

  report.result = RunAttempt(connection, input, [&](const StepRecord& step) {
    if (step.ok) say(text_.Progress(step, report.route, report.context));
  });
  input.password.Clear();
  if (report.result.outcome != Outcome::settings_rejected) {
    // What the connection made of the typed values decides the diagnosis.
    report.context.proxyPort = connection.ProxyPort();
    report.context.proxyCredentials = report.route.viaProxy && !connection.ProxyUserName().empty();
  }
  report.diagnosis = Diagnose(report.result, report.context, options_.language);
  say(text_.Outcome(report));
  return report;
}

std::optional<AttemptReport> ConsoleCheck::AttemptUnlessInterrupted(db::TUniConnection& connection, const Way& way,
                                                                    int index, int count, bool stepByStep) {
  // Shared with the thread, which may outlive this call when abandoned.
  struct Shared {
    std::mutex mutex;
    std::condition_variable ended;
    std::optional<AttemptReport> report;
  };
  const auto shared = std::make_shared<Shared>();
  std::thread worker([this, &connection, &way, index, count, stepByStep, shared] {
    AttemptReport report = Attempt(connection, way, index, count, stepByStep);
    const std::lock_guard<std::mutex> lock(shared->mutex);
    shared->report = std::move(report);
    shared->ended.notify_one();
  });
  std::unique_lock<std::mutex> lock(shared->mutex);
  // The interrupt handler cannot wake a waiter: look every 20 ms.
  while (!shared->report && !Interrupted()) shared->ended.wait_for(lock, std::chrono::milliseconds(20));
  if (!shared->report) {
    // An attempt held by a slow peer could take up to the deadline: the
    // run ends now, and the process with it, so the abandoned attempt never
    // touches what the run owns after it is gone.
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
  const bool repeated = options_.count.has_value();
  const CheckDescription check = Describe(reports, system_, server, repeated || run.interrupted ? &run : nullptr);
  switch (options_.format) {
    case Format::text:
      if (repeated) {
        out_.Last(RunText(options_.language).RunSummaryText(reports, run));
      } else if (run.interrupted) {
        out_.Last(text_.Interrupted());
      } else {
        out_.Last(text_.Conclusion(check));
      }
      return check.exitCode;
    case Format::json:
      out_.Last(JsonReport(check));
      return check.exitCode;
    case Format::nagios: {
      const PluginOutput plugin =
          NagiosReport(check, run, NagiosThresholds{options_.warning, options_.critical}, options_.language);
      out_.Last(plugin.text);
      return plugin.exitCode;
    }
    case Format::prometheus:
      out_.Last(PrometheusReport(check, run, std::chrono::system_clock::now()));
      return check.exitCode;
  }
  return check.exitCode;
}

int ConsoleCheck::Run() {
  if (!ChooseProxy()) return options_.format == Format::nagios ? kNagiosUnknown : kExitUsage;
  if (system_ && system_->state == SystemProxy::State::script_failed) {
    // No answer to try: the script itself is the cause.
    Adatok::TAdat adat;
    const DiagnosisContext server = ServerContext(*adat.UniConnectionMySQL);
    out_.Say(ScriptFailureText(*system_, server, options_.language));
    return Report({}, RunSummary{}, server);
  }
  if (options_.both && !proxy_.UsesProxy()) {
    // --system-proxy found none: there is one way only, and it was said so.
    out_.Say("\n");
  }
  if (!AskPassword()) {
    proxy_.password.Clear();
    return options_.format == Format::nagios ? kNagiosUnknown : kExitUsage;
  }

  const std::vector<Way> ways = Plan();
  // Each way starts as the window does, on a data module of its own: a
  // connect string without proxy pairs leaves the last one's proxy set. All
  // live until the run ends, since an abandoned attempt still uses its own.
  std::vector<std::unique_ptr<Adatok::TAdat>> modules;
  for (std::size_t i = 0; i < ways.size(); ++i) {
    modules.push_back(std::make_unique<Adatok::TAdat>());
    db::TUniConnection& connection = *modules.back()->UniConnectionMySQL;
    db::TimeLimits limits = connection.Limits();
    limits.attempt = options_.deadline;
    connection.SetLimits(limits);
    connection.SetAfterLogin({options_.transfer, options_.hold});
  }
  const DiagnosisContext server = ServerContext(*modules.front()->UniConnectionMySQL);

  // From here an interrupt ends the run with what it has.
  CatchInterrupts();
  const bool repeated = options_.count.has_value();
  const int rounds = options_.count.value_or(1);
  const int count = repeated ? rounds : static_cast<int>(ways.size());
  if (repeated) {
    out_.Say(RunText(options_.language).RunHeader(RouteOf(proxy_, proxySource_), server, rounds, options_.interval));
  }
  std::vector<AttemptReport> reports;
  RunStatistics statistics;
  bool abandoned = false;
  for (int round = 1; round <= rounds && !abandoned && !Interrupted(); ++round) {
    std::optional<std::size_t> listStart;  // the first report of the system's list
    for (std::size_t w = 0; w < ways.size(); ++w) {
      const Way& way = ways[w];
      const int index = repeated ? round : static_cast<int>(w) + 1;
      if (!repeated && w > 0) out_.Say("\n");
      if (way.kind == Way::Kind::skipped) {
        out_.Say(SkippedEntry(system_->candidates[static_cast<std::size_t>(way.candidate)], index, count,
                              options_.language));
        continue;
      }
      if (way.listed && !listStart) listStart = reports.size();
      std::optional<AttemptReport> report =
          AttemptUnlessInterrupted(*modules[w]->UniConnectionMySQL, way, index, count, !repeated);
      if (!report) {
        abandoned = true;
        break;
      }
      statistics.Add(report->result);
      reports.push_back(std::move(*report));
      if (repeated) out_.Say(RunText(options_.language).AttemptLine(reports.back(), index, count));
      if (way.listed && reports.back().result.outcome == Outcome::success) {
        // As a browser does: the rest of the list is not tried, and the
        // entries before this one were only in the way.
        system_->worked = way.candidate;
        for (std::size_t r = *listStart; r + 1 < reports.size(); ++r) reports[r].superseded = true;
        break;
      }
    }
    if (abandoned || reports.empty()) break;
    // The same settings are rejected the same way every time.
    if (reports.back().result.outcome == Outcome::settings_rejected) break;
    if (round < rounds && !WaitUnlessInterrupted(options_.interval)) break;
  }
  RunSummary run = statistics.Summary();
  run.interrupted = Interrupted();
  const int exitCode = Report(reports, run, server);
  proxy_.password.Clear();
  ReportDone();
  if (abandoned) {
    // The abandoned attempt still runs on its thread, on the run's data
    // module: the process ends here, before the module does.
    std::_Exit(exitCode);
  }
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
