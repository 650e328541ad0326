#pragma once
// Runs another executable for a test: feeds it standard input, collects its
// standard output and error as raw bytes, and waits for its exit code.
// Used by the tests that drive our probes and the program as processes.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Text.h"

namespace velmor::test {

struct ProcessOptions {
  std::string stdinBytes;  // written to the child, then its stdin is closed

  // POSIX: argv[0] as the child sees it (the executable's path when unset).
  std::optional<Text> argv0;

  // Windows: the command line exactly as given to CreateProcessW, instead of
  // one built from the arguments (which are then ignored). The program splits
  // its command line by its own rule, so tests need to control every byte.
  std::optional<Text> rawCommandLine;
  // Windows: STARTUPINFOW.lpTitle, and STARTF_TITLEISLINKNAME with it, as the
  // shell sets them when a process is started from a shortcut.
  std::optional<Text> startupTitle;
  bool titleIsLinkName = false;

  // The child is killed when it has not ended by then.
  std::chrono::milliseconds timeout{60000};
};

struct ProcessResult {
  int exitCode = -1;      // POSIX: 128 + signal number when killed by a signal
  bool timedOut = false;  // the child was killed after ProcessOptions::timeout
  std::string stdoutBytes;
  std::string stderrBytes;
};

// Starts `exe` with `args` (parameters 1..n, each passed as one parameter;
// on Windows quoted by the usual CommandLineToArgvW rules). Throws
// std::runtime_error when the child cannot be started at all.
ProcessResult RunProcess(const std::filesystem::path& exe, const std::vector<Text>& args,
                         const ProcessOptions& options = {});

// True when the test runs under Wine (its ntdll exports wine_get_version):
// where Wine lacks what Windows has, a test says so by name.
bool RunningUnderWine();

// The directory of the running test executable.
std::filesystem::path OwnDirectory();

// An executable built into the same directory as the running test
// ("dbclient-probe" becomes ".../dbclient-probe.exe" on Windows).
std::filesystem::path SiblingExecutable(std::string_view name);

// Copies `exe` into a fresh temporary directory under `fileName` and returns
// the copy's path; for tests that depend on the executable's own name.
// The directory stays until RemoveCopy (or the temp directory is cleaned).
std::filesystem::path CopyExecutableAs(const std::filesystem::path& exe, const Text& fileName);
void RemoveCopy(const std::filesystem::path& copy);

}  // namespace velmor::test
