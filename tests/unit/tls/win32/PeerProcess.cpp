/*
 * Starts the peer interpreter with CreateProcessW, passing the script and control port on the
 * command line. The destructor gives the process ten seconds to end, terminates it otherwise, and
 * closes its handle. Start keeps the process handle in id_, and a zero id_ means nothing was
 * started.
 */
#include <windows.h>

#include "tests/unit/tls/PeerProcess.h"

namespace velmor::test::tls {

namespace {
// Each byte becomes one wide character with no decoding, so only ASCII text comes through
// unchanged.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }
}  // namespace

bool PeerProcess::Start(const std::string& python, const std::string& script, unsigned controlPort,
                        std::string& why) {
  // A Unix path is on Wine's Z: drive; on Windows proper this fails and the
  // test says so.
  std::wstring app = L"Z:" + Wide(python);
  for (wchar_t& c : app) {
    if (c == L'/') c = L'\\';
  }
  // Argument zero is the path as given, and the parts are joined with single spaces.
  std::wstring line = Wide(python) + L" " + Wide(script) + L" " + std::to_wstring(controlPort);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into the command-line buffer, which is why the mutable line.data() is
  // passed rather than c_str().
  if (!::CreateProcessW(app.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    why = "cannot start " + python + " (error " + std::to_string(::GetLastError()) +
          "); the peer needs the host's python3, which Wine can start";
    return false;
  }
  ::CloseHandle(pi.hThread);
  // Only the process handle is kept, stored as an integer in id_; the thread handle is closed at
  // once because nothing uses it.
  id_ = reinterpret_cast<long long>(pi.hProcess);
  return true;
}

PeerProcess::~PeerProcess() {
  if (id_ == 0) return;
  const HANDLE h = reinterpret_cast<HANDLE>(id_);
  // The handle is closed whether the process ended by itself within the 10000 ms or was terminated
  // with exit code 1.
  if (::WaitForSingleObject(h, 10000) != WAIT_OBJECT_0) ::TerminateProcess(h, 1);
  ::CloseHandle(h);
}

}  // namespace velmor::test::tls
