#pragma once
// Inside the Windows backend (and its tests): the server's PEM public key as
// the two blobs Windows' libraries import, CNG's for the encryption and the
// CryptoAPI's for the fallback where CNG refuses it.
#include <string>
#include <string_view>
#include <vector>

namespace velmor::crypto::win32 {

struct RsaKeyBlobs {
  // BCRYPT_RSAPUBLIC_BLOB: a BCRYPT_RSAKEY_BLOB header, then the public
  // exponent and the modulus, both big-endian without leading zero bytes.
  std::vector<unsigned char> cng;
  // PUBLICKEYBLOB as crypt32 decodes it: 32-bit exponent, little-endian modulus.
  std::vector<unsigned char> capi;
  unsigned bits = 0;
};

// Takes the first public key PEM block of the text (SubjectPublicKeyInfo or
// PKCS#1). Empty on success; otherwise why the key is refused.
std::string RsaKeyBlobsFromPem(std::string_view pemText, RsaKeyBlobs& out);

}  // namespace velmor::crypto::win32
