/*
 * Table tests for ParseCommandLine: each case gives the parameters after the program name and
 * either the UsageFault with the argument it names, or the options the parse must fill. Four
 * tables cover the proxy options and flags, the monitoring counts, durations and formats, and
 * transfer sizes and holds with the deadline they add; two small tests check that the language and
 * format of a complaint are still learnt from parameters after the faulty one. A fault case checks
 * only the fault and what it names, not the options.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "cli/CliOptions.h"

namespace velmor::cli {
namespace {

// Fields follow aggregate order, so a row sets them by position: in the "flags and English" row
// the five booleans after the three empty proxy values are passwordStdin false, systemProxy true,
// both true, json true and help false, then Language::en.
struct OptionsCase {
  const char* name;
  std::vector<Text> params;
  // An empty fault expects success; otherwise faultArg is what the complaint names: the option's
  // name for most faults, the value for bad_language, the position for unexpected_argument ("3"
  // for hunter2 after --proxy-user bob), and empty for password_on_command_line, so the password
  // is not repeated.
  std::optional<UsageFault> fault = {};
  Text faultArg = {};
  // Checked when there is no fault:
  std::optional<Text> host = {};
  std::optional<Text> port = {};
  std::optional<Text> user = {};
  bool passwordStdin = false;
  // systemProxy cannot stand with --proxy-host or --proxy-port; the fault names whichever of the
  // two was given.
  bool systemProxy = false;
  // both needs a proxy: --system-proxy counts as one, but a host that is empty or only blanks and
  // tabs is refused with both_without_proxy.
  bool both = false;
  bool json = false;
  // help wins over the missing proxy of --both: --both -h parses as help with no fault.
  bool help = false;
  Language language = Language::hu;
  bool tls = false;
};

// clang-format off
const OptionsCase kCases[] = {
    {"nothing: direct, Hungarian", {}, {}, {}, {}, {}, {}},
    {"all proxy options, both forms",
     {u"--proxy-host", u"proxy.local", u"--proxy-port=8080", u"--proxy-user=J\u00f3zsef", u"--proxy-password-stdin"},
     {}, {}, u"proxy.local", u"8080", u"J\u00f3zsef", true},
    {"values are kept as typed", {u"--proxy-host= p ", u"--proxy-port", u"abc"}, {}, {}, u" p ", u"abc", {}},
    {"an empty value is a value", {u"--proxy-host="}, {}, {}, u"", {}, {}},
    {"flags and English", {u"--json", u"--lang", u"en", u"--system-proxy", u"--both"}, {}, {}, {}, {}, {},
     false, true, true, true, false, Language::en},
    {"--lang=en", {u"--lang=en"}, {}, {}, {}, {}, {}, false, false, false, false, false, Language::en},
    {"help wins over a missing proxy for --both", {u"--both", u"-h"}, {}, {}, {}, {}, {},
     false, false, true, false, true},
    {"/? is help", {u"/?"}, {}, {}, {}, {}, {}, false, false, false, false, true},
    {"--tls", {u"--tls", u"--proxy-host", u"p"}, {}, {}, u"p", {}, {}, false, false, false, false, false,
     Language::hu, true},
    {"port and user without a host, as the window allows", {u"--proxy-port", u"1", u"--proxy-user", u"u"}, {}, {},
     {}, u"1", u"u"},

    {"unknown option: only its name is repeated", {u"--proxy-pasword=hunter2"}, UsageFault::unknown_option,
     u"--proxy-pasword"},
    {"the password option is refused without echo", {u"--proxy-password=hunter2"},
     UsageFault::password_on_command_line, u""},
    {"the password option without a value", {u"--proxy-password", u"hunter2"}, UsageFault::password_on_command_line,
     u""},
    {"a stray word is named by position only", {u"--proxy-user", u"bob", u"hunter2"},
     UsageFault::unexpected_argument, u"3"},
    {"missing value at the end", {u"--proxy-host"}, UsageFault::missing_value, u"--proxy-host"},
    {"an option is not taken for a value", {u"--proxy-port", u"--json"}, UsageFault::missing_value,
     u"--proxy-port"},
    {"repeated option", {u"--proxy-host", u"a", u"--proxy-host=b"}, UsageFault::repeated_option, u"--proxy-host"},
    {"repeated flag", {u"--json", u"--json"}, UsageFault::repeated_option, u"--json"},
    {"repeated --tls", {u"--tls", u"--tls"}, UsageFault::repeated_option, u"--tls"},
    {"--tls takes no value", {u"--tls=required"}, UsageFault::unknown_option, u"--tls="},
    {"a flag with a value", {u"--json=yes"}, UsageFault::unknown_option, u"--json="},
    {"bad language", {u"--lang", u"de"}, UsageFault::bad_language, u"de"},
    {"--both needs a proxy", {u"--both"}, UsageFault::both_without_proxy, u""},
    {"--both with a blank host has none", {u"--both", u"--proxy-host="}, UsageFault::both_without_proxy, u""},
    // Blank, as the window's edit would be: no proxy there either.
    {"--both with a host of blanks has none", {u"--both", u"--proxy-host", u" \t"}, UsageFault::both_without_proxy,
     u""},
    {"--system-proxy excludes --proxy-host", {u"--system-proxy", u"--proxy-host", u"p"},
     UsageFault::system_proxy_and_proxy_host, u"--proxy-host"},
    {"--system-proxy excludes --proxy-port", {u"--system-proxy", u"--proxy-port", u"1"},
     UsageFault::system_proxy_and_proxy_host, u"--proxy-port"},
};
// clang-format on

TEST(CliOptions, Table) {
  for (const OptionsCase& tc : kCases) {
    SCOPED_TRACE(tc.name);
    const ParsedCommandLine p = ParseCommandLine(tc.params);
    if (tc.fault) {
      ASSERT_TRUE(p.error.has_value());
      EXPECT_EQ(p.error->fault, *tc.fault);
      // An unknown name is named without its value or =, while a known flag given a value is named
      // with the =, as in --json= and --tls=.
      EXPECT_EQ(p.error->arg, tc.faultArg);
      continue;
    }
    // The streamed fault is evaluated only when the assertion fails, which is when an error is
    // present, so the dereference is reached only then.
    ASSERT_FALSE(p.error.has_value()) << static_cast<int>(p.error->fault);
    const CliOptions& o = p.options;
    EXPECT_EQ(o.proxyHost, tc.host);
    EXPECT_EQ(o.proxyPort, tc.port);
    EXPECT_EQ(o.proxyUser, tc.user);
    EXPECT_EQ(o.proxyPasswordStdin, tc.passwordStdin);
    EXPECT_EQ(o.systemProxy, tc.systemProxy);
    EXPECT_EQ(o.both, tc.both);
    EXPECT_EQ(o.json, tc.json);
    EXPECT_EQ(o.help, tc.help);
    EXPECT_EQ(o.language, tc.language);
    EXPECT_EQ(o.tls, tc.tls);
  }
}

// A complaint comes in the language asked for, even when --lang stands
// after the fault.
TEST(CliOptions, LanguageOfAComplaint) {
  // --bogus is a fault at the first parameter, yet the parse reads on to --lang en; a bad value
  // such as xx leaves the complaint in Hungarian.
  EXPECT_EQ(ParseCommandLine({u"--bogus", u"--lang", u"en"}).language, Language::en);
  EXPECT_EQ(ParseCommandLine({u"--bogus", u"--lang=xx"}).language, Language::hu);
}

// The options of monitoring: counts, seconds with up to three decimals,
// the formats; a value that is not one is refused without being repeated.
TEST(CliOptions, Monitoring) {
  using ms = std::chrono::milliseconds;
  using us = std::chrono::microseconds;
  // Case is filled by position like OptionsCase; interval defaults to 1000 ms, deadline to 60000
  // ms and the format to text when not given.
  struct Case {
    const char* name;
    std::vector<Text> params;
    std::optional<UsageFault> fault = {};
    Text faultArg = {};
    // faultOther is the second option named by conflicting_options: --json then --format names
    // --format with --json, and --both with --count names --both with --count.
    Text faultOther = {};
    // Checked when there is no fault:
    std::optional<int> count = {};
    // Durations are seconds with at most three decimals, up to a day: 0.25 is 250 ms and 86400 is
    // allowed, while 86400.001, 0.0001, 5., .5 and -1 are bad_number.
    ms interval{1000};
    ms deadline{60000};
    Format format = Format::text;
    // Thresholds take any number of decimals but keep whole microseconds, dropping the rest:
    // 0.0005 is 500 us and 1.23456789 is 1234567 us; above a day is bad_threshold, and both need
    // --format nagios.
    std::optional<us> warning = {};
    std::optional<us> critical = {};
  };
  // clang-format off
  const Case cases[] = {
      {"defaults", {}},
      {"a run", {u"--count", u"5", u"--interval=0.25", u"--deadline", u"2.5"}, {}, {}, {}, 5, ms(250), ms(2500)},
      {"no deadline, no pause", {u"--count=1", u"--interval", u"0", u"--deadline", u"0"}, {}, {}, {}, 1, ms(0), ms(0)},
      {"a day at most", {u"--deadline", u"86400"}, {}, {}, {}, {}, ms(1000), ms(86400000)},
      {"nagios with thresholds", {u"--format", u"nagios", u"--warning", u"0.5", u"--critical=2"}, {}, {}, {}, {},
       ms(1000), ms(60000), Format::nagios, us(500000), us(2000000)},
      // As monitoring plugins take them: any decimal number.
      {"thresholds to the microsecond", {u"--format=nagios", u"--warning", u"0.0005", u"--critical", u"0.000001"},
       {}, {}, {}, {}, ms(1000), ms(60000), Format::nagios, us(500), us(1)},
      {"places beyond the microsecond", {u"--format=nagios", u"--warning=1.23456789"}, {}, {}, {}, {}, ms(1000),
       ms(60000), Format::nagios, us(1234567)},
      {"a threshold above a day", {u"--format=nagios", u"--critical", u"86400.000001"}, UsageFault::bad_threshold,
       u"--critical"},
      {"prometheus", {u"--format=prometheus"}, {}, {}, {}, {}, ms(1000), ms(60000), Format::prometheus},
      {"--json is --format json", {u"--json"}, {}, {}, {}, {}, ms(1000), ms(60000), Format::json},
      {"--format json", {u"--format", u"json"}, {}, {}, {}, {}, ms(1000), ms(60000), Format::json},
      {"count 0", {u"--count", u"0"}, UsageFault::bad_number, u"--count"},
      {"count too big", {u"--count", u"1000001"}, UsageFault::bad_number, u"--count"},
      {"count with a decimal", {u"--count", u"2.0"}, UsageFault::bad_number, u"--count"},
      {"four decimals", {u"--interval", u"0.0001"}, UsageFault::bad_number, u"--interval"},
      {"a point and nothing after", {u"--deadline", u"5."}, UsageFault::bad_number, u"--deadline"},
      {"nothing before the point", {u"--deadline", u".5"}, UsageFault::bad_number, u"--deadline"},
      {"negative", {u"--interval=-1"}, UsageFault::bad_number, u"--interval"},
      {"more than a day", {u"--deadline", u"86400.001"}, UsageFault::bad_number, u"--deadline"},
      {"a word is not repeated back", {u"--warning", u"s3cret"}, UsageFault::bad_threshold, u"--warning"},
      {"an empty value", {u"--count="}, UsageFault::bad_number, u"--count"},
      {"repeated", {u"--count", u"2", u"--count", u"3"}, UsageFault::repeated_option, u"--count"},
      {"unknown format", {u"--format", u"xml"}, UsageFault::bad_format, u"xml"},
      {"--json and --format", {u"--json", u"--format", u"json"}, UsageFault::conflicting_options, u"--format",
       u"--json"},
      {"--format and --json", {u"--format", u"nagios", u"--json"}, UsageFault::conflicting_options, u"--json",
       u"--format"},
      {"thresholds are the plugin's", {u"--warning", u"1"}, UsageFault::thresholds_without_nagios, u"--warning"},
      {"--critical too", {u"--format", u"json", u"--critical", u"1"}, UsageFault::thresholds_without_nagios,
       u"--critical"},
      {"--both compares once", {u"--both", u"--proxy-host", u"p", u"--count", u"2"}, UsageFault::conflicting_options,
       u"--both", u"--count"},
      {"--both is no monitoring", {u"--both", u"--proxy-host", u"p", u"--format", u"nagios"},
       UsageFault::conflicting_options, u"--both", u"--format"},
  };
  // clang-format on
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    const ParsedCommandLine p = ParseCommandLine(tc.params);
    if (tc.fault) {
      ASSERT_TRUE(p.error.has_value());
      EXPECT_EQ(p.error->fault, *tc.fault);
      EXPECT_EQ(p.error->arg, tc.faultArg);
      EXPECT_EQ(p.error->other, tc.faultOther);
      continue;
    }
    ASSERT_FALSE(p.error.has_value()) << static_cast<int>(p.error->fault);
    const CliOptions& o = p.options;
    EXPECT_EQ(o.count, tc.count);
    EXPECT_EQ(o.interval, tc.interval);
    EXPECT_EQ(o.deadline, tc.deadline);
    EXPECT_EQ(o.format, tc.format);
    // --json and --format json set the same options: json is true exactly when the format is json.
    EXPECT_EQ(o.json, tc.format == Format::json);
    EXPECT_EQ(o.warning, tc.warning);
    EXPECT_EQ(o.critical, tc.critical);
  }
}

// What the session is asked to do after the login, and the deadline that
// grows by it unless one is given.
TEST(CliOptions, TransferAndHold) {
  using ms = std::chrono::milliseconds;
  // The default deadline of 60000 ms grows by one second for each MiB of transfer begun and by the
  // hold itself; a deadline that is given, 0 included, is kept.
  struct Case {
    const char* name;
    std::vector<Text> params;
    std::optional<UsageFault> fault = {};
    Text faultArg = {};
    // Checked when there is no fault:
    std::uint64_t transfer = 0;
    std::optional<ms> hold = {};
    // Worked: 64M adds 64 s for 124000 ms; 1048577 bytes begin a second MiB for 62000 ms; 16M with
    // a 300 s hold gives 60000 + 16000 + 300000 = 376000 ms.
    ms deadline{60000};
  };
  constexpr std::uint64_t K = 1024;
  constexpr std::uint64_t M = 1024 * 1024;
  // clang-format off
  const Case cases[] = {
      {"neither", {}},
      {"the smallest, in K", {u"--transfer", u"64K"}, {}, {}, 64 * K, {}, ms(61000)},
      {"the largest, in M, lower case", {u"--transfer=64m"}, {}, {}, 64 * M, {}, ms(124000)},
      {"bytes, one MiB begun", {u"--transfer", u"65536"}, {}, {}, 64 * K, {}, ms(61000)},
      {"bytes over a MiB count a second more", {u"--transfer", u"1048577"}, {}, {}, M + 1, {}, ms(62000)},
      {"a hold adds its time", {u"--hold", u"2.5"}, {}, {}, 0, ms(2500), ms(62500)},
      {"a hold of 0 is a ping at once", {u"--hold=0"}, {}, {}, 0, ms(0), ms(60000)},
      {"both add up", {u"--transfer", u"16M", u"--hold", u"300"}, {}, {}, 16 * M, ms(300000), ms(376000)},
      {"a given deadline is kept", {u"--deadline", u"10", u"--transfer", u"64M", u"--hold", u"30"}, {}, {}, 64 * M,
       ms(30000), ms(10000)},
      {"no deadline stays none", {u"--transfer", u"1M", u"--deadline=0"}, {}, {}, M, {}, ms(0)},
      {"below 64K", {u"--transfer", u"63K"}, UsageFault::bad_transfer_size, u"63K"},
      {"a byte below 64K", {u"--transfer", u"65535"}, UsageFault::bad_transfer_size, u"65535"},
      {"above 64M", {u"--transfer", u"65M"}, UsageFault::bad_transfer_size, u"65M"},
      {"a byte above 64M", {u"--transfer", u"67108865"}, UsageFault::bad_transfer_size, u"67108865"},
      {"a huge number does not wrap", {u"--transfer", u"18446744073709551617K"}, UsageFault::bad_transfer_size,
       u"18446744073709551617K"},
      {"G is not a unit", {u"--transfer", u"1G"}, UsageFault::bad_transfer_size, u"1G"},
      {"no fractions", {u"--transfer", u"1.5M"}, UsageFault::bad_transfer_size, u"1.5M"},
      {"no KB", {u"--transfer", u"64KB"}, UsageFault::bad_transfer_size, u"64KB"},
      {"a unit alone", {u"--transfer=M"}, UsageFault::bad_transfer_size, u"M"},
      {"empty", {u"--transfer="}, UsageFault::bad_transfer_size, u""},
      {"no value", {u"--transfer"}, UsageFault::missing_value, u"--transfer"},
      {"repeated", {u"--transfer", u"1M", u"--transfer", u"2M"}, UsageFault::repeated_option, u"--transfer"},
      {"a hold in words", {u"--hold", u"long"}, UsageFault::bad_number, u"--hold"},
      {"a negative hold", {u"--hold=-1"}, UsageFault::bad_number, u"--hold"},
      {"a hold over a day", {u"--hold", u"86401"}, UsageFault::bad_number, u"--hold"},
      {"a repeated hold", {u"--hold", u"1", u"--hold", u"2"}, UsageFault::repeated_option, u"--hold"},
  };
  // clang-format on
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    const ParsedCommandLine p = ParseCommandLine(tc.params);
    if (tc.fault) {
      ASSERT_TRUE(p.error.has_value());
      EXPECT_EQ(p.error->fault, *tc.fault);
      // For bad_transfer_size the arg is the refused value itself, empty for --transfer=, while a
      // missing value names the option.
      EXPECT_EQ(p.error->arg, tc.faultArg);
      continue;
    }
    ASSERT_FALSE(p.error.has_value()) << static_cast<int>(p.error->fault);
    EXPECT_EQ(p.options.transfer, tc.transfer);
    EXPECT_EQ(p.options.hold, tc.hold);
    EXPECT_EQ(p.options.deadline, tc.deadline);
  }
}

// A monitoring system gets its own answer to a usage error: the format is
// known even when a parameter before it is faulty.
TEST(CliOptions, FormatOfAComplaint) {
  // The parse keeps the format even after an earlier fault, so the complaint can be given in it;
  // an unknown format such as xml leaves text.
  EXPECT_EQ(ParseCommandLine({u"--bogus", u"--format", u"nagios"}).format, Format::nagios);
  EXPECT_EQ(ParseCommandLine({u"--count=x", u"--format=prometheus"}).format, Format::prometheus);
  EXPECT_EQ(ParseCommandLine({u"--bogus", u"--format=xml"}).format, Format::text);
}

}  // namespace
}  // namespace velmor::cli
