// SChannel behind TlsClient.h: InitializeSecurityContextW, EncryptMessage and
// DecryptMessage on the caller's buffers (learn.microsoft.com, "Creating a
// Secure Connection Using Schannel"), the certificate checked by CryptoAPI's
// chain engine and CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL).
// Validation is ours (SCH_CRED_MANUAL_CRED_VALIDATION), so the handshake
// completes whatever the certificate and the verdict is reported, not acted on.
#define SECURITY_WIN32
// SCH_CREDENTIALS and TLS_PARAMETERS; they need UNICODE_STRING (subauth.h).
#define SCHANNEL_USE_BLACKLISTS
#include <windows.h>
// windows.h first: the security headers use its types.
#include <subauth.h>
#include <schannel.h>
#include <security.h>
#include <sspi.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "dbclient/crypto/Crypto.h"
#include "dbclient/tls/TlsClient.h"
#include "dbclient/tls/win32/CertificateText.h"

namespace velmor::db::tls {

namespace {

// TLS record content types (RFC 8446, 5.1): change_cipher_spec, alert,
// handshake, application_data. The first byte of anything a TLS server sends.
constexpr std::uint8_t kAlertRecord = 21;

// SSL_EXTRA_CERT_CHAIN_POLICY_PARA.fdwChecks: ignore an unknown root (the
// pinned CA is checked by us). The value wininet.h names
// SECURITY_FLAG_IGNORE_UNKNOWN_CA; that header is not for this layer.
constexpr DWORD kIgnoreUnknownCa = 0x00000100;
bool LooksLikeTlsRecord(const std::vector<std::uint8_t>& in) {
  if (in.empty()) return true;
  if (in[0] < 20 || in[0] > 23) return false;
  // Every record's legacy_record_version has major 3 (SSL 3.0 to TLS 1.3).
  return in.size() < 2 || in[1] == 3;
}

// SSPI's functions from secur32.dll, loaded from the system folder when the
// first TLS client is made: a program that never asks for TLS does not load
// it, and the executable imports nothing beyond what it did before.
const SecurityFunctionTableW* LoadSspi() {
  wchar_t dir[MAX_PATH];
  const UINT n = ::GetSystemDirectoryW(dir, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return nullptr;
  const std::wstring path = std::wstring(dir, n) + L"\\secur32.dll";
  const HMODULE dll = ::LoadLibraryW(path.c_str());
  if (dll == nullptr) return nullptr;
  const auto init = reinterpret_cast<INIT_SECURITY_INTERFACE_W>(
      reinterpret_cast<void*>(::GetProcAddress(dll, "InitSecurityInterfaceW")));
  return init != nullptr ? init() : nullptr;
}

const SecurityFunctionTableW* SspiTable() {
  static const SecurityFunctionTableW* const table = LoadSspi();
  return table;
}

// Only called once NewTlsClient has seen the table loaded.
const SecurityFunctionTableW& Sspi() { return *SspiTable(); }

std::string Hex32(long code) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08lX", static_cast<unsigned long>(code));
  return buf;
}

// SChannel's answers in words. FormatMessage has no text for several of them
// under Wine, and an administrator reads this in a report, so the common ones
// are named here, the rest by their code.
std::string StatusText(SECURITY_STATUS status) {
  struct Row {
    SECURITY_STATUS code;
    const char* text;
  };
  static constexpr Row kRows[] = {
      {SEC_E_ILLEGAL_MESSAGE, "the peer sent a message SChannel does not accept (or a fatal alert)"},
      {SEC_E_INVALID_TOKEN, "the peer's bytes are not a valid TLS message"},
      {SEC_E_ALGORITHM_MISMATCH, "client and server have no protocol version or cipher suite in common"},
      {SEC_E_UNSUPPORTED_FUNCTION, "the protocol version asked for is not supported"},
      {SEC_E_DECRYPT_FAILURE, "a record could not be decrypted"},
      {SEC_E_MESSAGE_ALTERED, "a record was altered on the way"},
      {SEC_E_OUT_OF_SEQUENCE, "a record arrived out of sequence"},
      {SEC_E_INTERNAL_ERROR, "SChannel failed internally"},
      {SEC_E_NO_CREDENTIALS, "no credentials for SChannel"},
      {SEC_E_UNKNOWN_CREDENTIALS, "SChannel refused the client's settings"},
      {SEC_E_INVALID_HANDLE, "the TLS session is not in a state for this call"},
      {SEC_E_INSUFFICIENT_MEMORY, "out of memory"},
      {SEC_E_CERT_UNKNOWN, "the certificate could not be processed"},
      {SEC_E_WRONG_PRINCIPAL, "the certificate is not for the server's name"},
  };
  for (const Row& r : kRows) {
    if (r.code == status) return std::string(r.text) + " (SChannel " + Hex32(status) + ")";
  }
  return "SChannel error " + Hex32(status);
}

std::wstring Widen(std::string_view s) {
  if (s.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

void Append(std::vector<std::uint8_t>& to, const void* p, std::size_t n) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  to.insert(to.end(), b, b + n);
}

// The certificates of a PEM text; several CA certificates may be pinned.
bool ParsePemCertificates(const std::string& pem, HCERTSTORE store, std::string& problem) {
  static constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
  static constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
  std::size_t at = 0;
  int count = 0;
  for (;;) {
    const std::size_t b = pem.find(kBegin, at);
    if (b == std::string::npos) break;
    const std::size_t e = pem.find(kEnd, b);
    if (e == std::string::npos) {
      problem = "the CA certificate's PEM text is cut off (no END CERTIFICATE line)";
      return false;
    }
    const std::string block = pem.substr(b, e + kEnd.size() - b);
    DWORD size = 0;
    if (!::CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER,
                                nullptr, &size, nullptr, nullptr)) {
      problem = "the CA certificate's PEM text is not valid Base64";
      return false;
    }
    std::vector<BYTE> der(size);
    ::CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER,
                           der.data(), &size, nullptr, nullptr);
    if (!::CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), size, CERT_STORE_ADD_ALWAYS,
                                            nullptr)) {
      problem = "the CA certificate does not parse (" + Hex32(static_cast<long>(::GetLastError())) + ")";
      return false;
    }
    ++count;
    at = e + kEnd.size();
  }
  if (count == 0) {
    problem = "the CA text holds no PEM certificate (BEGIN CERTIFICATE)";
    return false;
  }
  return true;
}

