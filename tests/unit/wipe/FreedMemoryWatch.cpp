#include "tests/unit/wipe/FreedMemoryWatch.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace velmor::test {

namespace {

constexpr std::size_t kMarkerSize = 400;
constexpr std::size_t kPiece = 8;  // characters in a row that count as a piece
constexpr std::size_t kPieces = kMarkerSize - kPiece + 1;

struct Marker {
  char text[kMarkerSize + 1] = {};
  // Every piece as a 64-bit number (its eight ASCII bytes), sorted.
  std::array<std::uint64_t, kPieces> pieces{};

  Marker() {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uint32_t state = 0x9E3779B9u;
    for (std::size_t i = 0; i < kMarkerSize; ++i) {
      // xorshift32: the same marker every run.
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      text[i] = kAlphabet[state % (sizeof kAlphabet - 1)];
    }
    for (std::size_t i = 0; i < kPieces; ++i) std::memcpy(&pieces[i], text + i, kPiece);
    std::sort(pieces.begin(), pieces.end());
  }

  bool IsPiece(std::uint64_t value) const { return std::binary_search(pieces.begin(), pieces.end(), value); }
};

const Marker& TheMarker() {
  static const Marker marker;
  return marker;
}

bool HoldsUtf8(const unsigned char* b, std::size_t size, const Marker& m) {
  for (std::size_t i = 0; i + kPiece <= size; ++i) {
    std::uint64_t value;
    std::memcpy(&value, b + i, kPiece);
    if (m.IsPiece(value)) return true;
  }
  return false;
}

// UTF-16LE: each ASCII character followed by a zero byte.
bool HoldsUtf16(const unsigned char* b, std::size_t size, const Marker& m) {
  for (std::size_t i = 0; i + 2 * kPiece <= size; ++i) {
    unsigned char narrow[kPiece];
    bool ascii = true;
    for (std::size_t k = 0; k < kPiece && ascii; ++k) {
      narrow[k] = b[i + 2 * k];
      ascii = b[i + 2 * k + 1] == 0 && narrow[k] != 0 && narrow[k] < 0x80;
    }
    if (!ascii) continue;
    std::uint64_t value;
    std::memcpy(&value, narrow, kPiece);
    if (m.IsPiece(value)) return true;
  }
  return false;
}

struct State {
  std::atomic<bool> armed{false};
  std::atomic<int> hits{0};
  std::atomic<long> searched{0};
  // The sizes of the first blocks found, for the failure message; no
  // allocation inside operator delete.
  std::mutex mutex;
  std::array<std::size_t, 16> sizes{};
};

State& Watch() {
  static State* state = new State;  // never destroyed: frees go on after main
  return *state;
}

// A place for a debugger's breakpoint: the stack shows who let the block go.
[[gnu::noinline]] void FoundPiece(std::size_t size) noexcept { asm volatile("" : : "r"(size) : "memory"); }

void Inspect(const void* data, std::size_t size) noexcept {
  State& s = Watch();
  if (!s.armed.load(std::memory_order_acquire) || data == nullptr) return;
  s.searched.fetch_add(1, std::memory_order_relaxed);
  if (!Holds(data, size)) return;
  FoundPiece(size);
  const int n = s.hits.fetch_add(1, std::memory_order_relaxed);
  if (n < static_cast<int>(s.sizes.size())) {
    std::lock_guard lock(s.mutex);
    s.sizes[static_cast<std::size_t>(n)] = size;
  }
}

// Each block carries its size (and where malloc put it) just before the
// address handed out, so that an unsized delete can search all of it.
struct alignas(16) Header {
  void* raw;
  std::size_t size;
};

void* Allocate(std::size_t size, std::size_t align, bool nothrow) {
  align = std::max<std::size_t>(align, alignof(Header));
  void* raw = std::malloc(size + sizeof(Header) + align);
  if (raw == nullptr) {
    if (nothrow) return nullptr;
    throw std::bad_alloc();
  }
  auto at = reinterpret_cast<std::uintptr_t>(raw) + sizeof(Header);
  at = (at + align - 1) / align * align;
  auto* header = reinterpret_cast<Header*>(at) - 1;
  header->raw = raw;
  header->size = size;
  return reinterpret_cast<void*>(at);
}

void Release(void* p) noexcept {
  if (p == nullptr) return;
  const Header* header = static_cast<Header*>(p) - 1;
  Inspect(p, header->size);
  // Then cleared, watched or not: a later block made from this memory must
  // not show what the test itself once held there (the spare bytes of a
  // short string are never written).
  std::memset(p, 0, header->size);
  std::free(header->raw);
}

}  // namespace

std::string_view MarkerPassword() { return {TheMarker().text, kMarkerSize}; }

bool Holds(const void* data, std::size_t size) noexcept {
  const auto* b = static_cast<const unsigned char*>(data);
  const Marker& m = TheMarker();
  return HoldsUtf8(b, size, m) || HoldsUtf16(b, size, m);
}

FreedMemoryWatch::FreedMemoryWatch() {
  State& s = Watch();
  TheMarker();
  s.hits = 0;
  s.searched = 0;
  s.sizes.fill(0);
  s.armed.store(true, std::memory_order_release);
}

FreedMemoryWatch::~FreedMemoryWatch() { Disarm(); }

void FreedMemoryWatch::Disarm() { Watch().armed.store(false, std::memory_order_release); }

int FreedMemoryWatch::Hits() const { return Watch().hits.load(); }

long FreedMemoryWatch::Searched() const { return Watch().searched.load(); }

std::string FreedMemoryWatch::Describe() const {
  State& s = Watch();
  std::string out = std::to_string(Hits()) + " freed block(s) held a piece of the password; sizes:";
  std::lock_guard lock(s.mutex);
  for (std::size_t size : s.sizes) {
    if (size != 0) out += " " + std::to_string(size);
  }
  return out;
}

}  // namespace velmor::test

// Under AddressSanitizer these take the place of its own operator new and
// delete (malloc and free underneath are still its), which it allows.
using velmor::test::Allocate;
using velmor::test::Release;

// Every form of the global operator new and delete (C++17 and on).
void* operator new(std::size_t size) { return Allocate(size, 0, false); }
void* operator new[](std::size_t size) { return Allocate(size, 0, false); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, 0, true); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, 0, true); }
void* operator new(std::size_t size, std::align_val_t align) {
  return Allocate(size, static_cast<std::size_t>(align), false);
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return Allocate(size, static_cast<std::size_t>(align), false);
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(align), true);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(align), true);
}
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }
