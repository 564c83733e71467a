#include "dqorutil/SharedText.h"

#include <cstring>
#include <new>

#include "dqorutil/CHeap.h"
#include "dqorutil/CStringPool.h"

namespace {

template <class CharT> constexpr bool kWide = sizeof(CharT) == 2;

template <class CharT> StringHeader* EmptyHeader() {
    return kWide<CharT> ? CStringPool::EmptyWide() : CStringPool::EmptyNarrow();
}

template <class CharT> void CopyChars(CharT* to, const CharT* from, uint32_t n) {
    if (n) std::memmove(to, from, size_t(n) * sizeof(CharT));
}

template <class CharT> void ZeroChars(CharT* to, uint32_t n) {
    if (n) std::memset(static_cast<void*>(to), 0, size_t(n) * sizeof(CharT));
}

template <class CharT> const CharT kEmptyText[1] = {0};

} // namespace

template <class CharT> StringHeader* NewStringHeader(uint32_t capacity, const CharT* text, uint32_t count) {
    if (capacity == 0) return EmptyHeader<CharT>();
    CStringPool* pool = StringPoolInstance();
    if (pool == nullptr) return nullptr;
    void* block = kWide<CharT> ? pool->AllocWide(capacity) : pool->AllocNarrow(capacity);
    if (block == nullptr) return nullptr;
    StringHeader* h =
        new (block) StringHeader{uint16_t(count), uint16_t(capacity), 1, StringHeader::kStaleCopy};
    CharT* t = h->Text<CharT>();
    if (count) std::memcpy(t, text, size_t(count) * sizeof(CharT));
    ZeroChars(t + count, capacity + 1 - count);
    return h;
}

template <class CharT> void FreeStringHeader(StringHeader* header) {
    if (header == nullptr || header->IsImmortal()) return;
    uint32_t capacity = header->capacity;
    CStringPool* pool = StringPoolInstance();
    if (pool) {
        if (kWide<CharT>)
            pool->FreeWide(capacity, header);
        else
            pool->FreeNarrow(capacity, header);
        return;
    }
    // With the pool gone its class blocks went with it; heap blocks are still ours to return.
    if (!CStringPool::IsPooledCapacity(capacity)) ProgramFree(header);
}

template <class CharT> uint32_t SharedText<CharT>::RoundCapacity(int64_t n, bool& ok) {
    ok = false;
    if (n < 0) return 0;
    int64_t c = (n + kCapacityStep - 1) / kCapacityStep * kCapacityStep;
    if (c > kLargestFieldValue) return 0;
    ok = true;
    return uint32_t(c);
}

template <class CharT> uint32_t SharedText<CharT>::TextLength(const CharT* text) {
    uint32_t n = 0;
    while (text[n])
        ++n;
    return n;
}

template <class CharT> uint32_t SharedText<CharT>::BoundedLength(const CharT* text, int32_t count) {
    if (count < 0) return TextLength(text);
    uint32_t n = 0;
    while (n < uint32_t(count) && text[n])
        ++n;
    return n;
}

template <class CharT> const CharT* SharedText<CharT>::Text() const {
    return m_header ? m_header->Text<CharT>() : kEmptyText<CharT>;
}

template <class CharT> const CharT* SharedText<CharT>::Buffer(bool emptyAsNull) const {
    if (m_header == nullptr) return kEmptyText<CharT>;
    if (emptyAsNull && m_header->length == 0) return nullptr;
    return m_header->Text<CharT>();
}

template <class CharT> void SharedText<CharT>::TakeReference(const SharedText& other) {
    StringHeader* h = other.m_header;
    if (h == nullptr || h->IsImmortal() || h->TryAddRef()) {
        Replace(h);
        return;
    }
    // A saturated header: this holder gets its own copy (null, the empty string, without memory).
    uint32_t n = h->length < h->capacity ? h->length : h->capacity;
    Replace(NewStringHeader<CharT>(h->capacity, h->Text<CharT>(), n));
}

template <class CharT> void SharedText<CharT>::Drop() {
    StringHeader* h = m_header;
    m_header = nullptr;
    if (h == nullptr || h->IsImmortal()) return;
    if (h->DropRef()) FreeStringHeader<CharT>(h);
}

template <class CharT> int SharedText<CharT>::Reserve(int32_t n) {
    bool ok;
    uint32_t capacity = RoundCapacity(n, ok);
    if (!ok) return 0;
    if (m_header == nullptr) {
        StringHeader* h = NewStringHeader<CharT>(capacity, kEmptyText<CharT>, 0);
        if (h == nullptr) return 0;
        m_header = h;
        return 1;
    }
    if (!m_header->IsShared() && m_header->capacity >= capacity) return 1;
    // Never smaller than the text: a shared string must not lose characters that an unshared one keeps.
    uint32_t length = m_header->length;
    if (capacity < length) capacity = RoundCapacity(length, ok);
    StringHeader* h = NewStringHeader<CharT>(capacity, m_header->Text<CharT>(), length);
    if (h == nullptr) return 0;
    Replace(h);
    return 1;
}

