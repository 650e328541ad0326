/*
 * Standard input is pointed at a temporary file holding the content for the object's lifetime; the
 * destructor restores the earlier descriptor, closes both and unlinks the file.
 */
#include "tests/unit/wipe/StdinFromFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace velmor::test {

StdinFromFile::StdinFromFile(const std::string& content) {
  std::string pattern = "/tmp/velmor-stdin-XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  path_ = pattern;
  // Rewinding is needed because the offset sits at the end after writing, so reads would otherwise
  // see nothing.
  if (::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()) ||
      ::lseek(fd, 0, SEEK_SET) != 0) {
    ::close(fd);
    throw std::runtime_error("cannot write the input file");
  }
  file_ = fd;
  saved_ = ::dup(STDIN_FILENO);
  ::dup2(fd, STDIN_FILENO);
}

StdinFromFile::~StdinFromFile() {
  if (saved_ >= 0) {
    ::dup2(static_cast<int>(saved_), STDIN_FILENO);
    ::close(static_cast<int>(saved_));
  }
  ::close(static_cast<int>(file_));
  ::unlink(path_.c_str());
}

}  // namespace velmor::test
