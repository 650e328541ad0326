#include "tests/integration/cli/ScopedEnvironment.h"

#include <windows.h>

#include "common/Text.h"

namespace velmor::test {

namespace {
const wchar_t* Wide(const Text& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }
}  // namespace

std::optional<std::string> GetEnvironment(const std::string& name) {
  const Text wideName = FromUtf8(name);
  const DWORD size = GetEnvironmentVariableW(Wide(wideName), nullptr, 0);
  if (size == 0) return std::nullopt;
  Text value(size, u'\0');
  const DWORD got = GetEnvironmentVariableW(Wide(wideName), reinterpret_cast<wchar_t*>(value.data()), size);
  value.resize(got);
  return ToUtf8(value);
}

// Children get the process's environment block, which this changes.
void SetEnvironment(const std::string& name, const std::optional<std::string>& value) {
  const Text wideName = FromUtf8(name);
  if (value) {
    SetEnvironmentVariableW(Wide(wideName), Wide(FromUtf8(*value)));
  } else {
    SetEnvironmentVariableW(Wide(wideName), nullptr);
  }
}

}  // namespace velmor::test
