#pragma once
// Proof that a password is wiped, not only kept off the screen: this test
// executable replaces the global operator new and delete, and while a watch
// is armed every block handed back is searched, before it goes, for any
// eight characters in a row of a marker password (its UTF-8 and its UTF-16
// form). A block that a string or a vector gave up while growing still holds
// a prefix of what it held, so the search is for pieces, not the whole.
// Every block is cleared after the search, so that memory handed out again
// never shows what an earlier owner (the test's own inputs) left in it.
//
// C buffers a library frees are not seen here; the code that hands them
// back takes its release function as a parameter, and the tests pass one
// that looks at the buffer the same way (Holds()).
#include <cstddef>
#include <string>
#include <string_view>

namespace velmor::test {

// The marker: 400 letters and digits without a repeated run of eight, in
// static storage, so the test's own copy is never a freed block. Long enough
// that a string read a character at a time grows several times over.
std::string_view MarkerPassword();

// Whether `size` bytes at `data` hold a piece of the marker.
bool Holds(const void* data, std::size_t size) noexcept;

class FreedMemoryWatch {
 public:
  // Arms the watch; only one is armed at a time.
  FreedMemoryWatch();
  ~FreedMemoryWatch();
  FreedMemoryWatch(const FreedMemoryWatch&) = delete;
  FreedMemoryWatch& operator=(const FreedMemoryWatch&) = delete;

  // Stops watching; what was found so far stays readable.
  void Disarm();
  // How many freed blocks held a piece of the marker, and their sizes.
  int Hits() const;
  std::string Describe() const;
  // How many blocks were searched: a watch that saw nothing proves nothing.
  long Searched() const;
};

}  // namespace velmor::test
