/*
 * Turns a certificate's decoded parts into the text reported for a handshake. NameText decodes an
 * X.509 name with CryptoAPI and prints its RDNs most specific first, using RFC 4514 attribute
 * names and escaping. AlternativeNames reads the DNS and IP entries of the subject alternative
 * name extension. TimeText formats a FILETIME, and Fingerprint formats a SHA-256 digest. Buffers
 * that CryptoAPI allocates are held by a unique_ptr with LocalFreer, so every return path after
 * decoding frees them, and the functions share no state.
 */
#include "dbclient/tls/win32/CertificateText.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace velmor::db::tls {

namespace {

// Deleter for the buffers that CryptDecodeObjectEx allocates under CRYPT_DECODE_ALLOC_FLAG, which
// LocalFree releases.
struct LocalFreer {
  void operator()(void* p) const { ::LocalFree(p); }
};

// Asks for the UTF-8 size first, then fills the string. A non-positive len or a failed size query
// gives an empty string. len must exclude any terminating NUL, or the NUL is copied into the
// result.
std::string Narrow(const wchar_t* w, int len) {
  if (len <= 0) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, w, len, nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, w, len, s.data(), n, nullptr, nullptr);
  return s;
}

// The attribute names RFC 4514, 3 lists, plus the few OpenSSL also prints by
// name; anything else as its dotted OID, as RFC 4514 says.
std::string AttributeName(const char* oid) {
  struct Row {
    const char* oid;
    const char* name;
  };
  static constexpr Row kRows[] = {
      {"2.5.4.3", "CN"},      {"2.5.4.7", "L"},          {"2.5.4.8", "ST"},
      {"2.5.4.10", "O"},      {"2.5.4.11", "OU"},        {"2.5.4.6", "C"},
      {"2.5.4.9", "STREET"},  {"0.9.2342.19200300.100.1.25", "DC"},
      {"0.9.2342.19200300.100.1.1", "UID"},              {"1.2.840.113549.1.9.1", "emailAddress"},
      {"2.5.4.5", "serialNumber"},                       {"2.5.4.4", "SN"},
      {"2.5.4.42", "GN"},     {"2.5.4.12", "title"},
  };
  for (const Row& r : kRows) {
    if (std::strcmp(r.oid, oid) == 0) return r.name;
  }
  return oid;
}

