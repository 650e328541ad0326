/*
 * Windows versions of the environment helpers, converting names and values between UTF-8 and
 * UTF-16, and a ScopedProxyScript over two registry values under the current user's Internet
 * settings. The constructor saves both values, then overwrites them with the script's URL and a
 * connection record naming it; the destructor writes the saved bytes back. Read and Write open and
 * close the key on each call. An absent value reads as nullopt, and writing nullopt deletes the
 * value.
 */
#include "tests/integration/cli/ScopedEnvironment.h"

#include <windows.h>

#include <cstdint>

#include "common/Text.h"

namespace velmor::test {

namespace {
const wchar_t* Wide(const Text& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }
}  // namespace

std::optional<std::string> GetEnvironment(const std::string& name) {
  const Text wideName = FromUtf8(name);
  // The first call, with no buffer, returns the size needed including the terminator; 0 is taken
  // as not set.
  const DWORD size = GetEnvironmentVariableW(Wide(wideName), nullptr, 0);
  if (size == 0) return std::nullopt;
  Text value(size, u'\0');
  const DWORD got = GetEnvironmentVariableW(Wide(wideName), reinterpret_cast<wchar_t*>(value.data()), size);
  // The second call returns the characters copied without the terminator, so the resize drops it.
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

namespace {

const wchar_t kSettings[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
const wchar_t kConnections[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

struct RegistryValue {
  const wchar_t* key;
  const wchar_t* name;
  DWORD type;
};
// The URL where policies and the dialog keep it, and the connection
// settings record the dialog writes beside it (WinHTTP reads this one).
const RegistryValue kValues[] = {{kSettings, L"AutoConfigURL", REG_SZ},
                                 {kConnections, L"DefaultConnectionSettings", REG_BINARY}};

std::optional<std::string> Read(const RegistryValue& v) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, v.key, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  DWORD size = 0;
  std::optional<std::string> out;
  if (RegQueryValueExW(key, v.name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
    std::string bytes(size, '\0');
    if (RegQueryValueExW(key, v.name, nullptr, nullptr, reinterpret_cast<BYTE*>(bytes.data()), &size) ==
        ERROR_SUCCESS) {
      bytes.resize(size);
      out = std::move(bytes);
    }
  }
  RegCloseKey(key);
  return out;
}

void Write(const RegistryValue& v, const std::optional<std::string>& bytes) {
  HKEY key = nullptr;
  // Failure to open or create the key is ignored and leaves the value as it was.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, v.key, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  if (bytes) {
    RegSetValueExW(key, v.name, 0, v.type, reinterpret_cast<const BYTE*>(bytes->data()),
                   static_cast<DWORD>(bytes->size()));
  } else {
    RegDeleteValueW(key, v.name);
  }
  RegCloseKey(key);
}

void Append32(std::string& out, std::uint32_t value) {
  // Writes the value little-endian: 0x46 becomes the bytes 46 00 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

ScopedProxyScript::ScopedProxyScript(const std::string& url) {
  // Values are saved in kValues order with an empty name; the destructor pairs them back by index.
  for (const RegistryValue& v : kValues) saved_.emplace_back("", Read(v));
  const Text wide = FromUtf8(url);
  // The byte count includes the UTF-16 terminator, which a REG_SZ value carries: a 10-character
  // URL gives 22 bytes.
  std::string text(reinterpret_cast<const char*>(wide.c_str()), (wide.size() + 1) * sizeof(char16_t));
  Write(kValues[0], text);
  // The dialog's record: version, change counter, flags (1 direct, 4 the
  // script; 8, automatic detection, left off), then the lengths and bytes
  // of the proxy, its exceptions and the script's URL.
  std::string record;
  Append32(record, 0x46);
  Append32(record, 1);
  Append32(record, 0x01 | 0x04);
  // Zero lengths for the proxy and its exceptions, so neither has bytes after it.
  Append32(record, 0);
  Append32(record, 0);
  Append32(record, static_cast<std::uint32_t>(url.size()));
  record += url;
  record.append(32, '\0');
  Write(kValues[1], record);
}

ScopedProxyScript::~ScopedProxyScript() {
  for (std::size_t i = 0; i < saved_.size(); ++i) Write(kValues[i], saved_[i].second);
}

}  // namespace velmor::test
