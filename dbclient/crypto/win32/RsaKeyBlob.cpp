/*
 * Turns the first public-key PEM block of a text into the two key blobs the Windows backend
 * imports. RsaKeyBlobsFromPem finds the block with FindPublicKeyPem and has crypt32 decode its
 * Base64. For SubjectPublicKeyInfo it also unwraps the RSA key inside. FromRsaPublicKeyDer then
 * has crypt32 turn the PKCS#1 DER into a CryptoAPI PUBLICKEYBLOB, measures the modulus' exact bit
 * length, checks it with KeySizeProblem and builds CNG's big-endian blob from it. On any refusal
 * `out` is left empty and the reason is returned.
 */
#include "dbclient/crypto/win32/RsaKeyBlob.h"

// clang-format off
#include <windows.h>
#include <bcrypt.h>
#include <wincrypt.h>
// clang-format on

#include <cstring>
#include <memory>

#include "dbclient/crypto/Crypto.h"
#include "dbclient/crypto/Pem.h"

namespace velmor::crypto::win32 {
namespace {

// With CRYPT_DECODE_ALLOC_FLAG and no decode parameters, crypt32 allocates its output with
// LocalAlloc, so LocalFree releases it.
struct LocalFreeDeleter {
  void operator()(void* p) const { LocalFree(p); }
};

// crypt32 decodes the PKCS#1 RSAPublicKey DER only as a CryptoAPI
// PUBLICKEYBLOB (little-endian modulus, 32-bit exponent); CNG's blob is
// made from it.
std::string FromRsaPublicKeyDer(const BYTE* der, DWORD derSize, RsaKeyBlobs& out) {
  BYTE* raw = nullptr;
  DWORD rawSize = 0;
  if (!CryptDecodeObjectEx(X509_ASN_ENCODING, RSA_CSP_PUBLICKEYBLOB, der, derSize, CRYPT_DECODE_ALLOC_FLAG, nullptr,
                           &raw, &rawSize)) {
    return "the RSA public key could not be decoded";
  }
  std::unique_ptr<BYTE, LocalFreeDeleter> owned(raw);
  // Both headers must be present before the memcpy below reads the RSAPUBKEY that follows the
  // BLOBHEADER.
  if (rawSize < sizeof(BLOBHEADER) + sizeof(RSAPUBKEY)) return "the RSA public key could not be decoded";
  RSAPUBKEY header;
  // Copied rather than cast, because the header inside the byte buffer need not be aligned for
  // RSAPUBKEY.
  std::memcpy(&header, raw + sizeof(BLOBHEADER), sizeof header);
  // crypt32 states the modulus' length in whole bytes (a 1031-bit key is
  // 1032 here); the exact length, as OpenSSL gives it, goes into CNG's blob
  // and the size check, so both platforms accept and refuse the same keys.
  std::size_t modulusSize = (static_cast<std::size_t>(header.bitlen) + 7) / 8;
  // The buffer must hold as many modulus bytes as bitlen claims; a bitlen of 0 gives no modulus
  // and is refused.
  if (modulusSize == 0 || rawSize < sizeof(BLOBHEADER) + sizeof(RSAPUBKEY) + modulusSize) {
    return "the RSA public key could not be decoded";
  }
  const BYTE* modulusLe = raw + sizeof(BLOBHEADER) + sizeof(RSAPUBKEY);
  while (modulusSize > 0 && modulusLe[modulusSize - 1] == 0) --modulusSize;
  // The loop above dropped trailing zero bytes, which are the high-order bytes of a little-endian
  // number; an all-zero modulus leaves nothing.
  if (modulusSize == 0) return "the RSA public key could not be decoded";
  // Whole bytes below the top one, plus the top byte's significant bits: 129 bytes with a top byte
  // of 0x40 give 128 * 8 + 7 = 1031.
  unsigned bits = static_cast<unsigned>(modulusSize - 1) * 8;
  for (unsigned top = modulusLe[modulusSize - 1]; top != 0; top >>= 1) ++bits;
  if (std::string why = KeySizeProblem(bits); !why.empty()) return why;

  std::vector<UCHAR> exponent;
  // Big-endian without leading zeros, as CNG wants: 65537 becomes 01 00 01. An exponent of 0 gives
  // no bytes and is refused.
  for (DWORD e = header.pubexp; e != 0; e >>= 8) exponent.insert(exponent.begin(), static_cast<UCHAR>(e & 0xFF));
  if (exponent.empty()) return "the RSA public key could not be decoded";

  // Value-initialised, so the prime sizes, which a public blob does not carry, stay 0.
  BCRYPT_RSAKEY_BLOB head{};
  head.Magic = BCRYPT_RSAPUBLIC_MAGIC;
  head.BitLength = bits;
  head.cbPublicExp = static_cast<ULONG>(exponent.size());
  head.cbModulus = static_cast<ULONG>(modulusSize);
  out.cng.resize(sizeof head);
  std::memcpy(out.cng.data(), &head, sizeof head);
  out.cng.insert(out.cng.end(), exponent.begin(), exponent.end());
  // Copied from the last byte down, so CNG gets the modulus big-endian; the stripped zeros mean it
  // has no leading zero byte.
  for (std::size_t i = modulusSize; i > 0; --i) out.cng.push_back(modulusLe[i - 1]);
  // Kept whole, header and byte-padded modulus included, for the CryptoAPI import.
  out.capi.assign(raw, raw + rawSize);
  out.bits = bits;
  return {};
}

}  // namespace

std::string RsaKeyBlobsFromPem(std::string_view pemText, RsaKeyBlobs& out) {
  out = {};
  PemBlock block;
  if (std::string_view why = FindPublicKeyPem(pemText, block); !why.empty()) return std::string(why);

  DWORD derSize = 0;
  const auto base64Size = static_cast<DWORD>(block.base64.size());
  // With no buffer, crypt32 only reports the decoded size; a size of 0 means there is no key to
  // decode.
  if (!CryptStringToBinaryA(block.base64.data(), base64Size, CRYPT_STRING_BASE64, nullptr, &derSize, nullptr,
                            nullptr) ||
      derSize == 0) {
    return "the PEM public key is not valid Base64";
  }
  std::vector<BYTE> der(derSize);
  // This call fills the buffer and sets derSize to the bytes actually written.
  if (!CryptStringToBinaryA(block.base64.data(), base64Size, CRYPT_STRING_BASE64, der.data(), &derSize, nullptr,
                            nullptr)) {
    return "the PEM public key is not valid Base64";
  }

  std::string why;
  // SubjectPublicKeyInfo carries the algorithm's OID and the RSAPublicKey DER as its bit string;
  // only rsaEncryption goes on.
  if (block.kind == PemKind::spki) {
    CERT_PUBLIC_KEY_INFO* info = nullptr;
    DWORD infoSize = 0;
    if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, der.data(), derSize, CRYPT_DECODE_ALLOC_FLAG,
                             nullptr, &info, &infoSize)) {
      return "the public key could not be decoded";
    }
    // PublicKey.pbData points into this same allocation, so it is freed only when this scope ends.
    std::unique_ptr<CERT_PUBLIC_KEY_INFO, LocalFreeDeleter> owned(info);
    if (info->Algorithm.pszObjId == nullptr || std::strcmp(info->Algorithm.pszObjId, szOID_RSA_RSA) != 0) {
      return "the public key is not an RSA key";
    }
    why = FromRsaPublicKeyDer(info->PublicKey.pbData, info->PublicKey.cbData, out);
  } else {
    why = FromRsaPublicKeyDer(der.data(), derSize, out);
  }
  // Drops anything FromRsaPublicKeyDer may have filled before refusing.
  if (!why.empty()) out = {};
  return why;
}

}  // namespace velmor::crypto::win32