std::string ProtocolName(DWORD protocol) {
  if (protocol & SP_PROT_TLS1_3_CLIENT) return "TLSv1.3";
  if (protocol & SP_PROT_TLS1_2_CLIENT) return "TLSv1.2";
  if (protocol & SP_PROT_TLS1_1_CLIENT) return "TLSv1.1";
  if (protocol & SP_PROT_TLS1_0_CLIENT) return "TLSv1";
  return "unknown (" + Hex32(static_cast<long>(protocol)) + ")";
}

// A suite name from the algorithm identifiers, for SChannels without
// SECPKG_ATTR_CIPHER_INFO (Wine): "ECDHE AES-256 SHA-384".
std::string CipherFromAlgIds(const SecPkgContext_ConnectionInfo& ci) {
  auto name = [](ALG_ID id) -> std::string {
    switch (id) {
      case CALG_ECDH_EPHEM: return "ECDHE";
      case CALG_ECDH: return "ECDH";
      case CALG_DH_EPHEM: return "DHE";
      case CALG_RSA_KEYX: return "RSA";
      case CALG_AES_128: return "AES-128";
      case CALG_AES_192: return "AES-192";
      case CALG_AES_256: return "AES-256";
      case CALG_AES: return "AES";
      case CALG_3DES: return "3DES";
      case CALG_RC4: return "RC4";
      case CALG_SHA1: return "SHA-1";
      case CALG_SHA_256: return "SHA-256";
      case CALG_SHA_384: return "SHA-384";
      case CALG_SHA_512: return "SHA-512";
      case CALG_MD5: return "MD5";
      case 0: return "";
      default: return "alg " + Hex32(static_cast<long>(id));
    }
  };
  std::string out;
  for (ALG_ID id : {ci.aiExch, ci.aiCipher, ci.aiHash}) {
    const std::string n = name(id);
    if (n.empty()) continue;
    if (!out.empty()) out += ' ';
    out += n;
  }
  if (ci.aiCipher == CALG_AES || ci.aiCipher == 0) out += " (" + std::to_string(ci.dwCipherStrength) + " bits)";
  return out;
}

class CertContext {
 public:
  CertContext() = default;
  CertContext(const CertContext&) = delete;
  CertContext& operator=(const CertContext&) = delete;
  ~CertContext() {
    if (p_ != nullptr) ::CertFreeCertificateContext(p_);
  }
  PCCERT_CONTEXT* Out() { return &p_; }
  PCCERT_CONTEXT Get() const { return p_; }

