// CNG (bcrypt) backend of Crypto.h; crypt32 decodes the PEM's Base64 and DER.
// Written against the Vista-era API so the 32-bit build runs from Vista on.
// Where CNG lacks RSA-OAEP (Wine up to at least 8.0 answers
// STATUS_NOT_IMPLEMENTED), the CryptoAPI's RSA provider does the same
// RSAES-OAEP-SHA-1 (CRYPT_OAEP).
#include "dbclient/crypto/Crypto.h"

// clang-format off
#include <windows.h>
#include <bcrypt.h>
#include <wincrypt.h>
// clang-format on

#include <algorithm>
#include <cstring>
#include <memory>

#include "dbclient/crypto/Pem.h"

namespace velmor::crypto {
namespace {

// From ntstatus.h, which clashes with windows.h when both are included.
constexpr NTSTATUS kStatusNotImplemented = static_cast<NTSTATUS>(0xC0000002L);
constexpr NTSTATUS kStatusInvalidParameter = static_cast<NTSTATUS>(0xC000000DL);

struct AlgorithmHandle {
  BCRYPT_ALG_HANDLE handle = nullptr;
  explicit AlgorithmHandle(LPCWSTR id) {
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&handle, id, nullptr, 0))) handle = nullptr;
  }
  ~AlgorithmHandle() {
    if (handle != nullptr) BCryptCloseAlgorithmProvider(handle, 0);
  }
  AlgorithmHandle(const AlgorithmHandle&) = delete;
  AlgorithmHandle& operator=(const AlgorithmHandle&) = delete;
};

struct LocalFreeDeleter {
  void operator()(void* p) const { LocalFree(p); }
};

template <std::size_t N>
bool Digest(LPCWSTR id, std::initializer_list<Bytes> parts, std::array<std::uint8_t, N>& out) {
  AlgorithmHandle alg(id);
  if (alg.handle == nullptr) return false;
  // Vista's CNG wants the caller to provide the hash object's memory.
  DWORD objectSize = 0;
  ULONG got = 0;
  if (!BCRYPT_SUCCESS(BCryptGetProperty(alg.handle, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&objectSize),
                                        sizeof objectSize, &got, 0))) {
    return false;
  }
  std::vector<UCHAR> object(objectSize);
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (!BCRYPT_SUCCESS(BCryptCreateHash(alg.handle, &hash, object.data(), objectSize, nullptr, 0, 0))) return false;
  bool ok = true;
  for (Bytes part : parts) {
    // BCryptHashData does not write through its input pointer; its prototype lacks const.
    if (!part.empty() && !BCRYPT_SUCCESS(BCryptHashData(hash, const_cast<PUCHAR>(part.data()),
                                                        static_cast<ULONG>(part.size()), 0))) {
      ok = false;
      break;
    }
  }
  if (ok) ok = BCRYPT_SUCCESS(BCryptFinishHash(hash, out.data(), static_cast<ULONG>(N), 0));
  BCryptDestroyHash(hash);
  return ok;
}

RsaResult Failure(std::string why) {
  RsaResult r;
  r.error = std::move(why);
  return r;
}

