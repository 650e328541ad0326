#include "dbclient/ConnectString.h"

#include <array>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "common/Secret.h"

namespace velmor::db {

namespace {

enum class Key {
  provider_name,
  user_id,
  password,
  data_source,
  database,
  port,
  login_prompt,
  proxy_host_name,
  proxy_port,
  proxy_user_name,
  proxy_password,
};

struct KeyName {
  Key key;
  TextView name;
};

constexpr std::array<KeyName, 11> kKeys{{
    {Key::provider_name, kKeyProviderName},
    {Key::user_id, kKeyUserId},
    {Key::password, kKeyPassword},
    {Key::data_source, kKeyDataSource},
    {Key::database, kKeyDatabase},
    {Key::port, kKeyPort},
    {Key::login_prompt, kKeyLoginPrompt},
    {Key::proxy_host_name, kKeyProxyHostName},
    {Key::proxy_port, kKeyProxyPort},
    {Key::proxy_user_name, kKeyProxyUserName},
    {Key::proxy_password, kKeyProxyPassword},
}};

const KeyName* FindKey(TextView written) {
  for (const KeyName& k : kKeys) {
    if (EqualsIgnoreAsciiCase(written, k.name)) return &k;
  }
  return nullptr;
}

struct Pair {
  TextView key;    // trimmed, as written
  Secret value;    // trimmed, quotes removed (a quoted value's "" unfolded); may be a password
  const KeyName* known;  // null for a key we do not accept
  bool secret;     // probably the rest of a password, see Split
};

// A ";" ends a value even inside a password, so the text after it comes back
// as pairs of its own. Until a pair starts with one of our keys again, that
// text is most likely the rest of the password: messages do not repeat it.
constexpr TextView kHidden = u"***";

bool IsPasswordKey(const KeyName* k) {
  return k && (k->key == Key::password || k->key == Key::proxy_password);
}

ConnectStringError KeyFault(ConnectStringFault fault, TextView key = {}, bool hidden = false) {
  ConnectStringError e;
  e.fault = fault;
  if (!hidden) e.key = Text(key);
  e.hidden = hidden;
  return e;
}

// The keys seen so far, ASCII letters folded. What a ";" split off a
// password comes back as keys, so every copy is wiped when it goes.
class SeenKeys {
 public:
  SeenKeys() = default;
  SeenKeys(const SeenKeys&) = delete;
  SeenKeys& operator=(const SeenKeys&) = delete;
  ~SeenKeys() {
    // Nothing is looked up any more: changing the keys in place is safe.
    for (const Text& k : keys_) WipeText(const_cast<Text&>(k));
  }
  // False when `key` was seen before.
  bool Insert(TextView key) {
    Text folded = AsciiFolded(key);
    const bool fresh = keys_.insert(std::move(folded)).second;
    WipeText(folded);  // moved from, or the repeated key
    return fresh;
  }