 private:
  PCCERT_CONTEXT p_ = nullptr;
};

class Store {
 public:
  explicit Store(HCERTSTORE s = nullptr) : s_(s) {}
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  ~Store() {
    if (s_ != nullptr) ::CertCloseStore(s_, 0);
  }
  HCERTSTORE Get() const { return s_; }

 private:
  HCERTSTORE s_;
};

class SchannelClient final : public TlsClient {
 public:
  SchannelClient(TlsPolicy policy, HCERTSTORE pinned) : policy_(std::move(policy)), pinned_(pinned) {
    std::memset(&cred_, 0, sizeof cred_);
    std::memset(&ctx_, 0, sizeof ctx_);
    info_.pinnedCa = pinned_ != nullptr;
    if (!IsIpLiteral(policy_.hostName)) target_ = Widen(policy_.hostName);
  }
  ~SchannelClient() override {
    if (haveCtx_) Sspi().DeleteSecurityContext(&ctx_);
    if (haveCred_) Sspi().FreeCredentialsHandle(&cred_);
    if (pinned_ != nullptr) ::CertCloseStore(pinned_, 0);
    WipeWork();
  }

  bool Acquire(std::string& problem) {
    // SCH_CREDENTIALS is what lets Windows 10 1809+ offer TLS 1.3; SChannels
    // that predate it (Windows 7/8, Wine) refuse it, and take SCHANNEL_CRED.
    TLS_PARAMETERS params{};
    // Nothing older than TLS 1.2: MySQL 8.0.28 and later refuse it too.
    params.grbitDisabledProtocols = SP_PROT_SSL2_CLIENT | SP_PROT_SSL3_CLIENT | SP_PROT_TLS1_0_CLIENT |
                                    SP_PROT_TLS1_1_CLIENT;
    SCH_CREDENTIALS sch{};
    sch.dwVersion = SCH_CREDENTIALS_VERSION;
    sch.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    sch.cTlsParameters = 1;
    sch.pTlsParameters = &params;
    TimeStamp expiry{};
    wchar_t package[] = UNISP_NAME_W;
    SECURITY_STATUS s = Sspi().AcquireCredentialsHandleW(nullptr, package, SECPKG_CRED_OUTBOUND, nullptr, &sch, nullptr,
                                                    nullptr, &cred_, &expiry);
    if (s == SEC_E_OK && !OnlyModernProtocols()) {
      // An SChannel that takes SCH_CREDENTIALS but not its TLS_PARAMETERS
      // (Wine's) would offer SSL 3.0 to TLS 1.1 and no TLS 1.3; SCHANNEL_CRED
      // says what to offer in a way it follows.
      Sspi().FreeCredentialsHandle(&cred_);
      s = SEC_E_UNSUPPORTED_FUNCTION;
    }
    if (s != SEC_E_OK) {
      for (DWORD protocols : {static_cast<DWORD>(SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT),
                              static_cast<DWORD>(SP_PROT_TLS1_2_CLIENT)}) {
        SCHANNEL_CRED old{};
        old.dwVersion = SCHANNEL_CRED_VERSION;
        old.grbitEnabledProtocols = protocols;
        old.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
        s = Sspi().AcquireCredentialsHandleW(nullptr, package, SECPKG_CRED_OUTBOUND, nullptr, &old, nullptr, nullptr,
                                        &cred_, &expiry);
        if (s == SEC_E_OK) break;
      }
    }
    if (s != SEC_E_OK) {
      problem = "SChannel gave no client credentials: " + StatusText(s);
      return false;
    }
    haveCred_ = true;
    return true;
  }