// The PKCS#1 RSAPublicKey DER as CNG's BCRYPT_RSAPUBLIC_BLOB: header, then
// exponent and modulus big-endian. crypt32 gives the key as a CryptoAPI
// PUBLICKEYBLOB (little-endian modulus, 32-bit exponent), converted here.
std::string ToCngBlob(const BYTE* der, DWORD derSize, std::vector<UCHAR>& blob, std::vector<BYTE>& capiBlob,
                      unsigned& bits) {
  BYTE* raw = nullptr;
  DWORD rawSize = 0;
  if (!CryptDecodeObjectEx(X509_ASN_ENCODING, RSA_CSP_PUBLICKEYBLOB, der, derSize, CRYPT_DECODE_ALLOC_FLAG, nullptr,
                           &raw, &rawSize)) {
    return "the RSA public key could not be decoded";
  }
  std::unique_ptr<BYTE, LocalFreeDeleter> owned(raw);
  capiBlob.assign(raw, raw + rawSize);
  if (rawSize < sizeof(BLOBHEADER) + sizeof(RSAPUBKEY)) return "the RSA public key could not be decoded";
  RSAPUBKEY header;
  std::memcpy(&header, raw + sizeof(BLOBHEADER), sizeof header);
  bits = header.bitlen;
  if (bits < kMinRsaBits || bits > kMaxRsaBits) {
    return "the RSA key has " + std::to_string(bits) + " bits, outside " + std::to_string(kMinRsaBits) + ".." +
           std::to_string(kMaxRsaBits);
  }
  const std::size_t modulusSize = (bits + 7) / 8;
  if (rawSize < sizeof(BLOBHEADER) + sizeof(RSAPUBKEY) + modulusSize) return "the RSA public key could not be decoded";
  const BYTE* modulusLe = raw + sizeof(BLOBHEADER) + sizeof(RSAPUBKEY);

  std::vector<UCHAR> exponent;
  for (DWORD e = header.pubexp; e != 0; e >>= 8) exponent.insert(exponent.begin(), static_cast<UCHAR>(e & 0xFF));
  if (exponent.empty()) return "the RSA public key could not be decoded";

  BCRYPT_RSAKEY_BLOB head{};
  head.Magic = BCRYPT_RSAPUBLIC_MAGIC;
  head.BitLength = bits;
  head.cbPublicExp = static_cast<ULONG>(exponent.size());
  head.cbModulus = static_cast<ULONG>(modulusSize);
  blob.resize(sizeof head);
  std::memcpy(blob.data(), &head, sizeof head);
  blob.insert(blob.end(), exponent.begin(), exponent.end());
  for (std::size_t i = modulusSize; i > 0; --i) blob.push_back(modulusLe[i - 1]);
  return {};
}


// RSAES-OAEP-SHA-1 with CNG; the NTSTATUS, so a missing OAEP can be told apart.
NTSTATUS CngEncrypt(std::vector<UCHAR>& blob, std::vector<UCHAR>& input, std::vector<std::uint8_t>& cipher) {
  AlgorithmHandle alg(BCRYPT_RSA_ALGORITHM);
  if (alg.handle == nullptr) return kStatusNotImplemented;
  BCRYPT_KEY_HANDLE key = nullptr;
  NTSTATUS status = BCryptImportKeyPair(alg.handle, nullptr, BCRYPT_RSAPUBLIC_BLOB, &key, blob.data(),
                                        static_cast<ULONG>(blob.size()), 0);
  if (!BCRYPT_SUCCESS(status)) return status;
  BCRYPT_OAEP_PADDING_INFO padding{BCRYPT_SHA1_ALGORITHM, nullptr, 0};
  ULONG written = 0;
  status = BCryptEncrypt(key, input.data(), static_cast<ULONG>(input.size()), &padding, nullptr, 0, cipher.data(),
                         static_cast<ULONG>(cipher.size()), &written, BCRYPT_PAD_OAEP);
  BCryptDestroyKey(key);
  if (BCRYPT_SUCCESS(status) && written != cipher.size()) status = kStatusInvalidParameter;
  return status;
}

// The same with the CryptoAPI's RSA provider, which works in place and
// little-endian: the cipher text is reversed into the network's order.
bool CapiEncrypt(std::vector<BYTE>& capiBlob, const std::vector<UCHAR>& input, std::vector<std::uint8_t>& cipher) {
  HCRYPTPROV provider = 0;
  if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) return false;
  HCRYPTKEY key = 0;
  bool ok = CryptImportKey(provider, capiBlob.data(), static_cast<DWORD>(capiBlob.size()), 0, 0, &key) != FALSE;
  std::vector<BYTE> buffer(cipher.size());
  if (ok) {
    std::copy(input.begin(), input.end(), buffer.begin());
    DWORD length = static_cast<DWORD>(input.size());
    ok = CryptEncrypt(key, 0, TRUE, CRYPT_OAEP, buffer.data(), &length, static_cast<DWORD>(buffer.size())) != FALSE &&
         length == buffer.size();
    CryptDestroyKey(key);
  }
  CryptReleaseContext(provider, 0);
  if (ok) std::copy(buffer.rbegin(), buffer.rend(), cipher.begin());
  SecureZeroMemory(buffer.data(), buffer.size());
  return ok;
}

}  // namespace

