// The text engine that CWideString (char16_t) and CNarrowString (char) share: one pointer to a
// StringHeader, the sharing rules (a reference per holder, copy before writing, a private copy for
// the holder that would saturate the count) and the edits and searches both widths offer.
#pragma once

#include <cstdint>

#include "dqorutil/StringHeader.h"

template <class CharT> class SharedText {
public:
    static constexpr uint32_t kMaxCapacity = 65528; // characters
    static constexpr uint32_t kCapacityStep = 8;    // characters
    static constexpr uint32_t kLargestFieldValue = 65535;

    SharedText() = default;
    SharedText(const SharedText& other) { TakeReference(other); }
    SharedText& operator=(const SharedText& other) {
        if (other.m_header != m_header) TakeReference(other);
        return *this;
    }
    ~SharedText() { Drop(); }

    const StringHeader* Header() const { return m_header; }
    uint32_t Length() const { return m_header ? m_header->length : 0; }
    const CharT* Text() const;
    // Null when the text is empty and emptyAsNull is set.
    const CharT* Buffer(bool emptyAsNull) const;

    void Drop();
    int Reserve(int32_t n);
    int Reallocate(int32_t capacity);
    // The text becomes text[0..start) + padSpaces spaces + text of count units + text[start+removeCount..).
    // start and removeCount must lie inside the text. Safe when text points into this string.
    int Splice(uint32_t start, uint32_t removeCount, uint32_t padSpaces, const CharT* text, uint32_t count);
    int Assign(const CharT* text, uint32_t count) { return Splice(0, Length(), 0, text, count); }
    int SetLength(int32_t n);
    // Makes the header private so single characters can be written; false for an empty text or when
    // no memory is left. The caller marks the change.
    bool MakeWritable();
    CharT* WritableText() { return m_header->Text<CharT>(); }
    // A private header able to hold n characters whose old text the caller overwrites completely, then
    // commits with EndRewrite(n). Null on failure (the string is unchanged).
    CharT* BeginRewrite(uint32_t n);
    void EndRewrite(uint32_t n);
    // Replaces the first occurrence of find at or after start; 0 when there is none.
    int ReplaceFirst(const CharT* find, const CharT* with, int32_t start);
    // Replaces occurrences of find, each search starting again at index 0, at most maxCount times.
    int ReplaceAll(const CharT* find, const CharT* with, int32_t maxCount);

    // Searches give an index or -1. fold (null: exact) is applied to both sides.
    int32_t Find(const CharT* text, int32_t start, CharT (*fold)(CharT)) const;
    int32_t ReverseFind(const CharT* text) const;
    int32_t FindOneOf(const CharT* set, int32_t start) const;
    int32_t ReverseFindOneOf(const CharT* set) const;
    int32_t FindNotOneOf(const CharT* set) const;
    int32_t ReverseFindNotWhite() const;
    // Both return 1, or 0 when out of memory.
    int CopyMid(int32_t start, int32_t count, SharedText& out) const;
    int CopyTrimmed(SharedText& out) const;

    static uint32_t TextLength(const CharT* text);
    // Units up to count or the first zero, whichever comes first; count below 0 means the terminator.
    static uint32_t BoundedLength(const CharT* text, int32_t count);
    static bool IsWhite(CharT c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    // Capacity for n characters, or 0 with ok false when n is refused.
    static uint32_t RoundCapacity(int64_t n, bool& ok);

private:
    void TakeReference(const SharedText& other);
    bool CanWriteInPlace(uint32_t n) const {
        return m_header && !m_header->IsImmortal() && !m_header->IsShared() && m_header->capacity >= n;
    }
    void Replace(StringHeader* header) {
        Drop();
        m_header = header;
    }

    StringHeader* m_header = nullptr;
};

// A new header holding a copy of count characters (count <= capacity), reference count 1, stale;
// capacity 0 gives the shared empty header. Null when no block can be had.
template <class CharT> StringHeader* NewStringHeader(uint32_t capacity, const CharT* text, uint32_t count);

template <class CharT> void FreeStringHeader(StringHeader* header);

extern template class SharedText<char16_t>;
extern template class SharedText<char>;
