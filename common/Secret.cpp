#include "common/Secret.h"

namespace velmor {

SecretBytes Secret::Utf8() const {
  const TextView text = Reveal();
  SecretBytes out;
  std::vector<char> buffer(Utf8Size(text));
  EncodeUtf8(text, buffer.data());
  out.Append(std::string_view(buffer.data(), buffer.size()));
  WipeMemory(buffer.data(), buffer.size());
  return out;
}

Secret Secret::FromUtf8(std::string_view utf8) {
  // The decoder reserves one unit per byte up front, so its text never
  // moves while it grows.
  Text text = velmor::FromUtf8(utf8);
  Secret out(text);
  WipeText(text);
  return out;
}

void SecretBytes::MaskIn(std::string& text) const {
  const std::string_view secret = Reveal();
  if (secret.empty()) return;
  static constexpr std::string_view kMask = "***";
  for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + kMask.size())) {
    text.replace(at, secret.size(), kMask);
  }
}

}  // namespace velmor
