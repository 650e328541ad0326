#include "cli/Console.h"

#include <windows.h>

#include <string>
#include <vector>

namespace velmor::cli {

namespace {

bool IsConsole(HANDLE h) {
  DWORD mode = 0;
  return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode) != 0;
}

void WriteBytes(HANDLE h, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(bytes.size() > 65536 ? 65536 : bytes.size());
    if (!WriteFile(h, bytes.data(), chunk, &written, nullptr) || written == 0) return;
    bytes.remove_prefix(written);
  }
}

void WriteTo(DWORD which, std::string_view utf8) {
  const HANDLE h = GetStdHandle(which);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return;
  std::string crlf;
  crlf.reserve(utf8.size() + 16);
  for (char c : utf8) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  if (IsConsole(h)) {
    // A console shows UTF-16 whatever its code page.
    const Text text = FromUtf8(crlf);
    DWORD written = 0;
    WriteConsoleW(h, reinterpret_cast<const wchar_t*>(text.data()), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  WriteBytes(h, crlf);
}

// The console's input mode while echo is off, for the Ctrl+C handler.
HANDLE gInput = nullptr;
DWORD gSavedMode = 0;
volatile LONG gEchoOff = 0;

BOOL WINAPI RestoreEcho(DWORD) {
  if (InterlockedCompareExchange(&gEchoOff, 0, 1) == 1) SetConsoleMode(gInput, gSavedMode);
  return FALSE;  // the default handler ends the process
}

Secret Decode(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  // UTF-8 when it is; otherwise the ANSI code page a batch file's echo uses.
  const int wide =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (wide > 0 || bytes.empty()) return Secret::FromUtf8(bytes);
  const int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n <= 0) return Secret();
  // Converted into a buffer of our own, wiped before it goes.
  std::vector<wchar_t> text(static_cast<std::size_t>(n));
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), n);
  Secret secret(TextView(reinterpret_cast<const char16_t*>(text.data()), text.size()));
  SecureZeroMemory(text.data(), text.size() * sizeof(wchar_t));
  return secret;
}

}  // namespace

void WriteOut(std::string_view utf8) { WriteTo(STD_OUTPUT_HANDLE, utf8); }
void WriteErr(std::string_view utf8) { WriteTo(STD_ERROR_HANDLE, utf8); }

bool StdinIsTerminal() { return IsConsole(GetStdHandle(STD_INPUT_HANDLE)); }

std::optional<Secret> ReadHiddenLine(std::string_view prompt) {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (!IsConsole(in)) {
    WriteErr(prompt);
    return ReadStdinLine();
  }
  gInput = in;
  GetConsoleMode(in, &gSavedMode);
  SetConsoleCtrlHandler(RestoreEcho, TRUE);
  InterlockedExchange(&gEchoOff, 1);
  SetConsoleMode(in,
                 (gSavedMode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT);
  // Only now: whatever is typed after the prompt is not echoed.
  WriteErr(prompt);
  Secret line;
  bool any = false;
  for (;;) {
    wchar_t c = 0;
    DWORD got = 0;
    if (!ReadConsoleW(in, &c, 1, &got, nullptr) || got == 0) break;
    any = true;
    if (c == L'\n') break;
    if (c != L'\r') line.Append(std::u16string_view(reinterpret_cast<const char16_t*>(&c), 1));
  }
  if (InterlockedCompareExchange(&gEchoOff, 0, 1) == 1) SetConsoleMode(in, gSavedMode);
  SetConsoleCtrlHandler(RestoreEcho, FALSE);
  WriteErr("\n");
  if (!any) return std::nullopt;
  return line;
}

std::optional<Secret> ReadStdinLine() {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  // A password: it grows in a secret, which wipes each block it leaves.
  SecretBytes bytes;
  bool any = false;
  for (;;) {
    char c = 0;
    DWORD got = 0;
    if (!ReadFile(in, &c, 1, &got, nullptr) || got == 0) break;
    any = true;
    if (c == '\n') break;
    bytes.Append(std::string_view(&c, 1));
  }
  if (!bytes.empty() && bytes.Reveal().back() == '\r') bytes.Truncate(bytes.size() - 1);
  if (!any) return std::nullopt;
  return Decode(bytes.Reveal());
}

}  // namespace velmor::cli