bool Sha1(std::initializer_list<Bytes> parts, Sha1Digest& out) { return Digest(BCRYPT_SHA1_ALGORITHM, parts, out); }

bool Sha256(std::initializer_list<Bytes> parts, Sha256Digest& out) {
  return Digest(BCRYPT_SHA256_ALGORITHM, parts, out);
}

RsaResult RsaOaepEncrypt(std::string_view publicKeyPem, Bytes message) {
  if (publicKeyPem.size() > kMaxPemSize) return Failure("the PEM public key is too long");
  PemBlock block;
  if (std::string_view why = FindPublicKeyPem(publicKeyPem, block); !why.empty()) return Failure(std::string(why));

  DWORD derSize = 0;
  const auto base64Size = static_cast<DWORD>(block.base64.size());
  if (!CryptStringToBinaryA(block.base64.data(), base64Size, CRYPT_STRING_BASE64, nullptr, &derSize, nullptr,
                            nullptr) ||
      derSize == 0) {
    return Failure("the PEM public key is not valid Base64");
  }
  std::vector<BYTE> der(derSize);
  if (!CryptStringToBinaryA(block.base64.data(), base64Size, CRYPT_STRING_BASE64, der.data(), &derSize, nullptr,
                            nullptr)) {
    return Failure("the PEM public key is not valid Base64");
  }

  std::vector<UCHAR> blob;
  std::vector<BYTE> capiBlob;
  unsigned bits = 0;
  std::string why;
  if (block.kind == PemKind::spki) {
    CERT_PUBLIC_KEY_INFO* info = nullptr;
    DWORD infoSize = 0;
    if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, der.data(), derSize, CRYPT_DECODE_ALLOC_FLAG,
                             nullptr, &info, &infoSize)) {
      return Failure("the public key could not be decoded");
    }
    std::unique_ptr<CERT_PUBLIC_KEY_INFO, LocalFreeDeleter> owned(info);
    if (info->Algorithm.pszObjId == nullptr || std::strcmp(info->Algorithm.pszObjId, szOID_RSA_RSA) != 0) {
      return Failure("the public key is not an RSA key");
    }
    why = ToCngBlob(info->PublicKey.pbData, info->PublicKey.cbData, blob, capiBlob, bits);
  } else {
    why = ToCngBlob(der.data(), derSize, blob, capiBlob, bits);
  }
  if (!why.empty()) return Failure(why);

  const std::size_t keyBytes = (bits + 7) / 8;
  // RFC 8017 7.1.1: mLen <= k - 2hLen - 2, with hLen = 20 for SHA-1.
  if (message.size() + 2 * 20 + 2 > keyBytes) return Failure("the password is too long for the server's RSA key");

  RsaResult result;
  result.cipher.resize(keyBytes);
  std::vector<UCHAR> input(message.begin(), message.end());
  NTSTATUS status = CngEncrypt(blob, input, result.cipher);
  if (status == kStatusNotImplemented) status = CapiEncrypt(capiBlob, input, result.cipher) ? 0 : status;
  Wipe(input);
  if (!BCRYPT_SUCCESS(status)) return Failure("RSA encryption with the public key failed");
  return result;
}

void Wipe(std::span<std::uint8_t> secret) noexcept {
  if (!secret.empty()) SecureZeroMemory(secret.data(), secret.size());
}

void Wipe(std::string& secret) noexcept {
  if (!secret.empty()) SecureZeroMemory(secret.data(), secret.size());
  secret.clear();
}

}  // namespace velmor::crypto
