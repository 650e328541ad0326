// TLS on POSIX from OpenSSL 3's libssl, opened when a connection first asks
// for TLS rather than linked: a clear login never maps libssl or libcrypto,
// so its instruction count stays what it was (the same reason as
// crypto/posix/Rsa.cpp). The session runs over two memory BIOs that the
// caller fills and drains, so it never touches a socket.
//
// Verification runs with SSL_VERIFY_NONE: OpenSSL still verifies the chain,
// the dates and the host name (X509_VERIFY_PARAM_set1_host / _ip_asc) and
// keeps the verdict, but finishes the handshake whatever it is, so that the
// caller can show the certificate an inspecting proxy put in the server's
// place before it closes.
#include "dbclient/tls/TlsClient.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <utility>

namespace velmor::db::tls {
namespace {

#define VELMOR_STRINGIFY2(x) #x
#define VELMOR_STRINGIFY(x) VELMOR_STRINGIFY2(x)
// The sonames of the OpenSSL these headers belong to.
constexpr const char* kLibSsl = "libssl.so." VELMOR_STRINGIFY(OPENSSL_SHLIB_VERSION);
constexpr const char* kLibCrypto = "libcrypto.so." VELMOR_STRINGIFY(OPENSSL_SHLIB_VERSION);

#define VELMOR_LIBSSL_FUNCTIONS(X) \
  X(TLS_client_method)             \
  X(SSL_CTX_new)                   \
  X(SSL_CTX_free)                  \
  X(SSL_CTX_ctrl)                  \
  X(SSL_CTX_set_verify)            \
  X(SSL_CTX_get_cert_store)        \
  X(SSL_CTX_set_default_verify_paths) \
  X(SSL_new)                       \
  X(SSL_free)                      \
  X(SSL_ctrl)                      \
  X(SSL_set_bio)                   \
  X(SSL_set_connect_state)         \
  X(SSL_get0_param)                \
  X(SSL_do_handshake)              \
  X(SSL_get_error)                 \
  X(SSL_read)                      \
  X(SSL_write)                     \
  X(SSL_shutdown)                  \
  X(SSL_get_version)               \
  X(SSL_get_current_cipher)        \
  X(SSL_CIPHER_get_name)           \
  X(SSL_get1_peer_certificate)     \
  X(SSL_get_verify_result)         \
  X(SSL_is_init_finished)

#define VELMOR_LIBCRYPTO_FUNCTIONS(X) \
  X(ERR_clear_error)                  \
  X(ERR_get_error)                    \
  X(ERR_error_string_n)               \
  X(BIO_new)                          \
  X(BIO_s_mem)                        \
  X(BIO_new_mem_buf)                  \
  X(BIO_free)                         \
  X(BIO_read)                         \
  X(BIO_write)                        \
  X(BIO_ctrl_pending)                 \
  X(PEM_read_bio_X509)                \
  X(X509_free)                        \
  X(X509_STORE_add_cert)              \
  X(X509_VERIFY_PARAM_set1_host)      \
  X(X509_VERIFY_PARAM_set1_ip_asc)    \
  X(X509_VERIFY_PARAM_set_hostflags)  \
  X(X509_verify_cert_error_string)    \
  X(X509_get_subject_name)            \
  X(X509_get_issuer_name)             \
  X(X509_NAME_print_ex)               \
  X(X509_get0_notBefore)              \
  X(X509_get0_notAfter)               \
  X(ASN1_TIME_to_tm)                  \
  X(X509_get_ext_d2i)                 \
  X(GENERAL_NAMES_free)               \
  X(OPENSSL_sk_num)                   \
  X(OPENSSL_sk_value)                 \
  X(ASN1_STRING_get0_data)            \
  X(ASN1_STRING_length)               \
  X(X509_digest)                      \
  X(EVP_sha256)

struct LibSsl {
#define VELMOR_MEMBER(name) decltype(&::name) name = nullptr;
  VELMOR_LIBSSL_FUNCTIONS(VELMOR_MEMBER)
  VELMOR_LIBCRYPTO_FUNCTIONS(VELMOR_MEMBER)
#undef VELMOR_MEMBER
};

// Opened once a process and never closed; nullptr when a library or one of
// its functions is missing, which fails the TLS connection, not the program.
const LibSsl* OpenLibSsl() {
  static const LibSsl* const lib = []() -> const LibSsl* {
    void* crypto = dlopen(kLibCrypto, RTLD_NOW | RTLD_LOCAL);
    if (crypto == nullptr) return nullptr;
    void* ssl = dlopen(kLibSsl, RTLD_NOW | RTLD_LOCAL);
    if (ssl == nullptr) return nullptr;
    static LibSsl functions;
    bool complete = true;
#define VELMOR_BIND_FROM(handle, name)                                         \
  functions.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
  complete = complete && functions.name != nullptr;
#define VELMOR_BIND_SSL(name) VELMOR_BIND_FROM(ssl, name)
#define VELMOR_BIND_CRYPTO(name) VELMOR_BIND_FROM(crypto, name)
    VELMOR_LIBSSL_FUNCTIONS(VELMOR_BIND_SSL)
    VELMOR_LIBCRYPTO_FUNCTIONS(VELMOR_BIND_CRYPTO)
#undef VELMOR_BIND_CRYPTO
#undef VELMOR_BIND_SSL
#undef VELMOR_BIND_FROM
    return complete ? &functions : nullptr;
  }();
  return lib;
}

// The verification's result, as OpenSSL numbers it, in our terms.
Verdict VerdictOf(long result) {
  switch (result) {
    case X509_V_OK:
      return Verdict::trusted;
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return Verdict::expired;
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return Verdict::not_yet_valid;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return Verdict::name_mismatch;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
    case X509_V_ERR_CERT_REJECTED:
      return Verdict::untrusted_issuer;
    default:
      return Verdict::other;
  }
}

bool IsIpv4Literal(const std::string& host) {
  in_addr address{};
  return inet_pton(AF_INET, host.c_str(), &address) == 1;
}

class OpenSslClient final : public TlsClient {
 public:
  explicit OpenSslClient(const LibSsl& lib) : lib_(lib) {}
  ~OpenSslClient() override {
    if (ssl_ != nullptr) lib_.SSL_free(ssl_);  // frees both BIOs with it
    if (ctx_ != nullptr) lib_.SSL_CTX_free(ctx_);
    lib_.ERR_clear_error();
  }

