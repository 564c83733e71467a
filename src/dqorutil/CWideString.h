// The program's text type: UTF-16 in a shared, copy-on-write StringHeader, with a UTF-8 copy built on
// demand. Copies share one header and allocate nothing; an edit of a shared header first takes a
// private copy. Edits return 1, or 0 when refused or out of memory (the string is then unchanged);
// searches return an index or -1. One object is used by one thread at a time; objects on different
// threads may share a header.
#pragma once

#include <cstdint>

#include "dqorutil/SharedText.h"

class CNarrowString;

class CWideString {
public:
    static constexpr int32_t kMaxFormattedDoubleChars = 63;

    CWideString() = default;
    CWideString(const CWideString& other) : m_text(other.m_text) {}
    explicit CWideString(const CNarrowString& narrow);
    CWideString& operator=(const CWideString& other);
    ~CWideString() { Release(); }

    static CWideString Concat(const CWideString& first, const CWideString& second);
    static CWideString ConcatText(const char16_t* text, const CWideString& second);

    // Drops the UTF-8 copy and the header reference.
    void Release();
    // Drops only the header reference.
    void ReleaseHeader() { m_text.Drop(); }

    uint32_t GetLength() const { return m_text.Length(); }
    bool IsEmpty() const { return m_text.Length() == 0; }
    const char16_t* GetBuffer(bool emptyAsNull = false) const { return m_text.Buffer(emptyAsNull); }
    // Null only when the copy cannot be allocated.
    CNarrowString* GetNarrow() const;
    const char* GetNarrowText(bool emptyAsNull = false) const;
    const StringHeader* GetHeader() const { return m_text.Header(); }

    int Reserve(int32_t n) { return m_text.Reserve(n); }
    int Reallocate(int32_t capacity) { return Changed(m_text.Reallocate(capacity)); }
    int Assign(const char16_t* text, int32_t count = -1);
    // Exactly count units, which the caller knows hold no terminator: they are not searched for one.
    int AssignUnits(const char16_t* text, uint32_t count) { return Changed(m_text.Assign(text, count)); }
    int AssignChar(char16_t c);
    int AssignNarrow(const char* text, int32_t count = -1);
    int Append(const char16_t* text, int32_t count = -1);
    int Append(const CWideString& other) { return Append(other.GetBuffer(), int32_t(other.GetLength())); }
    // An index past the length first fills the gap with spaces.
    int Insert(int32_t index, const char16_t* text, int32_t count = -1);
    int OverwriteFrom(int32_t index, const char16_t* text, int32_t maxCount);
    int SetAt(int32_t index, char16_t c);
    // A string of one character cannot lose it this way.
    int DeleteAt(int32_t index);
    int SetLength(int32_t n) { return Changed(m_text.SetLength(n)); }
    int AppendBackslash();
    int Replace(const char16_t* find, const char16_t* replaceWith, int32_t start = 0);
    int ReplaceAll(const char16_t* find, const char16_t* replaceWith, int32_t maxCount);
    int MakeUpper() { return MapCase(true); }
    int MakeLower() { return MapCase(false); }
    int Capitalize();

    CWideString Mid(int32_t start, int32_t count = -1) const;
    CWideString TrimmedCopy() const;
    CWideString Trimmed() const { return TrimmedCopy(); }

    int32_t Find(const char16_t* text, int32_t start = 0, bool ignoreCase = false) const;
    int32_t ReverseFind(const char16_t* text) const { return m_text.ReverseFind(text); }
    int32_t FindOneOf(const char16_t* set, int32_t start = 0) const { return m_text.FindOneOf(set, start); }
    int32_t ReverseFindOneOf(const char16_t* set) const { return m_text.ReverseFindOneOf(set); }
    int32_t FindNotOneOf(const char16_t* set) const { return m_text.FindNotOneOf(set); }
    // Last index that is not space, tab, carriage return or line feed.
    int32_t ReverseFindNotOneOf() const { return m_text.ReverseFindNotWhite(); }

    int Compare(const CWideString& other, bool ignoreCase = false) const;
    bool Equals(const CWideString& other) const;
    bool NotEquals(const CWideString& other) const { return !Equals(other); }
    bool EqualsText(const char16_t* text) const;

    static CWideString FromInt(int32_t value);
    static CWideString FromIntValue(int32_t value) { return FromInt(value); }
    // decimals below 0: six decimals.
    static CWideString FromDouble(double value, int32_t decimals);
    bool IsNumber() const;

    bool IsEmailAddress() const;
    bool IsPhoneNumber() const;

private:
    int Changed(int result);
    void DiscardNarrowCopy() const;
    int MapCase(bool toUpper);

    SharedText<char16_t> m_text;
    // Owned; valid while it exists. Every change of the text discards it, since another holder of the
    // same header may already have cleared the header's stale-copy flag.
    mutable CNarrowString* m_narrowCopy = nullptr;
};

// Releases a heap-allocated string and frees the object.
void DeleteWideString(CWideString* string);

inline CWideString FormatIntWide(int32_t value) {
    return CWideString::FromInt(value);
}