template <class CharT> int SharedText<CharT>::Reallocate(int32_t capacity) {
    bool ok;
    uint32_t c = RoundCapacity(capacity, ok);
    if (!ok) return 0;
    uint32_t n = Length() < c ? Length() : c;
    StringHeader* h = NewStringHeader<CharT>(c, Text(), n);
    if (h == nullptr) return 0;
    Replace(h);
    return 1;
}

template <class CharT>
int SharedText<CharT>::Splice(uint32_t start, uint32_t removeCount, uint32_t padSpaces, const CharT* text,
                              uint32_t count) {
    const uint32_t length = Length();
    const uint64_t newLength = uint64_t(length) - removeCount + padSpaces + count;
    if (newLength > kMaxCapacity) return 0;
    const uint32_t n = uint32_t(newLength);
    const uint32_t tail = length - start - removeCount;
    if (n == 0 && !CanWriteInPlace(0)) {
        if (m_header && !m_header->IsImmortal()) Replace(EmptyHeader<CharT>());
        return 1;
    }
    if (CanWriteInPlace(n)) {
        CharT* t = m_header->Text<CharT>();
        CharT* copy = nullptr;
        if (count && text >= t && text <= t + m_header->capacity) {
            copy = static_cast<CharT*>(AllocBlock(size_t(count) * sizeof(CharT), "SharedText", true, false));
            if (copy == nullptr) return 0;
            CopyChars(copy, text, count);
            text = copy;
        }
        CopyChars(t + start + padSpaces + count, t + start + removeCount, tail);
        for (uint32_t i = 0; i < padSpaces; ++i)
            t[start + i] = CharT(' ');
        CopyChars(t + start + padSpaces, text, count);
        if (n < length) ZeroChars(t + n, length - n);
        m_header->length = uint16_t(n);
        m_header->MarkTextWritten();
        ProgramFree(copy);
        return 1;
    }
    bool ok;
    uint32_t capacity = RoundCapacity(n, ok);
    // A shared header is left at its own capacity, like every copy taken before writing.
    if (m_header && m_header->IsShared() && m_header->capacity > capacity) capacity = m_header->capacity;
    StringHeader* h = NewStringHeader<CharT>(capacity, Text(), start);
    if (h == nullptr) return 0;
    CharT* t = h->Text<CharT>();
    for (uint32_t i = 0; i < padSpaces; ++i)
        t[start + i] = CharT(' ');
    CopyChars(t + start + padSpaces, text, count);
    CopyChars(t + start + padSpaces + count, Text() + start + removeCount, tail);
    h->length = uint16_t(n);
    Replace(h);
    return 1;
}

template <class CharT> int SharedText<CharT>::SetLength(int32_t n) {
    if (n < 0 || !Reserve(n)) return 0;
    if (m_header->IsImmortal()) return 1; // n is 0 and the text is already empty
    uint32_t length = m_header->length;
    if (uint32_t(n) < length) ZeroChars(m_header->Text<CharT>() + n, length - uint32_t(n));
    m_header->length = uint16_t(n);
    m_header->SetFlags(StringHeader::kStaleCopy); // the case flags stay true
    return 1;
}

template <class CharT> bool SharedText<CharT>::MakeWritable() {
    if (m_header == nullptr || m_header->IsImmortal()) return false;
    if (!m_header->IsShared()) return true;
    StringHeader* h = NewStringHeader<CharT>(m_header->capacity, Text(), m_header->length);
    if (h == nullptr) return false;
    Replace(h);
    return true;
}

template <class CharT> CharT* SharedText<CharT>::BeginRewrite(uint32_t n) {
    if (n > kMaxCapacity) return nullptr;
    if (CanWriteInPlace(n)) return m_header->Text<CharT>();
    bool ok;
    StringHeader* h = NewStringHeader<CharT>(RoundCapacity(n, ok), kEmptyText<CharT>, 0);
    if (h == nullptr) return nullptr;
    Replace(h);
    return h->IsImmortal() ? nullptr : h->Text<CharT>();
}

template <class CharT> void SharedText<CharT>::EndRewrite(uint32_t n) {
    CharT* t = m_header->Text<CharT>();
    ZeroChars(t + n, m_header->capacity + 1 - n);
    m_header->length = uint16_t(n);
    m_header->MarkTextWritten();
}

