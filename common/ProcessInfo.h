#pragma once
#include <vector>

#include "common/Text.h"

namespace velmor {

// What the operating system tells the process about its own start.
struct ProcessInfo {
  Text exePath;              // parameter 0: the running executable's full path
  std::vector<Text> params;  // parameters 1..n, already split
  bool titleIsLinkName = false;  // STARTF_TITLEISLINKNAME was set
  Text title;                    // the start-up title (the shortcut's path then)
  char16_t pathDelimiter = u'\\';
  bool colonIsDelimiter = true;  // a drive colon ends a directory part too
};

// Reads them from the running process (GetCommandLineW, GetModuleFileNameW and
// GetStartupInfoW on Windows; argv and /proc/self/exe elsewhere).
ProcessInfo ReadProcessInfo(int argc, char** argv);

}  // namespace velmor
