#include "dqorutil/CWideString.h"

#include <cstdio>

#include "dqorutil/CHeap.h"
#include "dqorutil/CNarrowString.h"
#include "dqorutil/CaseMapping.h"
#include "dqorutil/EncodingConversion.h"

namespace {

constexpr int32_t kFormatBufferBytes = CWideString::kMaxFormattedDoubleChars + 1;
constexpr int32_t kIntTextBytes = 16;

} // namespace

CWideString::CWideString(const CNarrowString& narrow) {
    AssignNarrow(narrow.GetBuffer(), int32_t(narrow.GetLength()));
}

CWideString& CWideString::operator=(const CWideString& other) {
    m_text = other.m_text;
    DiscardNarrowCopy();
    return *this;
}

CWideString CWideString::Concat(const CWideString& first, const CWideString& second) {
    CWideString s(first);
    s.Append(second);
    return s;
}

CWideString CWideString::ConcatText(const char16_t* text, const CWideString& second) {
    CWideString s;
    s.Assign(text);
    s.Append(second);
    return s;
}

void CWideString::Release() {
    DiscardNarrowCopy();
    m_text.Drop();
}

void DeleteWideString(CWideString* string) {
    HeapDelete(string);
}

void CWideString::DiscardNarrowCopy() const {
    CNarrowString* copy = m_narrowCopy;
    m_narrowCopy = nullptr;
    HeapDelete(copy);
}

int CWideString::Changed(int result) {
    if (result) DiscardNarrowCopy();
    return result;
}

CNarrowString* CWideString::GetNarrow() const {
    StringHeader* h = const_cast<StringHeader*>(m_text.Header());
    if (m_narrowCopy) {
        bool noText = h == nullptr || h->IsImmortal();
        if (noText ? m_narrowCopy->IsEmpty() : !h->HasFlag(StringHeader::kStaleCopy)) return m_narrowCopy;
    }
    if (h && !h->IsImmortal()) h->ClearFlags(StringHeader::kStaleCopy);
    DiscardNarrowCopy();
    CNarrowString* copy = HeapNew<CNarrowString>();
    if (copy == nullptr) return nullptr;
    copy->AssignWide(m_text.Text(), int32_t(m_text.Length()));
    m_narrowCopy = copy;
    return copy;
}

const char* CWideString::GetNarrowText(bool emptyAsNull) const {
    CNarrowString* copy = GetNarrow();
    if (copy == nullptr) return emptyAsNull ? nullptr : "";
    return copy->GetBuffer(emptyAsNull);
}

int CWideString::Assign(const char16_t* text, int32_t count) {
    if (text == nullptr) return Changed(m_text.Assign(nullptr, 0));
    return Changed(m_text.Assign(text, SharedText<char16_t>::BoundedLength(text, count)));
}

int CWideString::AssignChar(char16_t c) {
    return Changed(m_text.Assign(&c, c ? 1 : 0));
}

int CWideString::AssignNarrow(const char* text, int32_t count) {
    DiscardNarrowCopy();
    if (text == nullptr) return m_text.Assign(nullptr, 0);
    uint32_t bytes = SharedText<char>::BoundedLength(text, count);
    uint32_t units = NarrowToWideUnits(text, bytes);
    if (units == 0) return m_text.Assign(nullptr, 0);
    // A longer text is cut at the capacity (on a character boundary) rather than lost: an empty name
    // matches everything.
    if (units > SharedText<char16_t>::kMaxCapacity) units = SharedText<char16_t>::kMaxCapacity;
    char16_t* buffer = m_text.BeginRewrite(units);
    if (buffer == nullptr) return 0;
    NarrowToWide(text, int32_t(bytes), buffer, int32_t(units) + 1);
    uint32_t length = 0;
    while (length < units && buffer[length] != 0) ++length;
    m_text.EndRewrite(length);
    return 1;
}

int CWideString::Append(const char16_t* text, int32_t count) {
    if (text == nullptr) return 0;
    uint32_t n = SharedText<char16_t>::BoundedLength(text, count);
    return Changed(m_text.Splice(m_text.Length(), 0, 0, text, n));
}

int CWideString::Insert(int32_t index, const char16_t* text, int32_t count) {
    if (index < 0 || text == nullptr) return 0;
    uint32_t n = SharedText<char16_t>::BoundedLength(text, count);
    uint32_t length = m_text.Length();
    if (uint32_t(index) <= length) return Changed(m_text.Splice(uint32_t(index), 0, 0, text, n));
    return Changed(m_text.Splice(length, 0, uint32_t(index) - length, text, n));
}

int CWideString::OverwriteFrom(int32_t index, const char16_t* text, int32_t maxCount) {
    uint32_t length = m_text.Length();
    if (index < 0 || uint32_t(index) > length || text == nullptr) return 0;
    uint32_t n = SharedText<char16_t>::BoundedLength(text, maxCount);
    return Changed(m_text.Splice(uint32_t(index), length - uint32_t(index), 0, text, n));
}

int CWideString::SetAt(int32_t index, char16_t c) {
    if (index < 0 || uint32_t(index) >= m_text.Length() || !m_text.MakeWritable()) return 0;
    m_text.WritableText()[index] = c;
    const_cast<StringHeader*>(m_text.Header())->MarkTextWritten();
    return Changed(1);
}

int CWideString::DeleteAt(int32_t index) {
    uint32_t length = m_text.Length();
    if (index < 0 || uint32_t(index) >= length || length <= 1) return 0;
    return Changed(m_text.Splice(uint32_t(index), 1, 0, nullptr, 0));
}