template <class CharT>
int SharedText<CharT>::ReplaceFirst(const CharT* find, const CharT* with, int32_t start) {
    int32_t at = Find(find, start, nullptr);
    if (at < 0) return 0;
    return Splice(uint32_t(at), TextLength(find), 0, with, TextLength(with));
}

template <class CharT>
int SharedText<CharT>::ReplaceAll(const CharT* find, const CharT* with, int32_t maxCount) {
    for (int32_t done = 0; done < maxCount; ++done) {
        int32_t at = Find(find, 0, nullptr);
        if (at < 0) break;
        if (!Splice(uint32_t(at), TextLength(find), 0, with, TextLength(with))) return 0;
    }
    return 1;
}

template <class CharT>
int32_t SharedText<CharT>::Find(const CharT* text, int32_t start, CharT (*fold)(CharT)) const {
    if (m_header == nullptr || text == nullptr || start < 0) return -1;
    const int32_t length = int32_t(Length());
    if (start != 0 && start >= length) return -1;
    const int32_t n = int32_t(TextLength(text));
    if (n == 0) return -1;
    const CharT* t = Text();
    for (int32_t i = start; i + n <= length; ++i) {
        int32_t j = 0;
        if (fold)
            while (j < n && fold(t[i + j]) == fold(text[j]))
                ++j;
        else
            while (j < n && t[i + j] == text[j])
                ++j;
        if (j == n) return i;
    }
    return -1;
}

template <class CharT> int32_t SharedText<CharT>::ReverseFind(const CharT* text) const {
    if (m_header == nullptr || text == nullptr) return -1;
    const int32_t n = int32_t(TextLength(text));
    if (n == 0) return -1;
    const CharT* t = Text();
    for (int32_t i = int32_t(Length()) - n; i >= 0; --i)
        if (std::memcmp(t + i, text, size_t(n) * sizeof(CharT)) == 0) return i;
    return -1;
}

namespace {
template <class CharT> bool InSet(const CharT* set, CharT c) {
    for (; *set; ++set)
        if (*set == c) return true;
    return false;
}
} // namespace

template <class CharT> int32_t SharedText<CharT>::FindOneOf(const CharT* set, int32_t start) const {
    if (m_header == nullptr || set == nullptr || start < 0) return -1;
    const CharT* t = Text();
    for (int32_t i = start; i < int32_t(Length()); ++i)
        if (InSet(set, t[i])) return i;
    return -1;
}

template <class CharT> int32_t SharedText<CharT>::ReverseFindOneOf(const CharT* set) const {
    if (m_header == nullptr || set == nullptr) return -1;
    const CharT* t = Text();
    for (int32_t i = int32_t(Length()) - 1; i >= 0; --i)
        if (InSet(set, t[i])) return i;
    return -1;
}

template <class CharT> int32_t SharedText<CharT>::FindNotOneOf(const CharT* set) const {
    if (m_header == nullptr || set == nullptr) return -1;
    const CharT* t = Text();
    for (int32_t i = 0; i < int32_t(Length()); ++i)
        if (!InSet(set, t[i])) return i;
    return -1;
}

template <class CharT> int32_t SharedText<CharT>::ReverseFindNotWhite() const {
    if (m_header == nullptr) return -1;
    const CharT* t = Text();
    for (int32_t i = int32_t(Length()) - 1; i >= 0; --i)
        if (!IsWhite(t[i])) return i;
    return -1;
}

template <class CharT> int SharedText<CharT>::CopyMid(int32_t start, int32_t count, SharedText& out) const {
    out.Drop();
    const int32_t length = int32_t(Length());
    if (m_header == nullptr || start < 0 || start > length) return 1;
    if (count == -1) count = length - start;
    if (count < 0 || int64_t(start) + count > length) return 1;
    return out.Assign(Text() + start, uint32_t(count));
}

template <class CharT> int SharedText<CharT>::CopyTrimmed(SharedText& out) const {
    out.Drop();
    const CharT* t = Text();
    uint32_t first = 0, last = Length();
    while (first < last && IsWhite(t[first]))
        ++first;
    while (last > first && IsWhite(t[last - 1]))
        --last;
    return out.Assign(t + first, last - first);
}

template class SharedText<char16_t>;
template class SharedText<char>;
template StringHeader* NewStringHeader<char16_t>(uint32_t, const char16_t*, uint32_t);
template StringHeader* NewStringHeader<char>(uint32_t, const char*, uint32_t);
template void FreeStringHeader<char16_t>(StringHeader*);
template void FreeStringHeader<char>(StringHeader*);