  Step Handshake(Bytes received) override {
    Step step;
    if (state_ == State::failed) return Fail(step, "the TLS handshake has already failed");
    if (state_ == State::established) {
      step.progress = Progress::done;
      return step;
    }
    if (state_ != State::start && state_ != State::handshaking) return Fail(step, "the TLS session is closed");
    in_.insert(in_.end(), received.begin(), received.end());
    if (state_ == State::start) {
      state_ = State::handshaking;
      const SECURITY_STATUS s = Initialize(nullptr, step.toSend);
      if (s != SEC_I_CONTINUE_NEEDED && s != SEC_E_OK) return Fail(step, StatusText(s));
      if (in_.empty()) return step;
    }
    for (int round = 0; !in_.empty(); ++round) {
      if (!LooksLikeTlsRecord(in_)) {
        return Fail(step, "the peer's answer is not TLS (it begins with \"" + Printable(in_) + "\")");
      }
      // SChannel's buffers are DWORD-sized and a record is at most 2^14+2048
      // bytes; what arrived at once is far below 4 GiB.
      SecBuffer inBufs[2];
      inBufs[0] = {static_cast<unsigned long>(in_.size()), SECBUFFER_TOKEN, in_.data()};
      inBufs[1] = {0, SECBUFFER_EMPTY, nullptr};
      SecBufferDesc inDesc{SECBUFFER_VERSION, 2, inBufs};
      const SECURITY_STATUS s = Initialize(&inDesc, step.toSend);
      if (s == SEC_E_INCOMPLETE_MESSAGE) return step;
      if (s == SEC_I_INCOMPLETE_CREDENTIALS && round < 2) {
        // The server asks for a client certificate; we have none and say so
        // by calling again with the same input (SCH_CRED_NO_DEFAULT_CREDS).
        continue;
      }
      if (s != SEC_E_OK && s != SEC_I_CONTINUE_NEEDED) {
        step.alertReceived = in_[0] == kAlertRecord;
        return Fail(step, StatusText(s));
      }
      KeepExtra(inBufs[1]);
      if (s == SEC_E_OK) {
        if (!Established(step)) return step;
        step.progress = Progress::done;
        return step;
      }
    }
    return step;
  }

  const HandshakeInfo& Info() const override { return info_; }

  std::vector<std::uint8_t> Encrypt(Bytes plain) override {
    std::vector<std::uint8_t> out;
    if (state_ != State::established) return out;
    std::size_t at = 0;
    while (at < plain.size()) {
      const std::size_t n = std::min<std::size_t>(plain.size() - at, sizes_.cbMaximumMessage);
      work_.assign(sizes_.cbHeader + n + sizes_.cbTrailer, 0);
      std::memcpy(work_.data() + sizes_.cbHeader, plain.data() + at, n);
      SecBuffer bufs[4];
      bufs[0] = {sizes_.cbHeader, SECBUFFER_STREAM_HEADER, work_.data()};
      bufs[1] = {static_cast<unsigned long>(n), SECBUFFER_DATA, work_.data() + sizes_.cbHeader};
      bufs[2] = {sizes_.cbTrailer, SECBUFFER_STREAM_TRAILER, work_.data() + sizes_.cbHeader + n};
      bufs[3] = {0, SECBUFFER_EMPTY, nullptr};
      SecBufferDesc desc{SECBUFFER_VERSION, 4, bufs};
      const SECURITY_STATUS s = Sspi().EncryptMessage(&ctx_, 0, &desc, 0);
      if (s != SEC_E_OK) {
        WipeWork();
        out.clear();
        return out;
      }
      // The header, data and trailer are contiguous; the trailer may come
      // out shorter than the maximum.
      Append(out, bufs[0].pvBuffer, bufs[0].cbBuffer);
      Append(out, bufs[1].pvBuffer, bufs[1].cbBuffer);
      Append(out, bufs[2].pvBuffer, bufs[2].cbBuffer);
      WipeWork();
      at += n;
    }
    return out;
  }