 private:
  std::unordered_set<Text> keys_;
};

ConnectStringError InvalidValue(const KeyName& key, TextView value, TextView kind) {
  ConnectStringError e;
  e.fault = ConnectStringFault::invalid_value;
  e.key = Text(key.name);
  e.value = Text(value);
  e.kind = Text(kind);
  return e;
}

Text Concat(std::initializer_list<TextView> parts) {
  Text out;
  for (TextView p : parts) out += p;
  return out;
}

TextView Unquote(TextView value) {
  if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"') {
    return TrimBlanks(value.substr(1, value.size() - 2));
  }
  return value;
}

// A value that opens with a double quote after its "=" and blanks runs to the
// closing quote, as connection strings conventionally allow, so that it can
// carry a ";"; inside it "" stands for one quote. Only when nothing but blanks
// follows the closing quote up to the next ";" or the end; otherwise (no
// closing quote, or text after it) the value is read as a plain one.
struct QuotedValue {
  Secret content;   // trimmed, as a quoted value always was
  std::size_t end;  // where the pair ends: at its ";" or the end of the text
};

std::optional<QuotedValue> ReadQuoted(TextView text, std::size_t from) {
  while (from < text.size() && IsBlank(text[from])) ++from;
  if (from == text.size() || text[from] != u'"') return std::nullopt;
  Secret content;
  std::size_t i = from + 1;
  for (;; ++i) {
    if (i == text.size()) return std::nullopt;
    if (text[i] != u'"') {
      content.Append(text.substr(i, 1));
    } else if (i + 1 < text.size() && text[i + 1] == u'"') {
      content.Append(u"\"");
      ++i;
    } else {
      break;
    }
  }
  for (++i; i < text.size() && text[i] != u';'; ++i) {
    if (!IsBlank(text[i])) return std::nullopt;
  }
  return QuotedValue{Secret(TrimBlanks(content.Reveal())), i};
}

// Splits the trimmed text into pairs. A pair with no "=" is all key; its value
// is the text after the ";" that ends it, up to the next ";" (that stretch is
// then not a pair of its own).
std::optional<ConnectStringError> Split(TextView text, std::vector<Pair>& pairs) {
  std::size_t pos = 0;
  bool afterPassword = false;
  SeenKeys seen;
  const auto nextSemicolon = [&text](std::size_t from) {
    const std::size_t at = text.find(u';', from);
    return at == TextView::npos ? text.size() : at;
  };
  while (pos < text.size()) {
    if (text[pos] == u';') {  // an empty pair
      ++pos;
      continue;
    }
    const std::size_t end = nextSemicolon(pos);
    const TextView pairText = text.substr(pos, end - pos);
    TextView key;
    Secret value;
    const std::size_t eq = pairText.find(u'=');
    if (eq != TextView::npos) {
      key = pairText.substr(0, eq);
      if (auto quoted = ReadQuoted(text, pos + eq + 1)) {
        value = std::move(quoted->content);
        pos = quoted->end + 1;
      } else {
        value = Unquote(TrimBlanks(pairText.substr(eq + 1)));
        pos = end + 1;
      }
    } else if (end < text.size()) {
      key = pairText;
      const std::size_t valueEnd = nextSemicolon(end + 1);
      value = Unquote(TrimBlanks(text.substr(end + 1, valueEnd - end - 1)));
      pos = valueEnd + 1;
    } else {
      key = pairText;
      pos = end;
    }
    key = TrimBlanks(key);
    if (key.empty()) return KeyFault(ConnectStringFault::name_missing);
    const KeyName* known = FindKey(key);
    const bool secret = !known && afterPassword;
    if (!seen.Insert(key)) {
      return KeyFault(ConnectStringFault::added_twice, key, secret);
    }
    pairs.push_back({key, std::move(value), known, secret});
    if (known) afterPassword = IsPasswordKey(known);
  }
  return std::nullopt;
}

// "True" and "False" in any letter case, or a whole number (0 is false).
std::optional<bool> ParseTruthValue(TextView text) {
  if (EqualsIgnoreAsciiCase(text, u"True")) return true;
  if (EqualsIgnoreAsciiCase(text, u"False")) return false;
  if (const auto n = ParseWholeNumber(text)) return *n != 0;
  return std::nullopt;
}

std::optional<ConnectStringError> Apply(const KeyName& key, TextView value, ConnectionSettings& s) {
  const auto number = [&](std::int32_t& to) -> std::optional<ConnectStringError> {
    const auto n = ParseWholeNumber(value);
    if (!n) return InvalidValue(key, value, u"integer");
    to = *n;
    return std::nullopt;
  };
  switch (key.key) {
    case Key::provider_name: s.providerName = value; break;
    case Key::user_id: s.username = value; break;
    case Key::password: s.password = Secret(value); break;
    case Key::data_source: s.server = value; break;
    case Key::database: s.database = value; break;
    case Key::port: return number(s.port);
    case Key::login_prompt: {
      const auto b = ParseTruthValue(value);
      if (!b) return InvalidValue(key, value, u"boolean");
      s.loginPrompt = *b;
      break;
    }
    case Key::proxy_host_name: s.proxy.hostName = value; break;
    case Key::proxy_port: return number(s.proxy.port);
    case Key::proxy_user_name: s.proxy.userName = value; break;
    case Key::proxy_password: s.proxy.password = Secret(value); break;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::int32_t> ParseWholeNumber(TextView text) {
  bool negative = false;
  unsigned base = 10;
  if (!text.empty() && (text.front() == u'+' || text.front() == u'-')) {
    negative = text.front() == u'-';
    text.remove_prefix(1);
  } else if (!text.empty() && text.front() == u'$') {
    base = 16;
    text.remove_prefix(1);
  } else if (!text.empty() && (text.front() == u'x' || text.front() == u'X')) {
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() >= 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  // The magnitude of the most negative value is one more than the largest positive one.
  const std::uint32_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
  std::uint32_t magnitude = 0;
  for (char16_t c : text) {
    std::uint32_t digit = 0;
    if (c >= u'0' && c <= u'9') {
      digit = static_cast<std::uint32_t>(c - u'0');
    } else if (base == 16 && c >= u'a' && c <= u'f') {
      digit = static_cast<std::uint32_t>(c - u'a' + 10);
    } else if (base == 16 && c >= u'A' && c <= u'F') {
      digit = static_cast<std::uint32_t>(c - u'A' + 10);
    } else {
      return std::nullopt;
    }
    if (magnitude > (limit - digit) / base) return std::nullopt;
    magnitude = magnitude * base + digit;
  }
  if (negative) return static_cast<std::int32_t>(0u - magnitude);
  return static_cast<std::int32_t>(magnitude);
}

ConnectStringError::~ConnectStringError() {
  WipeText(key);
  WipeText(value);
}

Text ConnectStringError::Message() const {
  const TextView shown = hidden ? kHidden : TextView(fault == ConnectStringFault::invalid_value ? value : key);
  switch (fault) {
    case ConnectStringFault::name_missing:
      return u"Connection parameter name missing";
    case ConnectStringFault::added_twice:
      return Concat({u"Connection parameter cannot be added twice: ", shown});
    case ConnectStringFault::invalid_value:
      return Concat({u"Invalid connection parameter value:\r\n", key, u"=", shown, u"\r\n'", shown,
                     u"' is not a valid ", kind, u" value"});
    case ConnectStringFault::name_unknown:
      return Concat({u"Connection parameter name is unknown: ", shown});
  }
  return {};
}

ConnectStringResult ApplyConnectString(TextView text, const ConnectionSettings& current) {
  ConnectStringResult result;
  std::vector<Pair> pairs;
  if (auto fault = Split(TrimBlanks(text), pairs)) {
    result.error = std::move(fault);
    return result;
  }

  ConnectionSettings next;
  next.proxy = current.proxy;

  // "Provider Name" first: the other keys belong to the provider it names.
  for (const Pair& p : pairs) {
    if (p.known && p.known->key == Key::provider_name) Apply(*p.known, p.value.Reveal(), next);
  }
  const Pair* firstUnknown = nullptr;
  for (const Pair& p : pairs) {
    if (!p.known) {
      if (!firstUnknown) firstUnknown = &p;
      continue;
    }
    if (p.known->key == Key::provider_name) continue;
    if (auto fault = Apply(*p.known, p.value.Reveal(), next)) {
      result.error = std::move(fault);
      return result;
    }
  }
  if (firstUnknown) {
    result.error = KeyFault(ConnectStringFault::name_unknown, firstUnknown->key, firstUnknown->secret);
    return result;
  }
  result.settings = std::move(next);
  return result;
}

}  // namespace velmor::db
