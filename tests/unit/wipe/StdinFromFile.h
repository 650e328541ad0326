#pragma once
// Standard input read from a file holding `content` for one scope, as a
// pipe or a redirection would feed it (--proxy-password-stdin); restored
// after.
#include <cstdint>
#include <string>

namespace velmor::test {

class StdinFromFile {
 public:
  explicit StdinFromFile(const std::string& content);
  ~StdinFromFile();
  StdinFromFile(const StdinFromFile&) = delete;
  StdinFromFile& operator=(const StdinFromFile&) = delete;

 private:
  std::string path_;
  std::intptr_t saved_ = -1;  // the standard input before (descriptor or handle)
  std::intptr_t file_ = -1;
};

}  // namespace velmor::test
