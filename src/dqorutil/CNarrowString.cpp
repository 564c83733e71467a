#include "dqorutil/CNarrowString.h"

#include <cstdio>
#include <new>

#include "dqorutil/CHeap.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/CaseMapping.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/UtfConversion.h"

namespace {

constexpr int32_t kIntTextBytes = 16;

// The block of an array: its count, then the elements at an offset that keeps them aligned.
constexpr size_t kArrayPrefixBytes = alignof(CNarrowString) > sizeof(uint32_t) ? alignof(CNarrowString)
                                                                               : sizeof(uint32_t);

int Sign(int v) {
    return (v > 0) - (v < 0);
}

} // namespace

CNarrowString& CNarrowString::operator=(const CNarrowString& other) {
    m_text = other.m_text;
    DiscardWideCopy();
    return *this;
}

void CNarrowString::Release() {
    DiscardWideCopy();
    m_text.Drop();
}

void CNarrowString::Delete(bool freeObject) {
    Release();
    if (freeObject) HeapDelete(this);
}

CNarrowString* CNarrowString::NewArray(uint32_t count) {
    size_t bytes = kArrayPrefixBytes + size_t(count) * sizeof(CNarrowString);
    auto* block = static_cast<unsigned char*>(CHeap::AllocOrFallback(bytes, "CNarrowString[]", true, false));
    if (block == nullptr) return nullptr;
    *reinterpret_cast<uint32_t*>(block) = count;
    auto* array = reinterpret_cast<CNarrowString*>(block + kArrayPrefixBytes);
    for (uint32_t i = 0; i < count; ++i)
        new (array + i) CNarrowString();
    return array;
}

void CNarrowString::DeleteArray(CNarrowString* array) {
    if (array == nullptr) return;
    unsigned char* block = reinterpret_cast<unsigned char*>(array) - kArrayPrefixBytes;
    for (uint32_t i = *reinterpret_cast<uint32_t*>(block); i > 0; --i)
        array[i - 1].~CNarrowString();
    ProgramFree(block);
}

void CNarrowString::DiscardWideCopy() const {
    CWideString* copy = m_wideCopy;
    m_wideCopy = nullptr;
    HeapDelete(copy);
}

int CNarrowString::Changed(int result) {
    if (result) DiscardWideCopy();
    return result;
}

CWideString* CNarrowString::GetWide() const {
    StringHeader* h = const_cast<StringHeader*>(m_text.Header());
    if (m_wideCopy) {
        bool noText = h == nullptr || h->IsImmortal();
        if (noText ? m_wideCopy->IsEmpty() : !h->HasFlag(StringHeader::kStaleCopy)) return m_wideCopy;
    }
    if (h && !h->IsImmortal()) h->ClearFlags(StringHeader::kStaleCopy);
    DiscardWideCopy();
    CWideString* copy = HeapNew<CWideString>();
    if (copy == nullptr) return nullptr;
    copy->AssignNarrow(m_text.Text(), int32_t(m_text.Length()));
    m_wideCopy = copy;
    return copy;
}

int32_t CNarrowString::GetCharCount() const {
    return NarrowToWideLength(GetBuffer(), int32_t(GetLength()));
}

int CNarrowString::Assign(const char* text, int32_t count) {
    if (text == nullptr) return Changed(m_text.Assign(nullptr, 0));
    return Changed(m_text.Assign(text, SharedText<char>::BoundedLength(text, count)));
}

int CNarrowString::AssignMax(const char* text, int32_t maxCount) {
    if (text == nullptr) return 0;
    return Changed(m_text.Assign(text, SharedText<char>::BoundedLength(text, maxCount < 0 ? 0 : maxCount)));
}

int CNarrowString::AssignWide(const char16_t* text, int32_t count) {
    DiscardWideCopy();
    if (text == nullptr || count == 0 || *text == 0) return m_text.Assign(nullptr, 0);
    int32_t n = WideToNarrowLength(text, count);
    if (n < 2) return m_text.Assign(nullptr, 0);
    char* buffer = m_text.BeginRewrite(uint32_t(n - 1));
    if (buffer == nullptr) return 0;
    WideToNarrow(text, count, buffer, n);
    m_text.EndRewrite(uint32_t(n - 1));
    return 1;
}

int CNarrowString::Append(const char* text, int32_t count) {
    if (text == nullptr) return 0;
    return Changed(m_text.Splice(m_text.Length(), 0, 0, text, SharedText<char>::BoundedLength(text, count)));
}

