// The 8-bit twin of CWideString: bytes in a shared, copy-on-write StringHeader with a UTF-16 copy built
// on demand. Its bytes are UTF-8 whenever they come from UTF-16 text; 8-bit text from outside that is
// not valid UTF-8 is read in the ANSI code page. Lengths, capacities and indexes count bytes. Results
// and sharing follow CWideString.
#pragma once

#include <cstdint>

#include "dqorutil/SharedText.h"

class CWideString;

class CNarrowString {
public:
    // Pairs of spaces CollapseSpaces joins at most.
    static constexpr int32_t kMaxSpaceCollapses = 100;

    CNarrowString() = default;
    CNarrowString(const CNarrowString& other) : m_text(other.m_text) {}
    CNarrowString& operator=(const CNarrowString& other);
    ~CNarrowString() { Release(); }

    void Release();
    // The deleting form: releases, then frees a heap-allocated object when freeObject is set.
    void Delete(bool freeObject);

    // A heap array of count strings, preceded by its element count; DeleteArray releases the elements
    // from the last to the first, then frees the block.
    static CNarrowString* NewArray(uint32_t count);
    static void DeleteArray(CNarrowString* array);

    uint32_t GetLength() const { return m_text.Length(); }
    bool IsEmpty() const { return m_text.Length() == 0; }
    const char* GetBuffer(bool emptyAsNull = false) const { return m_text.Buffer(emptyAsNull); }
    // Null only when the copy cannot be allocated.
    CWideString* GetWide() const;
    const StringHeader* GetHeader() const { return m_text.Header(); }
    // Characters of the text (see NarrowToWideLength).
    int32_t GetCharCount() const;

    int Reserve(int32_t n) { return m_text.Reserve(n); }
    int Reallocate(int32_t capacity) { return Changed(m_text.Reallocate(capacity)); }
    int Assign(const char* text, int32_t count = -1);
    int AssignMax(const char* text, int32_t maxCount);
    // Stores the UTF-8 form; text after an unpaired surrogate is left out.
    int AssignWide(const char16_t* text, int32_t count = -1);
    int Append(const char* text, int32_t count = -1);
    int SetLength(int32_t n) { return Changed(m_text.SetLength(n)); }
    int MakeUpper();
    int Replace(const char* find, const char* replaceWith);
    int CollapseSpaces();

    CNarrowString Mid(int32_t start, int32_t count = -1) const;
    CNarrowString Trimmed() const;

    int32_t Find(const char* text, bool ignoreCase = false) const;
    int32_t FindOneOf(const char* set, int32_t start = 0) const { return m_text.FindOneOf(set, start); }
    int32_t ReverseFindOneOf(const char* set) const { return m_text.ReverseFindOneOf(set); }
    int32_t ReverseFindNotOneOf() const { return m_text.ReverseFindNotWhite(); }

    // count below 0: the whole texts; otherwise at most count bytes (ordinal) or characters (ignoreCase).
    int Compare(const CNarrowString& other, bool ignoreCase = false, int32_t count = -1) const;
    bool Equals(const CNarrowString& other) const;
    bool EqualsText(const char* text) const;

    static CNarrowString FromInt(int32_t value);
    // For tables keyed by 8-bit strings: four bytes at most and the length.
    uint32_t Hash() const;

private:
    int Changed(int result);
    void DiscardWideCopy() const;

    SharedText<char> m_text;
    // Owned; discarded at every change of the text, as CWideString does with its copy.
    mutable CWideString* m_wideCopy = nullptr;
};