  // Sets up the context and the session; on failure why.
  std::string Start(const TlsPolicy& policy) {
    lib_.ERR_clear_error();
    ctx_ = lib_.SSL_CTX_new(lib_.TLS_client_method());
    if (ctx_ == nullptr) return "the TLS library could not make a context";
    // TLS 1.2 at least: what MySQL 8.0.28 and later still accept, and what
    // an administrator would want to see refused below it.
    lib_.SSL_CTX_ctrl(ctx_, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr);
    lib_.SSL_CTX_set_verify(ctx_, SSL_VERIFY_NONE, nullptr);
    if (!policy.caPem.empty()) {
      if (std::string why = AddPinnedCa(policy.caPem); !why.empty()) return why;
      info_.pinnedCa = true;
    } else if (lib_.SSL_CTX_set_default_verify_paths(ctx_) != 1) {
      return "the system's trust store could not be loaded";
    }
    ssl_ = lib_.SSL_new(ctx_);
    if (ssl_ == nullptr) return "the TLS library could not make a session";
    BIO* in = lib_.BIO_new(lib_.BIO_s_mem());
    BIO* out = lib_.BIO_new(lib_.BIO_s_mem());
    if (in == nullptr || out == nullptr) {
      if (in != nullptr) lib_.BIO_free(in);
      if (out != nullptr) lib_.BIO_free(out);
      return "the TLS library could not make its buffers";
    }
    lib_.SSL_set_bio(ssl_, in, out);
    in_ = in;
    out_ = out;
    lib_.SSL_set_connect_state(ssl_);
    X509_VERIFY_PARAM* param = lib_.SSL_get0_param(ssl_);
    if (IsIpv4Literal(policy.hostName)) {
      if (lib_.X509_VERIFY_PARAM_set1_ip_asc(param, policy.hostName.c_str()) != 1) {
        return "the address to verify cannot be set";
      }
    } else {
      lib_.X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
      if (lib_.X509_VERIFY_PARAM_set1_host(param, policy.hostName.c_str(), policy.hostName.size()) != 1) {
        return "the host name to verify cannot be set";
      }
      // Server Name Indication, for a server with several certificates.
      lib_.SSL_ctrl(ssl_, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                    const_cast<char*>(policy.hostName.c_str()));
    }
    return {};
  }