  Step Decrypt(Bytes received) override {
    Step step;
    if (state_ == State::closed) {
      step.progress = Progress::closed;
      return step;
    }
    if (state_ != State::established) return Fail(step, "the TLS session is not established");
    in_.insert(in_.end(), received.begin(), received.end());
    while (!in_.empty()) {
      SecBuffer bufs[4];
      bufs[0] = {static_cast<unsigned long>(in_.size()), SECBUFFER_DATA, in_.data()};
      bufs[1] = {0, SECBUFFER_EMPTY, nullptr};
      bufs[2] = {0, SECBUFFER_EMPTY, nullptr};
      bufs[3] = {0, SECBUFFER_EMPTY, nullptr};
      SecBufferDesc desc{SECBUFFER_VERSION, 4, bufs};
      const SECURITY_STATUS s = Sspi().DecryptMessage(&ctx_, &desc, 0, nullptr);
      if (s == SEC_E_INCOMPLETE_MESSAGE) return step;
      if (s == SEC_I_CONTEXT_EXPIRED) {
        state_ = State::closed;
        in_.clear();
        step.progress = Progress::closed;
        return step;
      }
      if (s != SEC_E_OK && s != SEC_I_RENEGOTIATE) {
        step.alertReceived = in_[0] == kAlertRecord;
        return Fail(step, StatusText(s));
      }
      const SecBuffer* extra = nullptr;
      std::size_t plainBytes = 0;
      for (const SecBuffer& b : bufs) {
        if (b.BufferType == SECBUFFER_DATA && b.cbBuffer > 0) {
          Append(step.plain, b.pvBuffer, b.cbBuffer);
          plainBytes += b.cbBuffer;
        }
        if (b.BufferType == SECBUFFER_EXTRA && b.cbBuffer > 0) extra = &b;
      }
      if (s == SEC_E_OK && plainBytes == 0 && in_[0] == kAlertRecord) {
        // Wine's SChannel answers the peer's close_notify with SEC_E_OK and
        // no data where Windows says SEC_I_CONTEXT_EXPIRED: an alert record
        // that gives no data and no error is the end of the session.
        state_ = State::closed;
        in_.clear();
        step.progress = Progress::closed;
        return step;
      }
      std::vector<std::uint8_t> rest;
      if (extra != nullptr) rest.assign(in_.end() - static_cast<std::ptrdiff_t>(extra->cbBuffer), in_.end());
      in_.swap(rest);
      if (s == SEC_I_RENEGOTIATE) {
        // A handshake message after the handshake: TLS 1.3's NewSessionTicket
        // or KeyUpdate. SChannel wants it through InitializeSecurityContext,
        // with what remains as the input token.
        SecBuffer hsBufs[2];
        hsBufs[0] = {static_cast<unsigned long>(in_.size()), SECBUFFER_TOKEN, in_.empty() ? nullptr : in_.data()};
        hsBufs[1] = {0, SECBUFFER_EMPTY, nullptr};
        SecBufferDesc hsDesc{SECBUFFER_VERSION, 2, hsBufs};
        const SECURITY_STATUS r = Initialize(&hsDesc, step.toSend);
        if (r != SEC_E_OK && r != SEC_I_CONTINUE_NEEDED) return Fail(step, StatusText(r));
        if (hsBufs[1].BufferType == SECBUFFER_EXTRA && hsBufs[1].cbBuffer > 0) {
          KeepExtra(hsBufs[1]);
        } else {
          in_.clear();
        }
      }
    }
    return step;
  }

  std::vector<std::uint8_t> Close() override {
    std::vector<std::uint8_t> out;
    if (state_ != State::established) return out;
    state_ = State::closed;
    DWORD type = SCHANNEL_SHUTDOWN;
    SecBuffer b{sizeof type, SECBUFFER_TOKEN, &type};
    SecBufferDesc d{SECBUFFER_VERSION, 1, &b};
    if (Sspi().ApplyControlToken(&ctx_, &d) != SEC_E_OK) return out;
    Initialize(nullptr, out);
    return out;
  }

 private:
  enum class State { start, handshaking, established, closed, failed };

  // The credentials offer nothing older than TLS 1.2 (or SChannel cannot
  // say, and is trusted to have followed TLS_PARAMETERS).
  bool OnlyModernProtocols() {
    SecPkgCred_SupportedProtocols p{};
    if (Sspi().QueryCredentialsAttributesW(&cred_, SECPKG_ATTR_SUPPORTED_PROTOCOLS, &p) != SEC_E_OK) return true;
    constexpr DWORD kOld = SP_PROT_SSL2_CLIENT | SP_PROT_SSL3_CLIENT | SP_PROT_TLS1_0_CLIENT | SP_PROT_TLS1_1_CLIENT;
    return (p.grbitProtocol & kOld) == 0;
  }

