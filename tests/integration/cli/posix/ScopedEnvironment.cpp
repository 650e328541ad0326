/*
 * POSIX versions of the environment helpers over getenv, setenv and unsetenv, and a
 * ScopedProxyScript that saves and clears the six proxy variables, then names the script through
 * https_proxy until its destructor restores each saved value.
 */
#include "tests/integration/cli/ScopedEnvironment.h"

#include <cstdlib>

namespace velmor::test {

std::optional<std::string> GetEnvironment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void SetEnvironment(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
}

namespace {
const char* const kProxyVariables[] = {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "no_proxy", "NO_PROXY"};
}  // namespace

ScopedProxyScript::ScopedProxyScript(const std::string& url) {
  // Each name is saved before it is cleared, so the destructor puts back https_proxy's earlier
  // value, not the pac+ one.
  for (const char* name : kProxyVariables) {
    saved_.emplace_back(name, GetEnvironment(name));
    SetEnvironment(name, std::nullopt);
  }
  // libproxy's way of naming a script in the environment.
  SetEnvironment("https_proxy", "pac+" + url);
}

ScopedProxyScript::~ScopedProxyScript() {
  for (const auto& [name, value] : saved_) SetEnvironment(name, value);
}

}  // namespace velmor::test