// RFC 4514, 2.4: the characters a value must escape.
std::string Escaped(const std::string& v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const char c = v[i];
    const bool special = c == ',' || c == '+' || c == '"' || c == '\\' || c == '<' || c == '>' || c == ';' ||
                         (i == 0 && (c == '#' || c == ' ')) || (i + 1 == v.size() && c == ' ');
    if (special) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::string NameText(const CERT_NAME_BLOB& name) {
  CERT_NAME_INFO* info = nullptr;
  DWORD size = 0;
  if (!::CryptDecodeObjectEx(X509_ASN_ENCODING, X509_NAME, name.pbData, name.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr,
                             &info, &size)) {
    return {};
  }
  std::unique_ptr<CERT_NAME_INFO, LocalFreer> owned(info);
  std::string out;
  // The encoding holds the least specific RDN first; RFC 4514 prints the
  // most specific first.
  for (DWORD i = info->cRDN; i-- > 0;) {
    const CERT_RDN& rdn = info->rgRDN[i];
    if (!out.empty()) out += ',';
    for (DWORD j = 0; j < rdn.cRDNAttr; ++j) {
      const CERT_RDN_ATTR& attr = rdn.rgRDNAttr[j];
      // Attributes of one multi-valued RDN are joined with '+', while whole RDNs are joined with
      // ','.
      if (j > 0) out += '+';
      // The first call, with no buffer, returns the size needed including the NUL; the second call
      // fills the buffer.
      const DWORD len = ::CertRDNValueToStrW(attr.dwValueType, const_cast<CERT_RDN_VALUE_BLOB*>(&attr.Value), nullptr, 0);
      std::wstring w(len, L'\0');
      if (len > 0) ::CertRDNValueToStrW(attr.dwValueType, const_cast<CERT_RDN_VALUE_BLOB*>(&attr.Value), w.data(), len);
      // len counts the terminating NUL.
      out += AttributeName(attr.pszObjId) + '=' + Escaped(Narrow(w.c_str(), static_cast<int>(len > 0 ? len - 1 : 0)));
    }
  }
  return out;
}

std::vector<std::string> AlternativeNames(PCCERT_CONTEXT cert) {
  std::vector<std::string> names;
  const CERT_EXTENSION* ext = ::CertFindExtension(szOID_SUBJECT_ALT_NAME2, cert->pCertInfo->cExtension,
                                                  cert->pCertInfo->rgExtension);
  // A certificate without the extension gives an empty list, as does a decode failure below.
  if (ext == nullptr) return names;
  CERT_ALT_NAME_INFO* info = nullptr;
  DWORD size = 0;
  if (!::CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, ext->Value.pbData, ext->Value.cbData,
                             CRYPT_DECODE_ALLOC_FLAG, nullptr, &info, &size)) {
    return names;
  }
  std::unique_ptr<CERT_ALT_NAME_INFO, LocalFreer> owned(info);
  for (DWORD i = 0; i < info->cAltEntry; ++i) {
    const CERT_ALT_NAME_ENTRY& e = info->rgAltEntry[i];
    // Other entry kinds and IP entries of other lengths are skipped.
    if (e.dwAltNameChoice == CERT_ALT_NAME_DNS_NAME && e.pwszDNSName != nullptr) {
      names.push_back(Narrow(e.pwszDNSName, static_cast<int>(std::wcslen(e.pwszDNSName))));
    } else if (e.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS && e.IPAddress.cbData == 4) {
      const BYTE* a = e.IPAddress.pbData;
      names.push_back(std::to_string(a[0]) + '.' + std::to_string(a[1]) + '.' + std::to_string(a[2]) + '.' +
                      std::to_string(a[3]));
    } else if (e.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS && e.IPAddress.cbData == 16) {
      // RFC 5952: lower-case hex, no leading zeros, the longest run of two
      // or more zero groups as "::".
      unsigned g[8];
      // Each group is two bytes in network order, high byte first.
      for (int k = 0; k < 8; ++k) g[k] = (e.IPAddress.pbData[2 * k] << 8) | e.IPAddress.pbData[2 * k + 1];
      int bestAt = -1, bestLen = 0;
      for (int k = 0; k < 8;) {
        if (g[k] != 0) {
          ++k;
          continue;
        }
        int m = k;
        while (m < 8 && g[m] == 0) ++m;
        // Strict '>' keeps the first of equally long runs; a single zero group is never compressed
        // and prints as "0".
        if (m - k > bestLen && m - k >= 2) {
          bestAt = k;
          bestLen = m - k;
        }
        k = m;
      }
      std::string text;
      for (int k = 0; k < 8; ++k) {
        if (k == bestAt) {
          text += "::";
          // Skips the rest of the run, and the loop's ++k lands on the group after it. Groups
          // 2001,db8,0,0,0,0,0,1 give bestAt 2, bestLen 5, so the text is "2001:db8::1".
          k += bestLen - 1;
          continue;
        }
        // No ':' is added after "::" or at the start, so a leading run gives "::1".
        if (!text.empty() && text.back() != ':') text += ':';
        char buf[8];
        std::snprintf(buf, sizeof buf, "%x", g[k]);
        text += buf;
      }
      names.push_back(text);
    }
  }
  return names;
}

std::string TimeText(const FILETIME& time) {
  SYSTEMTIME st{};
  // If the conversion fails, the result is empty.
  if (!::FileTimeToSystemTime(&time, &st)) return {};
  char buf[32];
  // No time zone conversion is done; certificate FILETIMEs are UTC, hence the 'Z'.
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02uT%02u:%02u:%02uZ", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                st.wSecond);
  return buf;
}

std::string Fingerprint(const crypto::Sha256Digest& digest) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Each byte becomes two upper-case hex digits, with ':' between bytes: 0x0A,0xFF gives "0A:FF".
  for (std::uint8_t b : digest) {
    if (!out.empty()) out += ':';
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

}  // namespace velmor::db::tls
