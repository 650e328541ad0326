/*
 * Builds the process description on Windows. The path comes from the module file name and the
 * parameters from the whole command line, split by SplitCommandLine. The startup info supplies the
 * title and its link-name flag.
 */
#include <windows.h>

#include "common/CommandLine.h"
#include "common/ProcessInfo.h"

namespace velmor {

namespace {
Text FromWide(const wchar_t* s) { return s ? Text(reinterpret_cast<const char16_t*>(s)) : Text(); }

Text ModuleFileName() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    // A return equal to the buffer size means the path was cut, so the buffer doubles until the
    // path fits.
    const DWORD len = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (len == 0) return {};
    if (len < buf.size()) {
      buf.resize(len);
      return FromWide(buf.c_str());
    }
    buf.resize(buf.size() * 2);
  }
}
}  // namespace

ProcessInfo ReadProcessInfo(int, char**) {
  ProcessInfo info;
  info.exePath = ModuleFileName();
  auto items = SplitCommandLine(FromWide(GetCommandLineW()));
  if (!items.empty()) items.erase(items.begin());  // the program as invoked
  info.params = std::move(items);
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  GetStartupInfoW(&si);
  // When set, lpTitle holds the path of the shortcut that started the program rather than a window
  // title.
  info.titleIsLinkName = (si.dwFlags & STARTF_TITLEISLINKNAME) != 0;
  info.title = FromWide(si.lpTitle);
  return info;
}

}  // namespace velmor
