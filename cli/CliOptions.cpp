#include "cli/CliOptions.h"

#include <string>

namespace velmor::cli {

namespace {

Text Number(std::size_t n) {
  const std::string digits = std::to_string(n);
  return Text(digits.begin(), digits.end());
}

bool StartsWith(TextView text, TextView prefix) { return text.substr(0, prefix.size()) == prefix; }

class Parser {
 public:
  explicit Parser(const std::vector<Text>& params) : params_(params) {}

  ParsedCommandLine Run() {
    // --lang first, so that any complaint below speaks the language asked for.
    for (std::size_t i = 0; i < params_.size(); ++i) {
      if (params_[i] == u"--lang" || StartsWith(params_[i], u"--lang=")) {
        if (const auto language = LanguageAt(i)) out_.language = *language;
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
    const Text& param = params_[i];
    Text value;
    if (const auto eq = param.find(u'='); eq != Text::npos) {
      value = param.substr(eq + 1);
    } else if (i + 1 < params_.size()) {
      value = params_[i + 1];
    }
    if (value == u"hu") return Language::hu;
    if (value == u"en") return Language::en;
    return std::nullopt;
  }

  void Fail(UsageFault fault, Text arg = {}) {
    if (!out_.error) out_.error = UsageError{fault, std::move(arg)};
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
    if (name == u"--json") return SetFlag(o.json, name, eq);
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
    const CliOptions& o = out_.options;
    if (o.help || o.version) return;
    if (o.systemProxy && o.proxyHost) return Fail(UsageFault::system_proxy_and_proxy_host, u"--proxy-host");
    if (o.systemProxy && o.proxyPort) return Fail(UsageFault::system_proxy_and_proxy_host, u"--proxy-port");
    if (o.both && !o.systemProxy && (!o.proxyHost || o.proxyHost->empty())) Fail(UsageFault::both_without_proxy);
  }

  const std::vector<Text>& params_;
  std::size_t index_ = 0;
  bool seenLang_ = false;
  ParsedCommandLine out_;
};

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<Text>& params) { return Parser(params).Run(); }

}  // namespace velmor::cli
