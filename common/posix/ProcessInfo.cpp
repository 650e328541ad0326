/*
 * Builds the process description on POSIX: the executable path comes from the /proc/self/exe link
 * and the parameters from argv as given, each decoded from UTF-8.
 */
#include <unistd.h>

#include <string>

#include "common/ProcessInfo.h"

namespace velmor {

namespace {
std::string ExePath(const char* fallback) {
  std::string buf(256, '\0');
  for (;;) {
    // readlink adds no terminator and truncates silently, so a result that fills the whole buffer
    // may be cut; the buffer then doubles and the read repeats.
    const ssize_t len = readlink("/proc/self/exe", buf.data(), buf.size());
    // When the link cannot be read, argv[0] stands in, or an empty path when there is none.
    if (len < 0) return fallback ? fallback : "";
    if (static_cast<std::size_t>(len) < buf.size()) {
      buf.resize(static_cast<std::size_t>(len));
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}
}  // namespace

// POSIX hands the parameters over already split, and knows no shortcuts.
ProcessInfo ReadProcessInfo(int argc, char** argv) {
  ProcessInfo info;
  info.exePath = FromUtf8(ExePath(argc > 0 ? argv[0] : nullptr));
  for (int i = 1; i < argc; ++i) info.params.push_back(FromUtf8(argv[i]));
  info.pathDelimiter = u'/';
  info.colonIsDelimiter = false;
  return info;
}

}  // namespace velmor
