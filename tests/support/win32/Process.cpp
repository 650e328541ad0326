/*
 * Runs a child on Windows with CreateProcessW and three inherited pipes, feeding and draining them
 * on separate threads while the calling thread waits for the child or the timeout. The command
 * line is either taken raw or built by quoting each argument for CommandLineToArgvW. Handle closes
 * what it holds when destroyed, and Out closes the old handle before handing out its slot.
 */
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Process.h"

namespace velmor::test {

namespace {

class Handle {
 public:
  Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Close(); }
  HANDLE Get() const { return h_; }
  HANDLE* Out() { Close(); return &h_; }
  void Close() {
    if (h_ != nullptr && h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

std::wstring Wide(const Text& t) { return std::wstring(t.begin(), t.end()); }

// The child's end is inherited, ours is not.
void MakePipe(Handle& readEnd, Handle& writeEnd, bool childReads) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  if (!::CreatePipe(readEnd.Out(), writeEnd.Out(), &sa, 0)) throw std::runtime_error("CreatePipe failed");
  ::SetHandleInformation(childReads ? writeEnd.Get() : readEnd.Get(), HANDLE_FLAG_INHERIT, 0);
}

// One argument quoted so that CommandLineToArgvW gives it back unchanged.
void AppendQuoted(std::wstring& line, const std::wstring& arg) {
  // An argument with no blank, tab, newline, vertical tab or quote goes in bare; an empty one
  // still gets a pair of quotes.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes stay literal unless a quote follows: before a quote they are doubled and one
    // more escapes it, so the argument a, backslash, quote, b is written as a, three backslashes,
    // the quote and b, which CommandLineToArgvW reads back as one backslash and a literal quote.
    if (c == L'"') line.append(backslashes * 2 + 1, L'\\');
    else line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// Reads until ReadFile fails or returns no bytes, as it does once the child's write end is gone.
void ReadAll(HANDLE h, std::string& to) {
  char buf[4096];
  DWORD got = 0;
  while (::ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) to.append(buf, got);
}

}  // namespace

std::filesystem::path OwnDirectory() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD len = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (len == 0) throw std::runtime_error("GetModuleFileNameW failed");
    // GetModuleFileNameW returns the full buffer size when it had to truncate, so a result that
    // fills the buffer doubles it, 260 to 520 and on, and tries again.
    if (len < buf.size()) {
      buf.resize(len);
      return std::filesystem::path(buf).parent_path();
    }
    buf.resize(buf.size() * 2);
  }
}

ProcessResult RunProcess(const std::filesystem::path& exe, const std::vector<Text>& args,
                         const ProcessOptions& options) {
  std::wstring line;
  if (options.rawCommandLine) {
    line = Wide(*options.rawCommandLine);
  } else {
    AppendQuoted(line, exe.wstring());
    for (const Text& a : args) {
      line += L' ';
      AppendQuoted(line, Wide(a));
    }
  }
  std::wstring title = options.startupTitle ? Wide(*options.startupTitle) : std::wstring();

  // The child's pipe ends are inheritable until CreateProcessW has passed
  // them on; a child started meanwhile by another thread would inherit them
  // too and hold this child's output open after it exits.
  static std::mutex creating;
  std::unique_lock creatingLock(creating);
  Handle inRead, inWrite, outRead, outWrite, errRead, errWrite;
  MakePipe(inRead, inWrite, true);
  MakePipe(outRead, outWrite, false);
  MakePipe(errRead, errWrite, false);

  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = inRead.Get();
  si.hStdOutput = outWrite.Get();
  si.hStdError = errWrite.Get();
  if (options.startupTitle) si.lpTitle = title.data();
  if (options.titleIsLinkName) si.dwFlags |= STARTF_TITLEISLINKNAME;

  PROCESS_INFORMATION pi{};
  const std::wstring app = exe.wstring();
  if (!::CreateProcessW(app.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    throw std::runtime_error("CreateProcessW failed: " + std::to_string(::GetLastError()));
  }
  Handle process, thread;
  *process.Out() = pi.hProcess;
  *thread.Out() = pi.hThread;
  inRead.Close();
  outWrite.Close();
  errWrite.Close();
  creatingLock.unlock();

  ProcessResult result;
  // Pipes block, so each direction gets its own thread; otherwise a child that
  // fills one pipe while we wait on another would never finish.
  std::thread writer([&] {
    std::size_t done = 0;
    while (done < options.stdinBytes.size()) {
      DWORD put = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(options.stdinBytes.size() - done, 65536));
      if (!::WriteFile(inWrite.Get(), options.stdinBytes.data() + done, chunk, &put, nullptr)) break;
      done += put;
    }
    // Closing after the last byte, or after a failed write when the child has gone, lets the child
    // read end of input.
    inWrite.Close();
  });
  std::thread outReader([&] { ReadAll(outRead.Get(), result.stdoutBytes); });
  std::thread errReader([&] { ReadAll(errRead.Get(), result.stderrBytes); });

  const DWORD waited = ::WaitForSingleObject(process.Get(), static_cast<DWORD>(options.timeout.count()));
  // On a timeout, or a failed wait, the child is terminated with exit code 1 and waited for, so
  // its pipe ends close and the three threads below can be joined.
  if (waited != WAIT_OBJECT_0) {
    result.timedOut = true;
    ::TerminateProcess(process.Get(), 1);
    ::WaitForSingleObject(process.Get(), INFINITE);
  }
  writer.join();
  outReader.join();
  errReader.join();
  DWORD code = 0;
  ::GetExitCodeProcess(process.Get(), &code);
  result.exitCode = static_cast<int>(code);
  return result;
}

bool RunningUnderWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace velmor::test
