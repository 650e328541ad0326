// Linked only while the platform's backend folder is absent, so the core
// still builds; the program cannot show a window with it.
#include <stdexcept>

#include "toolkit/Backend.h"

namespace velmor::vcl {

std::unique_ptr<IPlatform> CreateNativePlatform() {
  throw std::runtime_error("This build has no window backend.");
}

}  // namespace velmor::vcl