  static bool IsIpLiteral(const std::string& host) {
    if (host.find(':') != std::string::npos) return true;  // IPv6
    if (host.empty()) return false;
    return std::all_of(host.begin(), host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
  }

  static std::string Printable(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && i < 16; ++i) {
      const std::uint8_t c = bytes[i];
      if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
        out += static_cast<char>(c);
      } else {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02X", c);
        out += buf;
      }
    }
    return out;
  }

  // One InitializeSecurityContextW call; what it gives for the peer is
  // appended to `toSend` (also with an error: it may be an alert).
  SECURITY_STATUS Initialize(SecBufferDesc* input, std::vector<std::uint8_t>& toSend) {
    SecBuffer outBufs[2];
    outBufs[0] = {0, SECBUFFER_TOKEN, nullptr};
    outBufs[1] = {0, SECBUFFER_ALERT, nullptr};
    SecBufferDesc outDesc{SECBUFFER_VERSION, 2, outBufs};
    const unsigned long want = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                               ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM | ISC_REQ_EXTENDED_ERROR |
                               ISC_REQ_MANUAL_CRED_VALIDATION;
    unsigned long got = 0;
    TimeStamp expiry{};
    SEC_WCHAR* target = target_.empty() ? nullptr : target_.data();
    const SECURITY_STATUS s = Sspi().InitializeSecurityContextW(&cred_, haveCtx_ ? &ctx_ : nullptr, target, want, 0, 0,
                                                           input, 0, haveCtx_ ? nullptr : &ctx_, &outDesc, &got,
                                                           &expiry);
    if (!haveCtx_ && (s == SEC_E_OK || s == SEC_I_CONTINUE_NEEDED || s == SEC_I_INCOMPLETE_CREDENTIALS ||
                      s == SEC_E_INCOMPLETE_MESSAGE)) {
      haveCtx_ = ctx_.dwLower != 0 || ctx_.dwUpper != 0;
    }
    for (SecBuffer& b : outBufs) {
      if (b.pvBuffer == nullptr) continue;
      if (b.BufferType == SECBUFFER_TOKEN && b.cbBuffer > 0) Append(toSend, b.pvBuffer, b.cbBuffer);
      Sspi().FreeContextBuffer(b.pvBuffer);
    }
    return s;
  }

  // Bytes SChannel did not consume (the start of the next message or of
  // application data) are the tail of the input.
  void KeepExtra(const SecBuffer& second) {
    if (second.BufferType == SECBUFFER_EXTRA && second.cbBuffer > 0 && second.cbBuffer <= in_.size()) {
      in_.erase(in_.begin(), in_.end() - static_cast<std::ptrdiff_t>(second.cbBuffer));
    } else {
      in_.clear();
    }
  }

  Step& Fail(Step& step, std::string problem) {
    state_ = State::failed;
    step.progress = Progress::failed;
    step.problem = std::move(problem);
    return step;
  }

  bool Established(Step& step) {
    SecPkgContext_StreamSizes sizes{};
    const SECURITY_STATUS s = Sspi().QueryContextAttributesW(&ctx_, SECPKG_ATTR_STREAM_SIZES, &sizes);
    if (s != SEC_E_OK || sizes.cbMaximumMessage == 0) {
      Fail(step, "SChannel gave no record sizes: " + StatusText(s));
      return false;
    }
    sizes_ = sizes;
    state_ = State::established;
    SecPkgContext_ConnectionInfo ci{};
    if (Sspi().QueryContextAttributesW(&ctx_, SECPKG_ATTR_CONNECTION_INFO, &ci) == SEC_E_OK) {
      info_.protocol = ProtocolName(ci.dwProtocol);
      info_.cipher = CipherFromAlgIds(ci);
    }
    // The suite's IANA name where SChannel knows it (Windows 10 and later).
    SecPkgContext_CipherInfo cipher{};
    cipher.dwVersion = SECPKGCONTEXT_CIPHERINFO_V1;
    if (Sspi().QueryContextAttributesW(&ctx_, SECPKG_ATTR_CIPHER_INFO, &cipher) == SEC_E_OK &&
        cipher.szCipherSuite[0] != L'\0') {
      std::string name;
      for (const wchar_t* p = cipher.szCipherSuite; *p != L'\0' && p < cipher.szCipherSuite + SZ_ALG_MAX_SIZE; ++p) {
        name += static_cast<char>(*p < 0x80 ? *p : L'?');
      }
      // Wine names AEAD suites with "<unknown>" where the hash belongs (it
      // takes the name from the MAC, which AEAD has none of); the hash of
      // the connection is the one the IANA name ends in.
      const std::size_t unknown = name.find("<unknown>");
      if (unknown != std::string::npos && (ci.aiHash == CALG_SHA_256 || ci.aiHash == CALG_SHA_384)) {
        name.replace(unknown, 9, ci.aiHash == CALG_SHA_256 ? "SHA256" : "SHA384");
      }
      if (name.find("<unknown>") == std::string::npos) info_.cipher = name;
    }
    Verify();
    return true;
  }

  void Verify() {
    CertContext peer;
    if (Sspi().QueryContextAttributesW(&ctx_, SECPKG_ATTR_REMOTE_CERT_CONTEXT, peer.Out()) != SEC_E_OK ||
        peer.Get() == nullptr) {
      info_.verdict = Verdict::other;
      info_.verdictText = "the server sent no certificate";
      return;
    }
    PCCERT_CONTEXT leaf = peer.Get();
    Certificate& c = info_.certificate;
    c.subject = NameText(leaf->pCertInfo->Subject);
    c.issuer = NameText(leaf->pCertInfo->Issuer);
    c.names = AlternativeNames(leaf);
    c.notBefore = TimeText(leaf->pCertInfo->NotBefore);
    c.notAfter = TimeText(leaf->pCertInfo->NotAfter);
    crypto::Sha256Digest digest{};
    if (crypto::Sha256({Bytes(leaf->pbCertEncoded, leaf->cbCertEncoded)}, digest)) c.sha256 = Fingerprint(digest);

    // The chain is built from the server's own certificates and, when
    // pinned, the CA we were given; the root it ends in is then compared
    // with the pinned ones by their bytes, which works the same on every
    // Windows and under Wine (an exclusive-root chain engine does not).
    Store extra(::CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr));
    if (extra.Get() != nullptr) {
      if (leaf->hCertStore != nullptr) ::CertAddStoreToCollection(extra.Get(), leaf->hCertStore, 0, 0);
      if (pinned_ != nullptr) ::CertAddStoreToCollection(extra.Get(), pinned_, 0, 0);
    }
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    // Server authentication, the purpose a TLS server's certificate is for.
    LPSTR usage[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
    para.RequestedUsage.Usage.cUsageIdentifier = 1;
    para.RequestedUsage.Usage.rgpszUsageIdentifier = usage;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    if (!::CertGetCertificateChain(nullptr, leaf, nullptr, extra.Get(), &para, 0, nullptr, &chain) ||
        chain == nullptr || chain->cChain == 0 || chain->rgpChain[0]->cElement == 0) {
      if (chain != nullptr) ::CertFreeCertificateChain(chain);
      info_.verdict = Verdict::other;
      info_.verdictText = "no certificate chain could be built (" + Hex32(static_cast<long>(::GetLastError())) + ")";
      return;
    }
    const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
    const DWORD errors = chain->TrustStatus.dwErrorStatus;
    bool issuerOk = false;
    if (pinned_ != nullptr) {
      // Pinned: some certificate above the server's own is one we were given.
      for (DWORD i = 1; i < simple->cElement && !issuerOk; ++i) issuerOk = IsPinned(simple->rgpElement[i]->pCertContext);
      if (simple->cElement == 1) issuerOk = IsPinned(leaf);
    } else {
      issuerOk = (errors & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN)) == 0;
    }
    const std::string seen = simple->cElement > 1 ? NameText(simple->rgpElement[simple->cElement - 1]->pCertContext->pCertInfo->Subject)
                                                  : c.issuer;
    if (!issuerOk) {
      info_.verdict = Verdict::untrusted_issuer;
      info_.verdictText = pinned_ != nullptr
                              ? "the certificate was not issued by the pinned CA (its chain ends in \"" + seen + "\")"
                              : "the certificate's chain does not end in a root the system trusts (it ends in \"" +
                                    seen + "\")";
      ::CertFreeCertificateChain(chain);
      return;
    }
    const LONG leafTime = ::CertVerifyTimeValidity(nullptr, leaf->pCertInfo);
    if (leafTime > 0) {
      Set(Verdict::expired, "the certificate expired on " + c.notAfter);
    } else if (leafTime < 0) {
      Set(Verdict::not_yet_valid, "the certificate is not valid before " + c.notBefore);
    } else {
      SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
      ssl.cbSize = sizeof ssl;
      ssl.dwAuthType = AUTHTYPE_SERVER;
      // An IP address is matched below against the IP entries: the SSL policy
      // compares a server name with DNS names only on some Windows versions.
      std::wstring name = target_;
      ssl.pwszServerName = name.empty() ? nullptr : name.data();
      if (pinned_ != nullptr) ssl.fdwChecks = kIgnoreUnknownCa;
      CERT_CHAIN_POLICY_PARA policy{};
      policy.cbSize = sizeof policy;
      policy.pvExtraPolicyPara = &ssl;
      if (pinned_ != nullptr) policy.dwFlags = CERT_CHAIN_POLICY_ALLOW_UNKNOWN_CA_FLAG;
      CERT_CHAIN_POLICY_STATUS status{};
      status.cbSize = sizeof status;
      if (!::CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status)) {
        Set(Verdict::other, "the chain's policy could not be checked (" + Hex32(static_cast<long>(::GetLastError())) + ")");
      } else if (status.dwError == static_cast<DWORD>(CERT_E_CN_NO_MATCH)) {
        Set(Verdict::name_mismatch, NameMismatchText());
      } else if (status.dwError == static_cast<DWORD>(CERT_E_EXPIRED)) {
        // The server's own dates are good; a certificate above it is not.
        Set(Verdict::expired, "a certificate in the chain is outside its validity dates");
      } else if (status.dwError == static_cast<DWORD>(CERT_E_UNTRUSTEDROOT) ||
                 status.dwError == static_cast<DWORD>(CERT_E_CHAINING)) {
        Set(Verdict::untrusted_issuer, "the certificate's chain does not end in a trusted root (it ends in \"" + seen + "\")");
      } else if (status.dwError != 0) {
        Set(Verdict::other, ChainErrorText(status.dwError));
      } else if (target_.empty() && !IpMatches(c.names)) {
        Set(Verdict::name_mismatch, NameMismatchText());
      } else {
        info_.verdict = Verdict::trusted;
        info_.verdictText.clear();
      }
    }
    ::CertFreeCertificateChain(chain);
  }

  void Set(Verdict v, std::string text) {
    info_.verdict = v;
    info_.verdictText = std::move(text);
  }

  std::string NameMismatchText() const {
    std::string names;
    for (const std::string& n : info_.certificate.names) names += (names.empty() ? "" : ", ") + n;
    return "the certificate is not for \"" + policy_.hostName + "\" (it names " +
           (names.empty() ? std::string("no alternative names") : names) + ")";
  }

  static std::string ChainErrorText(DWORD code) {
    switch (code) {
      case static_cast<DWORD>(CERT_E_REVOKED): return "the certificate was revoked";
      case static_cast<DWORD>(CERT_E_WRONG_USAGE): return "the certificate is not for server authentication";
      case static_cast<DWORD>(TRUST_E_CERT_SIGNATURE): return "a signature in the certificate chain is wrong";
      case static_cast<DWORD>(CERT_E_ROLE): return "a certificate in the chain may not issue certificates";
      case static_cast<DWORD>(TRUST_E_BASIC_CONSTRAINTS): return "a certificate in the chain may not issue certificates";
      default: return "the certificate chain was refused (" + Hex32(static_cast<long>(code)) + ")";
    }
  }

  bool IpMatches(const std::vector<std::string>& names) const {
    return std::find(names.begin(), names.end(), policy_.hostName) != names.end();
  }

  bool IsPinned(PCCERT_CONTEXT cert) const {
    PCCERT_CONTEXT p = nullptr;
    while ((p = ::CertEnumCertificatesInStore(pinned_, p)) != nullptr) {
      if (p->cbCertEncoded == cert->cbCertEncoded &&
          std::memcmp(p->pbCertEncoded, cert->pbCertEncoded, cert->cbCertEncoded) == 0) {
        ::CertFreeCertificateContext(p);
        return true;
      }
    }
    return false;
  }

  void WipeWork() {
    if (!work_.empty()) ::SecureZeroMemory(work_.data(), work_.size());
    work_.clear();
  }

  TlsPolicy policy_;
  HCERTSTORE pinned_;
  std::wstring target_;
  CredHandle cred_;
  CtxtHandle ctx_;
  bool haveCred_ = false;
  bool haveCtx_ = false;
  State state_ = State::start;
  std::vector<std::uint8_t> in_;    // received, not yet consumed
  std::vector<std::uint8_t> work_;  // one record being encrypted; wiped after each
  SecPkgContext_StreamSizes sizes_{};
  HandshakeInfo info_;
};

}  // namespace

std::unique_ptr<TlsClient> NewTlsClient(const TlsPolicy& policy, std::string& problem) {
  if (SspiTable() == nullptr) {
    problem = "SChannel cannot be had: secur32.dll does not load (" + Hex32(static_cast<long>(::GetLastError())) + ")";
    return nullptr;
  }
  HCERTSTORE pinned = nullptr;
  if (!policy.caPem.empty()) {
    pinned = ::CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
    if (pinned == nullptr) {
      problem = "no memory certificate store for the CA";
      return nullptr;
    }
    if (!ParsePemCertificates(policy.caPem, pinned, problem)) {
      ::CertCloseStore(pinned, 0);
      return nullptr;
    }
  }
  auto client = std::make_unique<SchannelClient>(policy, pinned);
  if (!client->Acquire(problem)) return nullptr;
  return client;
}

}  // namespace velmor::db::tls