  Step Handshake(Bytes received) override {
    Step step;
    if (!Feed(received)) return Failed(step, "the TLS library could not take the bytes received");
    const int rc = lib_.SSL_do_handshake(ssl_);
    Drain(step.toSend);
    if (rc == 1) {
      CollectInfo();
      step.progress = Progress::done;
      return step;
    }
    switch (lib_.SSL_get_error(ssl_, rc)) {
      case SSL_ERROR_WANT_READ:
      case SSL_ERROR_WANT_WRITE:
        step.progress = Progress::need_more;
        return step;
      case SSL_ERROR_ZERO_RETURN:
        step.progress = Progress::closed;
        return step;
      default:
        return LibraryFailure(step, "the TLS handshake failed");
    }
  }

  const HandshakeInfo& Info() const override { return info_; }

  std::vector<std::uint8_t> Encrypt(Bytes plain) override {
    std::vector<std::uint8_t> records;
    // Before the handshake is done SSL_write would start one and keep the
    // plain text (it may be a password) for a retry, before the peer's
    // certificate has been judged: nothing is taken until then.
    if (ssl_ == nullptr || lib_.SSL_is_init_finished(ssl_) != 1) return records;
    std::size_t at = 0;
    while (at < plain.size()) {
      const std::size_t chunk = std::min<std::size_t>(plain.size() - at, 16 * 1024);
      const int wrote = lib_.SSL_write(ssl_, plain.data() + at, static_cast<int>(chunk));
      if (wrote <= 0) break;  // a session that cannot write: the read that follows tells why
      at += static_cast<std::size_t>(wrote);
      Drain(records);
    }
    Drain(records);
    return records;
  }

  Step Decrypt(Bytes received) override {
    Step step;
    if (!Feed(received)) return Failed(step, "the TLS library could not take the bytes received");
    std::uint8_t buffer[16 * 1024];
    for (;;) {
      const int got = lib_.SSL_read(ssl_, buffer, sizeof buffer);
      if (got > 0) {
        step.plain.insert(step.plain.end(), buffer, buffer + got);
        continue;
      }
      const int error = lib_.SSL_get_error(ssl_, got);
      Drain(step.toSend);  // a key update or the answer to the peer's close
      if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        step.progress = Progress::need_more;
        return step;
      }
      if (error == SSL_ERROR_ZERO_RETURN) {
        step.progress = Progress::closed;
        return step;
      }
      return LibraryFailure(step, "reading the TLS session failed");
    }
  }

  std::vector<std::uint8_t> Close() override {
    std::vector<std::uint8_t> records;
    if (ssl_ == nullptr || lib_.SSL_is_init_finished(ssl_) != 1) return records;
    lib_.SSL_shutdown(ssl_);
    Drain(records);
    lib_.ERR_clear_error();
    return records;
  }

 private:
  std::string AddPinnedCa(const std::string& pem) {
    BIO* bio = lib_.BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (bio == nullptr) return "the pinned CA certificate cannot be read";
    X509_STORE* store = lib_.SSL_CTX_get_cert_store(ctx_);
    int added = 0;
    while (X509* cert = lib_.PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
      if (lib_.X509_STORE_add_cert(store, cert) == 1) ++added;
      lib_.X509_free(cert);
    }
    lib_.BIO_free(bio);
    lib_.ERR_clear_error();  // the end of the PEM text is reported as an error
    return added > 0 ? std::string() : "the pinned CA file holds no certificate that OpenSSL can read";
  }

  bool Feed(Bytes received) {
    std::size_t at = 0;
    while (at < received.size()) {
      const int wrote = lib_.BIO_write(in_, received.data() + at, static_cast<int>(received.size() - at));
      if (wrote <= 0) return false;
      at += static_cast<std::size_t>(wrote);
    }
    return true;
  }

  void Drain(std::vector<std::uint8_t>& out) {
    while (const std::size_t pending = lib_.BIO_ctrl_pending(out_)) {
      const std::size_t before = out.size();
      out.resize(before + pending);
      const int got = lib_.BIO_read(out_, out.data() + before, static_cast<int>(pending));
      out.resize(before + static_cast<std::size_t>(got > 0 ? got : 0));
      if (got <= 0) break;
    }
  }

  Step& Failed(Step& step, std::string problem) {
    step.progress = Progress::failed;
    step.problem = std::move(problem);
    return step;
  }

  // The library's first queued error, in its own words.
  Step& LibraryFailure(Step& step, const std::string& what) {
    const unsigned long error = lib_.ERR_get_error();
    std::string problem = what;
    if (error != 0) {
      char text[256];
      lib_.ERR_error_string_n(error, text, sizeof text);
      problem += ": ";
      problem += text;
      // Reasons from SSL_AD_REASON_OFFSET on are alerts the peer sent.
      step.alertReceived = ERR_GET_LIB(error) == ERR_LIB_SSL && ERR_GET_REASON(error) >= SSL_AD_REASON_OFFSET;
    }
    lib_.ERR_clear_error();
    return Failed(step, std::move(problem));
  }

