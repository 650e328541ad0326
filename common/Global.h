#pragma once
// The maker's shared start-up unit: what the process learnt about itself at
// start-up, kept for the whole run. Filled by Initialize() immediately before
// the main block and cleared by Finalize() after it; see app/ for the order.
#include "common/ProcessInfo.h"
#include "common/Text.h"

namespace velmor::Global {

extern Text AppDir;        // the executable's directory, trailing delimiter included
extern Text AppName;       // file name without extension, or BaseName in base mode
extern Text AppNameLower;  // AppName in lower case
extern bool TestMode;      // one parameter is exactly "/TEST"
extern Text FullParamLine;  // all parameters re-joined, with the shortcut suffix
extern Text TailParamLine;  // parameters from the second on, likewise
extern Text ShortcutName;  // the starting shortcut's name, or "NO_SHORTCUT"
extern bool BaseMode;      // "/BASE..." as the first of at least two parameters
extern Text BaseName;      // the product named after "/BASE"
extern Text ServerName;    // database server of the two known products
extern Text DatabaseName;  // database of the two known products
extern Text ProductPath;   // maker\product, for the two known products

// Parameter 0 is the executable's path; a parameter beyond the last is empty.
int ParamCount();
Text ParamStr(int index);

// The first parameter that begins with `name` (ordinal): its text from one
// character past the name on. False, and `value` empty, when none does.
bool GetParamValue(TextView name, Text& value);

// The name (no directory, no extension) of the shell shortcut that started
// the process; false and empty when it was not started from one.
bool GetShortcutName(Text& name);

void Initialize(ProcessInfo info);
void Finalize();

}  // namespace velmor::Global
