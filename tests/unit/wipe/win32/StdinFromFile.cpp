/*
 * Standard input is replaced by a delete-on-close temporary file holding the content; the
 * destructor puts the saved handle back, and closing the file removes it, so no separate deletion
 * is needed.
 */
#include "tests/unit/wipe/StdinFromFile.h"

#include <windows.h>

#include <stdexcept>

namespace velmor::test {

StdinFromFile::StdinFromFile(const std::string& content) {
  wchar_t dir[MAX_PATH];
  wchar_t name[MAX_PATH];
  if (GetTempPathW(MAX_PATH, dir) == 0 || GetTempFileNameW(dir, L"vcs", 0, name) == 0) {
    throw std::runtime_error("no temporary file");
  }
  // CREATE_ALWAYS reuses the empty file that GetTempFileNameW just made under that name.
  const HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create the input file");
  DWORD written = 0;
  if (!WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) ||
      written != content.size() || SetFilePointer(h, 0, nullptr, FILE_BEGIN) != 0) {
    CloseHandle(h);
    throw std::runtime_error("cannot write the input file");
  }
  file_ = reinterpret_cast<std::intptr_t>(h);
  saved_ = reinterpret_cast<std::intptr_t>(GetStdHandle(STD_INPUT_HANDLE));
  SetStdHandle(STD_INPUT_HANDLE, h);
}

StdinFromFile::~StdinFromFile() {
  // Restored before the close, so the standard handle never names a closed handle.
  SetStdHandle(STD_INPUT_HANDLE, reinterpret_cast<HANDLE>(saved_));
  CloseHandle(reinterpret_cast<HANDLE>(file_));
}

}  // namespace velmor::test
