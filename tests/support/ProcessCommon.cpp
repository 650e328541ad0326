/*
 * Finds executables built beside the test and makes named copies of one, each in its own fresh
 * temporary directory; RemoveCopy deletes the whole directory a copy was put in.
 */
#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/support/Process.h"

namespace velmor::test {

std::filesystem::path SiblingExecutable(std::string_view name) {
  std::filesystem::path p = OwnDirectory() / std::filesystem::path(std::u8string(name.begin(), name.end()));
#if defined(_WIN32)
  p += ".exe";
#endif
  return p;
}

std::filesystem::path CopyExecutableAs(const std::filesystem::path& exe, const Text& fileName) {
  namespace fs = std::filesystem;
  // The clock count alone can repeat between two quick calls; the counter, atomic for callers on
  // several threads, keeps the directory names apart.
  static std::atomic<unsigned> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  const fs::path dir = fs::temp_directory_path() /
                       ("velmor-exe-" + std::to_string(stamp) + "-" + std::to_string(counter++));
  fs::create_directories(dir);
  const std::string utf8 = ToUtf8(fileName);
  const fs::path copy = dir / fs::path(std::u8string(utf8.begin(), utf8.end()));
  fs::copy_file(exe, copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, fs::perms::owner_all, fs::perm_options::add);
  return copy;
}

void RemoveCopy(const std::filesystem::path& copy) {
  std::error_code ignored;
  // Removes the copy's parent directory as a whole, so it takes only a path returned by
  // CopyExecutableAs; failures are ignored.
  std::filesystem::remove_all(copy.parent_path(), ignored);
}

}  // namespace velmor::test
