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

}  // namespace velmor::test
