/*
 * Zeroes a secret's memory with explicit_bzero, a call the compiler may not drop as a dead store.
 */
#include <string.h>

#include "common/Secret.h"

namespace velmor {

void WipeMemory(void* data, std::size_t size) noexcept {
  if (size != 0) explicit_bzero(data, size);
}

}  // namespace velmor
