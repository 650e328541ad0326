/*
 * Zeroes a secret's memory with SecureZeroMemory, which is not optimized away as a plain memset
 * can be.
 */
#include <windows.h>

#include "common/Secret.h"

namespace velmor {

void WipeMemory(void* data, std::size_t size) noexcept {
  if (size != 0) SecureZeroMemory(data, size);
}

}  // namespace velmor
