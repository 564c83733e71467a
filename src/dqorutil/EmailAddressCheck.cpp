// CWideString::IsEmailAddress: the shape of an address (local part, at sign, domain name or address
// literal), not whether it exists.
#include "dqorutil/CWideString.h"

namespace {

constexpr uint32_t kMaxAddressChars = 320;
constexpr uint32_t kMaxLocalPartChars = 64;
constexpr uint32_t kMaxDomainChars = 255;
constexpr uint32_t kMaxLabelChars = 63;
constexpr uint32_t kMaxLiteralChars = 39;
constexpr uint32_t kMaxIpv4Chars = 15;
constexpr uint32_t kIpv4Parts = 4;
constexpr uint32_t kMaxIpv4PartDigits = 3;
constexpr uint32_t kMaxIpv4PartValue = 255;
constexpr uint32_t kMaxIpv6Groups = 8;
constexpr uint32_t kMaxIpv6GroupDigits = 4;

struct Span {
    const char16_t* p;
    uint32_t n;
    char16_t operator[](uint32_t i) const { return p[i]; }
    Span Sub(uint32_t from, uint32_t to) const { return {p + from, to - from}; }
};

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
bool IsHexDigit(char16_t c) {
    return IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
bool IsAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsForbiddenUnquoted(char16_t c) {
    for (char16_t f : u" ,\\@()[]<>:;")
        if (f != 0 && c == f) return true;
    return false;
}

bool IsLocalPart(Span s) {
    if (s.n < 1 || s.n > kMaxLocalPartChars) return false;
    if (s[0] == u'.' || s[s.n - 1] == u'.') return false;
    bool quoted = false;
    for (uint32_t i = 0; i < s.n; ++i) {
        char16_t c = s[i];
        if (c == u'"') {
            quoted = !quoted;
            continue;
        }
        if (c == u'.' && i + 1 < s.n && s[i + 1] == u'.') return false;
        if (!quoted && IsForbiddenUnquoted(c)) return false;
    }
    return !quoted;
}

// Dotted IPv4. Parts are plain digits: a sign would make "[-1.2.3.4]" pass.
bool IsIpv4(Span s) {
    if (s.n < 1 || s.n > kMaxIpv4Chars || s[0] == u'.') return false;
    uint32_t parts = 0, digits = 0, value = 0;
    for (uint32_t i = 0; i <= s.n; ++i) {
        if (i == s.n || s[i] == u'.') {
            if (digits == 0 || value > kMaxIpv4PartValue) return false;
            ++parts;
            digits = value = 0;
            continue;
        }
        if (!IsDigit(s[i]) || ++digits > kMaxIpv4PartDigits) return false;
        value = value * 10 + uint32_t(s[i] - u'0');
    }
    return parts == kIpv4Parts;
}

// Groups separated by ':' without any empty one; the last may be dotted IPv4 when ipv4Tail.
bool CountHexGroups(Span s, bool ipv4Tail, uint32_t& groups) {
    if (s.n == 0) return true;
    uint32_t from = 0;
    for (uint32_t i = 0; i <= s.n; ++i) {
        if (i < s.n && s[i] != u':') continue;
        Span g = s.Sub(from, i);
        from = i + 1;
        ++groups;
        if (i == s.n && ipv4Tail) {
            if (!IsIpv4(g)) return false;
            continue;
        }
        if (g.n < 1 || g.n > kMaxIpv6GroupDigits) return false;
        for (uint32_t k = 0; k < g.n; ++k)
            if (!IsHexDigit(g[k])) return false;
    }
    return true;
}

bool IsIpv6(Span s) {
    int32_t lastColon = -1;
    int32_t elision = -1;
    for (uint32_t i = 0; i < s.n; ++i) {
        if (s[i] != u':') continue;
        lastColon = int32_t(i);
        if (i + 1 < s.n && s[i + 1] == u':') {
            if (elision >= 0) return false; // a second "::" (":::" included)
            elision = int32_t(i);
        }
    }
    bool ipv4Tail = false;
    for (uint32_t i = uint32_t(lastColon + 1); i < s.n; ++i)
        if (s[i] == u'.') ipv4Tail = true;
    uint32_t groups = 0;
    if (elision < 0) {
        if (!CountHexGroups(s, ipv4Tail, groups)) return false;
    } else {
        uint32_t e = uint32_t(elision);
        Span right = s.Sub(e + 2, s.n);
        if (!CountHexGroups(s.Sub(0, e), false, groups) ||
            !CountHexGroups(right, ipv4Tail && right.n > 0, groups))
            return false;
        ++groups; // the elided run stands for at least one group
    }
    return groups <= kMaxIpv6Groups;
}

bool IsAddressLiteral(Span s) {
    if (s.n < 1 || s.n > kMaxLiteralChars) return false;
    for (uint32_t i = 0; i < s.n; ++i)
        if (s[i] == u':') return IsIpv6(s);
    return IsIpv4(s);
}

bool IsLabel(Span s) {
    if (s.n < 1 || s.n > kMaxLabelChars || s[0] == u'-' || s[s.n - 1] == u'-') return false;
    for (uint32_t i = 0; i < s.n; ++i)
        if (!IsAsciiLetter(s[i]) && !IsDigit(s[i]) && s[i] != u'-') return false;
    return true;
}

bool IsDomainName(Span s) {
    if (s.n < 1 || s.n > kMaxDomainChars || s[0] == u'.' || s[s.n - 1] == u'.') return false;
    uint32_t from = 0;
    bool dotted = false;
    for (uint32_t i = 0; i <= s.n; ++i) {
        if (i < s.n && s[i] != u'.') continue;
        if (i < s.n) dotted = true;
        if (!IsLabel(s.Sub(from, i))) return false;
        from = i + 1;
    }
    return dotted;
}

} // namespace

bool CWideString::IsEmailAddress() const {
    Span all{GetBuffer(), GetLength()};
    if (all.n < 1 || all.n > kMaxAddressChars) return false;
    int32_t at = ReverseFind(u"@");
    if (at < 0) return false;
    Span local = all.Sub(0, uint32_t(at));
    Span domain = all.Sub(uint32_t(at) + 1, all.n);
    if (domain.n == 0 || !IsLocalPart(local)) return false;
    if (domain[0] == u'[' && domain[domain.n - 1] == u']' && domain.n >= 2)
        return IsAddressLiteral(domain.Sub(1, domain.n - 1));
    return IsDomainName(domain);
}