int CNarrowString::MakeUpper() {
    const StringHeader* h = m_text.Header();
    if (h == nullptr || h->length == 0 || h->HasFlag(StringHeader::kAllUpper)) return 1;
    if (!m_text.MakeWritable()) return 0;
    uint8_t* t = reinterpret_cast<uint8_t*>(m_text.WritableText());
    const uint32_t n = m_text.Length();
    // Character by character: a legal UTF-8 sequence is mapped when its upper case takes the same
    // number of bytes (the text is changed in place); any other byte is mapped as ASCII.
    for (uint32_t i = 0; i < n;) {
        int32_t extra = Utf8TrailingBytes(t[i]);
        bool sequence = extra > 0 && uint32_t(extra) < n - i && IsLegalUtf8(t + i, extra + 1);
        if (!sequence) {
            if (t[i] < 0x80) t[i] = uint8_t(ToUpperChar(t[i]));
            ++i;
            continue;
        }
        const uint8_t* from = t + i;
        char16_t units[2];
        char16_t* u = units;
        Utf8ToUtf16(&from, t + i + extra + 1, &u, units + 2);
        if (u - units == 1) {
            char16_t upper = ToUpperChar(units[0]);
            uint8_t bytes[4];
            const char16_t* s = &upper;
            uint8_t* b = bytes;
            if (Utf16ToUtf8(&s, &upper + 1, &b, bytes + 4) == utf::kConversionOk && b - bytes == extra + 1)
                for (int32_t k = 0; k <= extra; ++k)
                    t[i + uint32_t(k)] = bytes[k];
        }
        i += uint32_t(extra) + 1;
    }
    StringHeader* w = const_cast<StringHeader*>(m_text.Header());
    w->MarkTextWritten();
    w->SetFlags(StringHeader::kAllUpper);
    return Changed(1);
}

int CNarrowString::Replace(const char* find, const char* replaceWith) {
    if (find == nullptr || replaceWith == nullptr || m_text.Header() == nullptr) return 0;
    if (*find == 0 && *replaceWith == 0) return 0;
    return Changed(m_text.ReplaceFirst(find, replaceWith, 0));
}

int CNarrowString::CollapseSpaces() {
    Changed(m_text.ReplaceAll("  ", " ", kMaxSpaceCollapses));
    return 1;
}

CNarrowString CNarrowString::Mid(int32_t start, int32_t count) const {
    CNarrowString s;
    m_text.CopyMid(start, count, s.m_text);
    return s;
}

CNarrowString CNarrowString::Trimmed() const {
    CNarrowString s;
    m_text.CopyTrimmed(s.m_text);
    return s;
}

int32_t CNarrowString::Find(const char* text, bool ignoreCase) const {
    if (IsEmpty()) return -1;
    return m_text.Find(text, 0, ignoreCase ? FoldByteForSearch : nullptr);
}

int CNarrowString::Compare(const CNarrowString& other, bool ignoreCase, int32_t count) const {
    if (m_text.Header() == nullptr || other.m_text.Header() == nullptr) {
        bool a = IsEmpty(), b = other.IsEmpty();
        return a == b ? 0 : (a ? -1 : 1);
    }
    if (ignoreCase) return CompareUtf8NoCase(GetBuffer(), other.GetBuffer(), count);
    const uint8_t* a = reinterpret_cast<const uint8_t*>(GetBuffer());
    const uint8_t* b = reinterpret_cast<const uint8_t*>(other.GetBuffer());
    for (int32_t i = 0; count < 0 || i < count; ++i) {
        if (a[i] != b[i] || a[i] == 0) return Sign(int(a[i]) - int(b[i]));
    }
    return 0;
}

bool CNarrowString::Equals(const CNarrowString& other) const {
    return GetLength() == other.GetLength() && Compare(other) == 0;
}

bool CNarrowString::EqualsText(const char* text) const {
    if (text == nullptr || *text == 0) return IsEmpty();
    if (m_text.Header() == nullptr) return false;
    const char* t = GetBuffer();
    for (;; ++t, ++text) {
        if (*t != *text) return false;
        if (*t == 0) return true;
    }
}

CNarrowString CNarrowString::FromInt(int32_t value) {
    char buf[kIntTextBytes];
    int n = std::snprintf(buf, sizeof buf, "%d", int(value));
    CNarrowString s;
    s.Assign(buf, n);
    return s;
}

uint32_t CNarrowString::Hash() const {
    const uint32_t n = GetLength();
    if (n == 0) return 0;
    const char* t = GetBuffer();
    auto b = [&](uint32_t i) { return uint32_t(int32_t(static_cast<signed char>(t[i]))); };
    uint32_t h = b(0) ^ (b(n / 3) << 8) ^ (b(2 * n / 3) << 16) ^ n;
    if (n >= 2) h ^= b(n - 1) << 24;
    return h;
}
