#include "cli/CliOptions.h"

#include <set>
#include <string>

namespace velmor::cli {

namespace {

Text Number(std::size_t n) {
  const std::string digits = std::to_string(n);
  return Text(digits.begin(), digits.end());
}

bool StartsWith(TextView text, TextView prefix) { return text.substr(0, prefix.size()) == prefix; }

std::optional<Format> FormatNamed(TextView value) {
  if (value == u"text") return Format::text;
  if (value == u"json") return Format::json;
  if (value == u"nagios") return Format::nagios;
  if (value == u"prometheus") return Format::prometheus;
  return std::nullopt;
}

// Seconds as a decimal number ("1", "0.25") in units of 10^-places s, up to
// `maxSeconds`. Beyond `places` digits a value is refused, or, when
// `dropFiner`, read to the unit and the rest dropped.
std::optional<long long> DecimalSeconds(TextView value, int places, long long maxSeconds, bool dropFiner) {
  long long whole = 0;
  long long fraction = 0;
  int written = -1;  // digits after the point; -1 before it
  bool digits = false;
  for (char16_t c : value) {
    if (c == u'.' && written < 0 && digits) {
      written = 0;
      continue;
    }
    if (c < u'0' || c > u'9') return std::nullopt;
    digits = true;
    if (written < 0) {
      whole = whole * 10 + (c - u'0');
      if (whole > maxSeconds) return std::nullopt;
    } else if (++written <= places) {
      fraction = fraction * 10 + (c - u'0');
    } else if (!dropFiner) {
      return std::nullopt;
    }
  }
  if (!digits || written == 0) return std::nullopt;
  long long unit = 1;
  for (int p = 0; p < places; ++p) unit *= 10;
  for (int p = written < 0 ? 0 : written; p < places; ++p) fraction *= 10;
  const long long total = whole * unit + fraction;
  if (total > maxSeconds * unit) return std::nullopt;
  return total;
}

// Seconds with at most three places, in milliseconds.
std::optional<std::chrono::milliseconds> Seconds(TextView value, long long maxSeconds) {
  const auto ms = DecimalSeconds(value, 3, maxSeconds, false);
  if (!ms) return std::nullopt;
  return std::chrono::milliseconds(*ms);
}

// A threshold: any decimal number ("2", "0.0005"), as monitoring plugins
// take it, to the microsecond the attempts are timed in; finer places
// cannot change how a time in whole microseconds compares with it.
std::optional<std::chrono::microseconds> Threshold(TextView value, long long maxSeconds) {
  const auto us = DecimalSeconds(value, 6, maxSeconds, true);
  if (!us) return std::nullopt;
  return std::chrono::microseconds(*us);
}

// A whole number from 1 to `max`.
std::optional<int> Count(TextView value, int max) {
  long long n = 0;
  for (char16_t c : value) {
    if (c < u'0' || c > u'9') return std::nullopt;
    n = n * 10 + (c - u'0');
    if (n > max) return std::nullopt;
  }
  if (value.empty() || n < 1) return std::nullopt;
  return static_cast<int>(n);
}

// A size for --transfer: a whole number of bytes, or of KiB or MiB with a
// K or M after it ("64K", "16M"), from kMinTransfer to kMaxTransfer.
std::optional<std::uint64_t> TransferSize(TextView value) {
  std::uint64_t unit = 1;
  if (!value.empty() && (value.back() == u'K' || value.back() == u'k')) unit = 1024;
  if (!value.empty() && (value.back() == u'M' || value.back() == u'm')) unit = 1024 * 1024;
  if (unit != 1) value.remove_suffix(1);
  if (value.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char16_t c : value) {
    if (c < u'0' || c > u'9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - u'0');
    if (n * unit > kMaxTransfer) return std::nullopt;
  }
  if (n * unit < kMinTransfer) return std::nullopt;
  return n * unit;
}

// A day: longer is a typo (milliseconds for seconds), not a plan.
constexpr long long kMaxSeconds = 86400;
constexpr int kMaxCount = 1000000;

class Parser {
 public:
  explicit Parser(const std::vector<Text>& params) : params_(params) {}

  ParsedCommandLine Run() {
    // --lang first, so that any complaint below speaks the language asked for.
    for (std::size_t i = 0; i < params_.size(); ++i) {
      if (params_[i] == u"--lang" || StartsWith(params_[i], u"--lang=")) {
        if (const auto language = LanguageAt(i)) out_.language = *language;
      }
      if (params_[i] == u"--json") out_.format = Format::json;
      if (params_[i] == u"--format" || StartsWith(params_[i], u"--format=")) {
        if (const auto format = FormatNamed(ValueAt(i))) out_.format = *format;
      }
    }
    for (index_ = 0; index_ < params_.size() && !out_.error; ++index_) Take(params_[index_]);
    if (!out_.error) CheckCombination();
    out_.options.language = out_.language;
    return std::move(out_);
  }

 private:
  // The value of the --lang at `i` (after its "=", or the next parameter),
  // when it names a language we speak.
  std::optional<Language> LanguageAt(std::size_t i) const {
    const Text value = ValueAt(i);
    if (value == u"hu") return Language::hu;
    if (value == u"en") return Language::en;
    return std::nullopt;
  }

  // The value of the option at `i` (after its "=", or the next parameter).
  Text ValueAt(std::size_t i) const {
    const Text& param = params_[i];
    if (const auto eq = param.find(u'='); eq != Text::npos) return param.substr(eq + 1);
    if (i + 1 < params_.size()) return params_[i + 1];
    return {};
  }

  void Fail(UsageFault fault, Text arg = {}, Text other = {}) {
    if (!out_.error) out_.error = UsageError{fault, std::move(arg), std::move(other)};
  }

  // Each numeric option once; a value it cannot use names only the option.
  template <typename T, typename Parse>
  void SetNumber(T& slot, TextView name, const std::optional<std::size_t>& eq, const Text& param, Parse parse,
                 UsageFault fault = UsageFault::bad_number) {
    if (!seenNumbers_.insert(Text(name)).second) return Fail(UsageFault::repeated_option, Text(name));
    const std::optional<Text> value = Value(name, eq, param);
    if (!value) return;
    const auto number = parse(*value);
    if (!number) return Fail(fault, Text(name));
    slot = *number;
  }

  // The option's value: after "=", or the next parameter.
  std::optional<Text> Value(TextView name, const std::optional<std::size_t>& eq, const Text& param) {
    if (eq) return param.substr(*eq + 1);
    if (index_ + 1 >= params_.size() || StartsWith(params_[index_ + 1], u"--")) {
      Fail(UsageFault::missing_value, Text(name));
      return std::nullopt;
    }
    return params_[++index_];
  }

  void SetText(std::optional<Text>& slot, TextView name, const std::optional<std::size_t>& eq, const Text& param) {
    if (slot) return Fail(UsageFault::repeated_option, Text(name));
    if (auto v = Value(name, eq, param)) slot = std::move(*v);
  }

  void SetFlag(bool& flag, TextView name, const std::optional<std::size_t>& eq) {
    // A flag given a value is a typo we would rather hear about.
    if (eq) return Fail(UsageFault::unknown_option, Text(name) + u"=");
    if (flag) return Fail(UsageFault::repeated_option, Text(name));
    flag = true;
  }

  void Take(const Text& param) {
    if (!StartsWith(param, u"-") && param != u"/?") {
      return Fail(UsageFault::unexpected_argument, Number(index_ + 1));
    }
    std::optional<std::size_t> eq;
    if (const auto at = param.find(u'='); at != Text::npos) eq = at;
    // Only the name is ever repeated back: what follows "=" may be a secret.
    const Text name = eq ? param.substr(0, *eq) : param;
    CliOptions& o = out_.options;
    if (name == u"--proxy-host") return SetText(o.proxyHost, name, eq, param);
    if (name == u"--proxy-port") return SetText(o.proxyPort, name, eq, param);
    if (name == u"--proxy-user") return SetText(o.proxyUser, name, eq, param);
    if (name == u"--proxy-password-stdin") return SetFlag(o.proxyPasswordStdin, name, eq);
    if (name == u"--system-proxy") return SetFlag(o.systemProxy, name, eq);
    if (name == u"--both") return SetFlag(o.both, name, eq);
    if (name == u"--json") {
      if (seenFormat_) return Fail(UsageFault::conflicting_options, u"--json", u"--format");
      o.format = Format::json;
      return SetFlag(o.json, name, eq);
    }
    if (name == u"--format") {
      if (seenFormat_) return Fail(UsageFault::repeated_option, name);
      if (o.json) return Fail(UsageFault::conflicting_options, name, u"--json");
      seenFormat_ = true;
      const std::optional<Text> value = Value(name, eq, param);
      if (!value) return;
      const std::optional<Format> format = FormatNamed(*value);
      if (!format) return Fail(UsageFault::bad_format, *value);
      o.format = *format;
      o.json = *format == Format::json;
      return;
    }
    const auto seconds = [](TextView v) { return Seconds(v, kMaxSeconds); };
    if (name == u"--count") return SetNumber(o.count, name, eq, param, [](TextView v) { return Count(v, kMaxCount); });
    if (name == u"--interval") return SetNumber(o.interval, name, eq, param, seconds);
    if (name == u"--deadline") {
      deadlineGiven_ = true;
      return SetNumber(o.deadline, name, eq, param, seconds);
    }
    if (name == u"--hold") return SetNumber(o.hold, name, eq, param, seconds);
    if (name == u"--transfer") {
      if (!seenNumbers_.insert(Text(name)).second) return Fail(UsageFault::repeated_option, Text(name));
      const std::optional<Text> value = Value(name, eq, param);
      if (!value) return;
      const std::optional<std::uint64_t> size = TransferSize(*value);
      if (!size) return Fail(UsageFault::bad_transfer_size, *value);
      o.transfer = *size;
      return;
    }
    const auto threshold = [](TextView v) { return Threshold(v, kMaxSeconds); };
    if (name == u"--warning") return SetNumber(o.warning, name, eq, param, threshold, UsageFault::bad_threshold);
    if (name == u"--critical") return SetNumber(o.critical, name, eq, param, threshold, UsageFault::bad_threshold);
    if (name == u"--help" || name == u"-h" || name == u"/?") return SetFlag(o.help, u"--help", eq);
    if (name == u"--version") return SetFlag(o.version, name, eq);
    if (name == u"--proxy-password" || name == u"--password") return Fail(UsageFault::password_on_command_line);
    if (name == u"--lang") {
      if (seenLang_) return Fail(UsageFault::repeated_option, name);
      seenLang_ = true;
      const std::optional<Text> value = Value(name, eq, param);
      if (!value) return;
      if (*value != u"hu" && *value != u"en") return Fail(UsageFault::bad_language, *value);
      return;
    }
    Fail(UsageFault::unknown_option, name);
  }

  void CheckCombination() {
    CliOptions& o = out_.options;
    if (o.help || o.version) return;
    // The window's limit covers a login; what is asked on top of it gets
    // its own time, unless the deadline was given.
    if (!deadlineGiven_) o.deadline += o.hold.value_or(std::chrono::milliseconds(0)) + TransferAllowance(o.transfer);
    if (o.systemProxy && o.proxyHost) return Fail(UsageFault::system_proxy_and_proxy_host, u"--proxy-host");
    if (o.systemProxy && o.proxyPort) return Fail(UsageFault::system_proxy_and_proxy_host, u"--proxy-port");
    // A blank host is no proxy, in the window and here.
    if (o.both && !o.systemProxy && (!o.proxyHost || AllBlank(*o.proxyHost))) {
      return Fail(UsageFault::both_without_proxy);
    }
    // --both compares two ways once; a monitoring format watches one way.
    if (o.both && o.count) return Fail(UsageFault::conflicting_options, u"--both", u"--count");
    if (o.both && (o.format == Format::nagios || o.format == Format::prometheus)) {
      return Fail(UsageFault::conflicting_options, u"--both", u"--format");
    }
    if (o.format != Format::nagios) {
      if (o.warning) return Fail(UsageFault::thresholds_without_nagios, u"--warning");
      if (o.critical) return Fail(UsageFault::thresholds_without_nagios, u"--critical");
    }
  }

  const std::vector<Text>& params_;
  std::size_t index_ = 0;
  bool seenLang_ = false;
  bool seenFormat_ = false;
  bool deadlineGiven_ = false;
  std::set<Text> seenNumbers_;
  ParsedCommandLine out_;
};

}  // namespace

std::chrono::milliseconds TransferAllowance(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  return std::chrono::seconds(static_cast<long long>((bytes + kMiB - 1) / kMiB));
}

ParsedCommandLine ParseCommandLine(const std::vector<Text>& params) { return Parser(params).Run(); }

}  // namespace velmor::cli