  std::string NameText(const X509_NAME* name) {
    BIO* bio = lib_.BIO_new(lib_.BIO_s_mem());
    if (bio == nullptr) return {};
    // RFC 2253 order, UTF-8 kept as it is rather than escaped.
    lib_.X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    std::string text(lib_.BIO_ctrl_pending(bio), '\0');
    const int got = lib_.BIO_read(bio, text.data(), static_cast<int>(text.size()));
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    lib_.BIO_free(bio);
    return text;
  }

  std::string TimeText(const ASN1_TIME* time) {
    std::tm tm{};
    if (time == nullptr || lib_.ASN1_TIME_to_tm(time, &tm) != 1) return {};
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
  }

  void CollectNames(X509* cert) {
    auto* names = static_cast<GENERAL_NAMES*>(lib_.X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
    if (names == nullptr) return;
    const auto* stack = reinterpret_cast<const OPENSSL_STACK*>(names);
    const int count = lib_.OPENSSL_sk_num(stack);
    for (int i = 0; i < count; ++i) {
      const auto* name = static_cast<const GENERAL_NAME*>(lib_.OPENSSL_sk_value(stack, i));
      if (name->type == GEN_DNS) {
        const auto* data = lib_.ASN1_STRING_get0_data(name->d.dNSName);
        info_.certificate.names.emplace_back(reinterpret_cast<const char*>(data),
                                             static_cast<std::size_t>(lib_.ASN1_STRING_length(name->d.dNSName)));
      } else if (name->type == GEN_IPADD) {
        const unsigned char* data = lib_.ASN1_STRING_get0_data(name->d.iPAddress);
        const int length = lib_.ASN1_STRING_length(name->d.iPAddress);
        char text[INET6_ADDRSTRLEN] = {};
        const int family = length == 4 ? AF_INET : length == 16 ? AF_INET6 : 0;
        if (family != 0 && inet_ntop(family, data, text, sizeof text) != nullptr) {
          info_.certificate.names.emplace_back(text);
        }
      }
    }
    lib_.GENERAL_NAMES_free(names);
  }

  void CollectInfo() {
    info_.protocol = lib_.SSL_get_version(ssl_);
    if (const SSL_CIPHER* cipher = lib_.SSL_get_current_cipher(ssl_)) info_.cipher = lib_.SSL_CIPHER_get_name(cipher);
    X509* cert = lib_.SSL_get1_peer_certificate(ssl_);
    if (cert == nullptr) {
      info_.verdict = Verdict::other;
      info_.verdictText = "the server sent no certificate";
      return;
    }
    Certificate& c = info_.certificate;
    c.subject = NameText(lib_.X509_get_subject_name(cert));
    c.issuer = NameText(lib_.X509_get_issuer_name(cert));
    c.notBefore = TimeText(lib_.X509_get0_notBefore(cert));
    c.notAfter = TimeText(lib_.X509_get0_notAfter(cert));
    CollectNames(cert);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (lib_.X509_digest(cert, lib_.EVP_sha256(), digest, &length) == 1) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      for (unsigned int i = 0; i < length; ++i) {
        if (i > 0) c.sha256 += ':';
        c.sha256 += kHex[digest[i] >> 4];
        c.sha256 += kHex[digest[i] & 0x0F];
      }
    }
    lib_.X509_free(cert);
    const long result = lib_.SSL_get_verify_result(ssl_);
    info_.verdict = VerdictOf(result);
    if (info_.verdict != Verdict::trusted) info_.verdictText = lib_.X509_verify_cert_error_string(result);
    lib_.ERR_clear_error();
  }

  const LibSsl& lib_;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  BIO* in_ = nullptr;   // records from the peer, owned by ssl_
  BIO* out_ = nullptr;  // records for the peer, owned by ssl_
  HandshakeInfo info_;
};

}  // namespace

std::unique_ptr<TlsClient> NewTlsClient(const TlsPolicy& policy, std::string& problem) {
  const LibSsl* lib = OpenLibSsl();
  if (lib == nullptr) {
    problem = std::string("TLS is unavailable: ") + kLibSsl + " did not load";
    return nullptr;
  }
  auto client = std::make_unique<OpenSslClient>(*lib);
  if (std::string why = client->Start(policy); !why.empty()) {
    problem = std::move(why);
    return nullptr;
  }
  return client;
}

}  // namespace velmor::db::tls