int CWideString::AppendBackslash() {
    uint32_t length = m_text.Length();
    if (length == 0) return 1;
    char16_t last = m_text.Text()[length - 1];
    if (last == u'\\' || last == u'/') return 1;
    return Append(u"\\", 1);
}

int CWideString::Replace(const char16_t* find, const char16_t* replaceWith, int32_t start) {
    if (find == nullptr || replaceWith == nullptr || m_text.Header() == nullptr) return 0;
    if (*find == 0 && *replaceWith == 0) return 0;
    return Changed(m_text.ReplaceFirst(find, replaceWith, start));
}

int CWideString::ReplaceAll(const char16_t* find, const char16_t* replaceWith, int32_t maxCount) {
    if (find == nullptr || replaceWith == nullptr) return 0;
    if (*find == 0 && *replaceWith == 0) return 0;
    return Changed(m_text.ReplaceAll(find, replaceWith, maxCount));
}

int CWideString::MapCase(bool toUpper) {
    const StringHeader* h = m_text.Header();
    if (h == nullptr) return 1;
    uint8_t done = toUpper ? StringHeader::kAllUpper : StringHeader::kAllLower;
    if (h->HasFlag(done) || h->length == 0) return 1;
    if (!m_text.MakeWritable()) return 0;
    char16_t* t = m_text.WritableText();
    for (uint32_t i = 0; i < m_text.Length(); ++i)
        t[i] = toUpper ? ToUpperChar(t[i]) : ToLowerChar(t[i]);
    StringHeader* w = const_cast<StringHeader*>(m_text.Header());
    w->MarkTextWritten();
    w->SetFlags(done);
    return Changed(1);
}

int CWideString::Capitalize() {
    if (m_text.Length() == 0) return 1;
    if (!m_text.MakeWritable()) return 0;
    char16_t* t = m_text.WritableText();
    for (uint32_t i = 0; i < m_text.Length(); ++i)
        t[i] = (i == 0 || t[i - 1] == u' ') ? ToUpperChar(t[i]) : ToLowerChar(t[i]);
    const_cast<StringHeader*>(m_text.Header())->MarkTextWritten();
    return Changed(1);
}

CWideString CWideString::Mid(int32_t start, int32_t count) const {
    CWideString s;
    m_text.CopyMid(start, count, s.m_text);
    return s;
}

CWideString CWideString::TrimmedCopy() const {
    CWideString s;
    m_text.CopyTrimmed(s.m_text);
    return s;
}

int32_t CWideString::Find(const char16_t* text, int32_t start, bool ignoreCase) const {
    return m_text.Find(text, start, ignoreCase ? FoldCharForSearch : nullptr);
}

int CWideString::Compare(const CWideString& other, bool ignoreCase) const {
    if (m_text.Header() == nullptr || other.m_text.Header() == nullptr) {
        bool a = IsEmpty(), b = other.IsEmpty();
        return a == b ? 0 : (a ? -1 : 1);
    }
    if (ignoreCase) return CompareFoldedText(GetBuffer(), other.GetBuffer());
    for (const char16_t *a = GetBuffer(), *b = other.GetBuffer();; ++a, ++b) {
        if (*a != *b) return *a < *b ? -1 : 1;
        if (*a == 0) return 0;
    }
}

bool CWideString::Equals(const CWideString& other) const {
    return GetLength() == other.GetLength() && Compare(other) == 0;
}

bool CWideString::EqualsText(const char16_t* text) const {
    if (text == nullptr || *text == 0) return IsEmpty();
    if (m_text.Header() == nullptr) return false;
    const char16_t* t = GetBuffer();
    for (;; ++t, ++text) {
        if (*t != *text) return false;
        if (*t == 0) return true;
    }
}

CWideString CWideString::FromInt(int32_t value) {
    char buf[kIntTextBytes];
    int n = std::snprintf(buf, sizeof buf, "%d", int(value));
    CWideString s;
    s.AssignNarrow(buf, n);
    return s;
}

CWideString CWideString::FromDouble(double value, int32_t decimals) {
    char buf[kFormatBufferBytes];
    int n = decimals >= 0 ? std::snprintf(buf, sizeof buf, "%.*lf", int(decimals), value)
                          : std::snprintf(buf, sizeof buf, "%lf", value);
    if (n < 0) n = 0;
    if (n > kMaxFormattedDoubleChars) n = kMaxFormattedDoubleChars;
    CWideString s;
    s.AssignNarrow(buf, n);
    return s;
}

namespace {

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool IsSignedNumber(const char16_t* t, uint32_t n) {
    uint32_t i = (n > 0 && (t[0] == u'+' || t[0] == u'-')) ? 1 : 0;
    if (i == n) return false;
    for (; i < n; ++i)
        if (!IsDigit(t[i])) return false;
    return true;
}

} // namespace

bool CWideString::IsNumber() const {
    return IsSignedNumber(GetBuffer(), GetLength());
}

bool CWideString::IsPhoneNumber() const {
    if (IsEmpty()) return false;
    for (const char16_t* t = GetBuffer(); *t; ++t) {
        bool allowed = IsDigit(*t) || *t == u' ' || *t == u'+' || *t == u'-' || *t == u'(' || *t == u')' ||
                       *t == u'x' || *t == u'X';
        if (!allowed) return false;
    }
    return true;
}
