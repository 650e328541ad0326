#pragma once
// Sets (or removes) environment variables of the test process for one
// scope, so that a child started meanwhile inherits them; restores them after.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmor::test {

std::optional<std::string> GetEnvironment(const std::string& name);
void SetEnvironment(const std::string& name, const std::optional<std::string>& value);

class ScopedEnvironment {
 public:
  ScopedEnvironment(std::initializer_list<std::pair<std::string, std::optional<std::string>>> values) {
    for (const auto& [name, value] : values) {
      saved_.emplace_back(name, GetEnvironment(name));
      SetEnvironment(name, value);
    }
  }
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) SetEnvironment(it->first, it->second);
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Names `url` as the system's proxy configuration script for one scope, and
// no other proxy setting: https_proxy=pac+<url> for libproxy; on Windows the
// current user's Internet settings, as the browser's dialog writes them
// (AutoConfigURL, and the connection settings WinHTTP reads).
class ScopedProxyScript {
 public:
  explicit ScopedProxyScript(const std::string& url);
  ~ScopedProxyScript();
  ScopedProxyScript(const ScopedProxyScript&) = delete;
  ScopedProxyScript& operator=(const ScopedProxyScript&) = delete;

 private:
  // What stood there before: variables, or registry values as bytes.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace velmor::test
