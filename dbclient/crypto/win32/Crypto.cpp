// CNG (bcrypt) backend of Crypto.h; crypt32 decodes the PEM's Base64 and DER
// (win32/RsaKeyBlob.cpp). Written against the Vista-era API so the 32-bit
// build runs from Vista on. CNG's RSA-OAEP is the one customers' Windows
// runs; where it fails, whatever the reason (Wine up to at least 8.0 answers
// STATUS_NOT_IMPLEMENTED, a locked-down or damaged Windows may refuse the key
// or the padding), the CryptoAPI's RSA provider does the same
// RSAES-OAEP-SHA-1 (CRYPT_OAEP), so the login still goes through.
#include "dbclient/crypto/Crypto.h"

// clang-format off
#include <windows.h>
#include <bcrypt.h>
#include <wincrypt.h>
// clang-format on

#include <algorithm>

#include "common/Secret.h"
#include "dbclient/crypto/Pem.h"
#include "dbclient/crypto/win32/RsaKeyBlob.h"

namespace velmor::crypto {
namespace {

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

// RSAES-OAEP-SHA-1 with CNG. False on any failure, the caller falls back.
bool CngEncrypt(std::vector<UCHAR>& blob, std::vector<UCHAR>& input, std::vector<std::uint8_t>& cipher) {
  AlgorithmHandle alg(BCRYPT_RSA_ALGORITHM);
  if (alg.handle == nullptr) return false;
  BCRYPT_KEY_HANDLE key = nullptr;
  if (!BCRYPT_SUCCESS(BCryptImportKeyPair(alg.handle, nullptr, BCRYPT_RSAPUBLIC_BLOB, &key, blob.data(),
                                          static_cast<ULONG>(blob.size()), 0))) {
    return false;
  }
  BCRYPT_OAEP_PADDING_INFO padding{BCRYPT_SHA1_ALGORITHM, nullptr, 0};
  ULONG written = 0;
  const NTSTATUS status = BCryptEncrypt(key, input.data(), static_cast<ULONG>(input.size()), &padding, nullptr, 0,
                                        cipher.data(), static_cast<ULONG>(cipher.size()), &written, BCRYPT_PAD_OAEP);
  BCryptDestroyKey(key);
  return BCRYPT_SUCCESS(status) && written == cipher.size();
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
  win32::RsaKeyBlobs key;
  if (std::string why = win32::RsaKeyBlobsFromPem(publicKeyPem, key); !why.empty()) return Failure(std::move(why));

  const std::size_t keyBytes = (key.bits + 7) / 8;
  if (std::string_view why = OaepFitProblem(message.size(), keyBytes); !why.empty()) return Failure(std::string(why));

  RsaResult result;
  result.cipher.resize(keyBytes);
  std::vector<UCHAR> input(message.begin(), message.end());
  const bool ok = CngEncrypt(key.cng, input, result.cipher) || CapiEncrypt(key.capi, input, result.cipher);
  WipeMemory(input.data(), input.size());
  if (!ok) return Failure("RSA encryption with the public key failed");
  return result;
}


}  // namespace velmor::crypto
