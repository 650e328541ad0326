/*
 * Holds what the process learnt about itself for the whole run. Initialize stores the ProcessInfo,
 * then derives the directory, names, re-joined parameter lines, shortcut name, base mode and the
 * settings of two known products from it; Finalize clears them. ParamStr and GetParamValue read
 * the stored parameters, so they return nothing useful before Initialize. Path splitting uses the
 * stored delimiter and, when enabled, the colon.
 */
#include "common/Global.h"

#include <utility>

namespace velmor::Global {

Text AppDir;
Text AppName;
Text AppNameLower;
bool TestMode = false;
Text FullParamLine;
Text TailParamLine;
Text ShortcutName;
bool BaseMode = false;
Text BaseName;
Text ServerName;
Text DatabaseName;
Text ProductPath;

namespace {
ProcessInfo g_process;

bool IsDelimiter(char16_t c) {
  return c == g_process.pathDelimiter || (g_process.colonIsDelimiter && c == u':');
}

// Index just past the last directory delimiter, 0 when there is none.
std::size_t FileNameStart(TextView path) {
  // For C:\app\run.exe the last delimiter is at index 6, so this returns 7; for C:run.exe the
  // colon gives 2.
  for (std::size_t i = path.size(); i > 0; --i) {
    if (IsDelimiter(path[i - 1])) return i;
  }
  return 0;
}

Text ExtractFilePath(TextView path) { return Text(path.substr(0, FileNameStart(path))); }

// File name with its extension (from the name's last '.') removed.
Text ExtractBareName(TextView path) {
  TextView name = path.substr(FileNameStart(path));
  const auto dot = name.rfind(u'.');
  // A name with no dot stays whole; a.b.c keeps a.b.
  if (dot != TextView::npos) name = name.substr(0, dot);
  return Text(name);
}

// Copy(s, from, MaxInt) with a 1-based `from`.
Text CopyFrom(TextView s, std::size_t from1) {
  // A from1 of 0 wraps to a huge unsigned value and so also yields empty.
  return from1 - 1 < s.size() ? Text(s.substr(from1 - 1)) : Text();
}

void AppendQuoted(Text& line, TextView p) {
  // Only a space causes quoting: a b is appended as "a b", anything else as it is.
  if (p.find(u' ') != TextView::npos) {
    line += u'"';
    line += p;
    line += u'"';
  } else {
    line += p;
  }
}
}  // namespace

int ParamCount() { return static_cast<int>(g_process.params.size()); }

Text ParamStr(int index) {
  if (index == 0) return g_process.exePath;
  if (index < 0 || index > ParamCount()) return {};
  return g_process.params[static_cast<std::size_t>(index - 1)];
}

bool GetParamValue(TextView name, Text& value) {
  value.clear();
  for (int i = 1; i <= ParamCount(); ++i) {
    const Text p = ParamStr(i);
    if (TextView(p).substr(0, name.size()) == name) {
      // From1 is size plus two in 1-based terms, skipping one separator: name /db on /db=x yields
      // x.
      value = CopyFrom(p, name.size() + 2);
      return true;
    }
  }
  return false;
}

bool GetShortcutName(Text& name) {
  name.clear();
  if (!g_process.titleIsLinkName) return false;
  name = ExtractBareName(g_process.title);
  return true;
}

void Initialize(ProcessInfo info) {
  g_process = std::move(info);
  const Text exe = ParamStr(0);
  AppDir = ExtractFilePath(exe);
  AppName = ExtractBareName(exe);
  AppNameLower = LowerCase(AppName);
  FullParamLine.clear();
  TailParamLine.clear();
  TestMode = false;
  for (int i = 1; i <= ParamCount(); ++i) {
    const Text p = ParamStr(i);
    if (p == u"/TEST") TestMode = true;
    if (i > 1) FullParamLine += u' ';
    AppendQuoted(FullParamLine, p);
    // TailParamLine leaves out parameter 1.
    if (i >= 2) {
      if (i > 2) TailParamLine += u' ';
      AppendQuoted(TailParamLine, p);
    }
  }
  GetShortcutName(ShortcutName);
  if (ShortcutName.empty()) ShortcutName = u"NO_SHORTCUT";
  // With no parameters FullParamLine begins with this space; both lines always end with the
  // suffix.
  const Text suffix = u" /link=\"" + ShortcutName + u"\"";
  FullParamLine += suffix;
  TailParamLine += suffix;

  BaseMode = false;
  const Text first = ParamStr(1);
  // In /BASE=QUVA the name starts at character 7, giving QUVA, which replaces AppName so the
  // product checks below follow it.
  if (ParamCount() >= 2 && TextView(first).substr(0, 5) == u"/BASE") {
    BaseMode = true;
    BaseName = CopyFrom(first, 7);
    AppName = BaseName;
    AppNameLower = LowerCase(BaseName);
  }

  // Any other product leaves ServerName, DatabaseName and ProductPath as they were.
  Text value;
  if (AppName == u"QUVA") {
    GetParamValue(u"/server", value);
    ServerName = value.empty() ? Text(u"localhost") : value;
    // Parameter 2, or 3 in base mode; empty when there are fewer parameters.
    DatabaseName = ParamStr(BaseMode ? 3 : 2);
  } else if (AppName == u"HOLK") {
    ServerName = u"localhost";
    GetParamValue(u"/db", value);
    DatabaseName = value.empty() ? Text(u"brenta") : value;
  }
  if (AppName == u"QUVA") {
    ProductPath = u"RAVEDEVURA\\Parvani";
  } else if (AppName == u"HOLK") {
    ProductPath = u"RAVEDEVURA\\HOLK";
  }
}

void Finalize() {
  for (Text* t : {&AppDir, &AppName, &AppNameLower, &FullParamLine, &TailParamLine, &ShortcutName,
                  &BaseName, &ServerName, &DatabaseName, &ProductPath}) {
    t->clear();
  }
  // Afterwards ParamCount is 0 and ParamStr(0) is empty.
  g_process = ProcessInfo{};
}

}  // namespace velmor::Global
