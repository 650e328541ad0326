/*
 * Turns a TLS handshake's findings into labelled one-line rows, and keeps each verdict's stable
 * name and its wording in both languages in one table. VerdictName and TlsFacts look a verdict up
 * in that table and pass its last row as Lookup's fallback. TlsFacts joins the certificate's
 * names, adds the handshake's own verdict text to any verdict but trusted, and returns ten rows in
 * a fixed order.
 */
#include "cli/TlsFacts.h"

#include "cli/EnumTable.h"

namespace velmor::cli {

namespace {

using db::tls::Verdict;

struct VerdictRow {
  std::string_view name;
  Words8 words;
};

// Row 5 is the "other" row that both lookups fall back to, so reordering the rows changes that
// fallback.
constexpr EnumRow<Verdict, VerdictRow> kVerdicts[] = {
    {Verdict::trusted, {"trusted", {"trusted", "megbízható"}}},
    {Verdict::untrusted_issuer,
     {"untrusted_issuer", {"NOT trusted: not issued by the expected CA", "NEM megbízható: nem a várt hitelesítő állította ki"}}},
    {Verdict::expired, {"expired", {"NOT trusted: expired", "NEM megbízható: lejárt"}}},
    {Verdict::not_yet_valid, {"not_yet_valid", {"NOT trusted: not valid yet", "NEM megbízható: még nem érvényes"}}},
    {Verdict::name_mismatch,
     {"name_mismatch", {"NOT trusted: issued for another name", "NEM megbízható: más névre szól"}}},
    {Verdict::other, {"other", {"NOT trusted", "NEM megbízható"}}},
};
static_assert(CoversEnum(kVerdicts, Verdict::other));

}  // namespace

std::string_view VerdictName(Verdict verdict) { return Lookup(kVerdicts, verdict, kVerdicts[5].value).name; }

std::vector<TlsFact> TlsFacts(const db::tls::HandshakeInfo& info, Language l) {
  const db::tls::Certificate& c = info.certificate;
  std::string names;
  // Names are joined with ", ", so {"a", "b"} gives "a, b"; an empty list gives an empty value.
  for (const std::string& n : c.names) names += (names.empty() ? "" : ", ") + OneLine(n);
  std::string result = In(l, Lookup(kVerdicts, info.verdict, kVerdicts[5].value).words);
  // An expired verdict with text "x" reads "NOT trusted: expired (x)"; trusted never gets the
  // extra text.
  if (info.verdict != Verdict::trusted && !info.verdictText.empty()) result += " (" + OneLine(info.verdictText) + ")";
  return {
      {"protocol", {"protocol", "protokoll"}, OneLine(info.protocol)},
      {"cipher", {"cipher", "titkosítás"}, OneLine(info.cipher)},
      {"subject", {"certificate", "tanúsítvány"}, OneLine(c.subject)},
      {"issuer", {"issuer", "kiállító"}, OneLine(c.issuer)},
      {"names", {"names", "nevek"}, names},
      {"notBefore", {"valid from", "érvényes ettől"}, OneLine(c.notBefore)},
      {"notAfter", {"valid until", "érvényes eddig"}, OneLine(c.notAfter)},
      {"sha256", {"SHA-256", "SHA-256"}, OneLine(c.sha256)},
      {"verifiedBy",
       {"verified against", "ellenőrizve ezzel"},
       info.pinnedCa ? In(l, {"the pinned CA", "a rögzített hitelesítő"})
                     : In(l, {"the system's trust store", "a rendszer tanúsítványtára"})},
      {"result", {"result", "eredmény"}, result},
  };
}

}  // namespace velmor::cli
