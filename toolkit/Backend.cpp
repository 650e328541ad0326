/*
 * Picks the platform in use, an installed test one before a native one made on first use, and
 * gives GetSecretText's default.
 */
#include "toolkit/Backend.h"

namespace velmor::vcl {

namespace {
IPlatform* g_installed = nullptr;

std::unique_ptr<IPlatform>& NativePlatform() {
  static std::unique_ptr<IPlatform> native;
  return native;
}
}  // namespace

IPlatform& Platform() {
  if (g_installed != nullptr) return *g_installed;
  auto& native = NativePlatform();
  if (!native) native = CreateNativePlatform();
  return *native;
}

void SetPlatform(IPlatform* platform) { g_installed = platform; }

Secret IWindowBackend::GetSecretText() const {
  Text text = GetText();
  Secret secret(text);
  // The plain copy is wiped once the secret holds it.
  WipeText(text);
  return secret;
}

}  // namespace velmor::vcl
