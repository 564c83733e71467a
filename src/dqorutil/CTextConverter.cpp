#include "dqorutil/CTextConverter.h"

#include <array>
#include <atomic>
#include <cstring>

#include "dqorutil/CaseMapping.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/TextConverterTables.h"

namespace {

constexpr uint8_t kFirstNonAscii = 0x80;
constexpr int32_t kMaxSequenceBytes = 4;
constexpr int32_t kBitsPerByte = 8;
constexpr int32_t kAsciiLetters = 26;
constexpr int32_t kMaxWideCompareUnits = CTextConverter::kWideCompareBytes - 1;
// One UTF-16 unit takes at most three UTF-8 bytes, and the terminator one more.
constexpr int32_t kOneCharBytes = 4;

using LetterTable = std::array<std::array<char, 2>, kAsciiLetters>;

constexpr LetterTable MakeLetters(char first) {
    LetterTable table{};
    for (int32_t i = 0; i < kAsciiLetters; ++i)
        table[i] = {char(first + i), 0};
    return table;
}

constexpr LetterTable kUpperLetters = MakeLetters('A');
constexpr LetterTable kLowerLetters = MakeLetters('a');

// Reads a text byte by byte; a byte at or past the limit (when there is one) reads as the end.
class ByteReader {
public:
    ByteReader(const char* text, int32_t limit)
        : m_text(reinterpret_cast<const uint8_t*>(text ? text : "")), m_limit(text ? limit : -1) {}

    uint8_t At(int32_t i) const {
        if (m_limit >= 0 && m_pos + i >= m_limit) return 0;
        return m_text[m_pos + i];
    }
    void Advance(int32_t n) { m_pos += n; }

private:
    const uint8_t* m_text;
    int32_t m_limit;
    int32_t m_pos = 0;
};

// One character copied out of a text, zero-padded so that its bytes can be read by the length its
// lead byte announces even when the text ends inside it.
struct TextChar {
    char bytes[kMaxSequenceBytes + 1];
    int32_t taken; // bytes it occupies in the text
    int32_t announced;
};

// The reader must not be at the end. A byte that cannot lead counts as a one-byte character.
TextChar TakeChar(const ByteReader& reader) {
    TextChar c{};
    uint8_t lead = reader.At(0);
    c.announced = CTextConverter::SequenceLength(lead);
    int32_t n = c.announced ? c.announced : 1;
    c.bytes[0] = char(lead);
    c.taken = 1;
    for (int32_t i = 1; i < n; ++i) {
        uint8_t b = reader.At(i);
        if (b == 0) break;
        c.bytes[i] = char(b);
        ++c.taken;
    }
    return c;
}

uint8_t ByteOf(const char* p, int32_t i) {
    return uint8_t(p[i]);
}

// Compares two mapped characters: lead bytes, then sequence lengths, then continuation bytes.
int CompareChars(const char* a, const char* b) {
    int result = int(ByteOf(a, 0)) - int(ByteOf(b, 0));
    if (result != 0) return result;
    int32_t la = CTextConverter::SequenceLength(ByteOf(a, 0));
    int32_t lb = CTextConverter::SequenceLength(ByteOf(b, 0));
    if (la == 0) la = 1;
    if (lb == 0) lb = 1;
    if (la != lb) return la - lb;
    for (int32_t i = 1; i < la; ++i) {
        result = int(ByteOf(a, i)) - int(ByteOf(b, i));
        if (result != 0) return result;
    }
    return 0;
}

int32_t WideLength(const char16_t* text, int32_t limit) {
    int32_t n = 0;
    while (n < limit && text[n] != 0)
        ++n;
    return n;
}

std::atomic<CTextConverter*> g_connected{nullptr};

char16_t HookMapCase(char16_t c, bool toUpper) {
    CTextConverter* converter = g_connected.load(std::memory_order_acquire);
    if (converter == nullptr) return c;
    char utf8[kOneCharBytes];
    if (!WideToNarrow(&c, 1, utf8, sizeof utf8)) return c;
    converter->MapCase(toUpper, utf8, sizeof utf8, 1);
    char16_t back[2];
    NarrowToWide(utf8, -1, back, 2);
    return back[0] != 0 ? back[0] : c;
}

int HookCompareFolded(const char16_t* a, const char16_t* b) {
    CTextConverter* converter = g_connected.load(std::memory_order_acquire);
    return converter ? converter->CompareFolded(a, b) : 0;
}

int HookCompareUtf8(const char* a, const char* b, int32_t count) {
    CTextConverter* converter = g_connected.load(std::memory_order_acquire);
    return converter ? converter->CompareUtf8(a, b, CTextConverter::kIgnoreCase, count) : 0;
}

constexpr TextCaseHooks kConverterHooks = {&HookMapCase, &HookCompareFolded, &HookCompareUtf8};

} // namespace

CTextConverter::CTextConverter() {
    m_foldMap.AllocBuckets();
    m_upperMap.AllocBuckets();
    m_lowerMap.AllocBuckets();
    BuildCaseMaps();
    BuildFoldMap();
}

int32_t CTextConverter::SequenceLength(uint8_t lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

uint32_t CTextConverter::PackUtf8Char(const char* ch, int32_t length) {
    if (ch == nullptr) return 0;
    if (length < 0) length = SequenceLength(uint8_t(ch[0]));
    if (length > kMaxSequenceBytes) return 0;
    uint32_t key = 0;
    for (int32_t i = 0; i < length && ch[i] != 0; ++i)
        key |= uint32_t(uint8_t(ch[i])) << (kBitsPerByte * i);
    return key;
}

void CTextConverter::AddOnce(IntHashMap& map, uint32_t key, const char* value) {
    if (map.Find(key) != nullptr) return;
    map.InsertNode(key, const_cast<char*>(value));
}

void CTextConverter::BuildCaseMaps() {
    for (uint32_t r = 0; r < textconv::kCaseRunCount; ++r) {
        const textconv::CaseRun& run = textconv::kCaseRuns[r];
        for (uint16_t i = 0; i < run.count; ++i) {
            const char* upper = textconv::EncodedChar(char16_t(run.upper + i));
            const char* lower = textconv::EncodedChar(char16_t(run.lower + i));
            AddOnce(m_upperMap, PackUtf8Char(lower), upper);
            AddOnce(m_lowerMap, PackUtf8Char(upper), lower);
        }
    }
}

void CTextConverter::BuildFoldMap() {
    for (uint32_t r = 0; r < textconv::kFoldRunCount; ++r) {
        const textconv::FoldRun& run = textconv::kFoldRuns[r];
        for (uint32_t c = run.first; c <= run.last; ++c)
            AddOnce(m_foldMap, PackUtf8Char(textconv::EncodedChar(char16_t(c))), run.folded);
    }
}

const char* CTextConverter::MapThrough(const IntHashMap& map, const char* ch, bool* mapped) const {
    const IntHashMap::Node* node = map.Find(PackUtf8Char(ch));
    if (mapped) *mapped = node != nullptr;
    return node ? static_cast<const char*>(node->value) : ch;
}

const char* CTextConverter::UpperOf(const char* ch, bool* mapped) const {
    uint8_t lead = uint8_t(ch[0]);
    if (lead >= kFirstNonAscii) return MapThrough(m_upperMap, ch, mapped);
    bool letter = lead >= 'a' && lead <= 'z';
    if (mapped) *mapped = letter;
    return letter ? kUpperLetters[lead - 'a'].data() : ch;
}

const char* CTextConverter::LowerOf(const char* ch, bool* mapped) const {
    uint8_t lead = uint8_t(ch[0]);
    if (lead >= kFirstNonAscii) return MapThrough(m_lowerMap, ch, mapped);
    bool letter = lead >= 'A' && lead <= 'Z';
    if (mapped) *mapped = letter;
    return letter ? kLowerLetters[lead - 'A'].data() : ch;
}

const char* CTextConverter::FoldOf(const char* ch) const {
    if (uint8_t(ch[0]) < kFirstNonAscii) return nullptr;
    const IntHashMap::Node* node = m_foldMap.Find(PackUtf8Char(ch));
    return node ? static_cast<const char*>(node->value) : nullptr;
}

int CTextConverter::CompareUtf8(const char* first, const char* second, int mode, int32_t count) const {
    return CompareUtf8Within(first, -1, second, -1, mode, count);
}

// Only the first character of a folded text takes part, so a letter folding to two letters compares
// as the first of them; each text then advances by its own character, not by the mapped one.
int CTextConverter::CompareUtf8Within(const char* first, int32_t firstBytes, const char* second,
                                      int32_t secondBytes, int mode, int32_t count) const {
    ByteReader a(first, firstBytes);
    ByteReader b(second, secondBytes);
    int result = 0;
    int32_t remaining = count;
    while (a.At(0) != 0 && b.At(0) != 0 && remaining != 0) {
        TextChar ca = TakeChar(a);
        TextChar cb = TakeChar(b);
        const char* ma = ca.bytes;
        const char* mb = cb.bytes;
        if (mode & kIgnoreCase) {
            ma = UpperOf(ma);
            mb = UpperOf(mb);
        }
        if (mode & kFoldAccents) {
            if (const char* folded = FoldOf(ma)) ma = folded;
            if (const char* folded = FoldOf(mb)) mb = folded;
        }
        result = CompareChars(ma, mb);
        if (result != 0) break;
        a.Advance(ca.taken);
        b.Advance(cb.taken);
        if (remaining > 0) --remaining;
    }
    if ((mode & kPrefixOnly) || remaining == 0 || result != 0) return result;
    return int(a.At(0)) - int(b.At(0));
}

// Every pair of the case tables keeps its UTF-8 length, so the moves below only matter for tables
// that would not; they are kept within the buffer and never eat the terminator's byte.
void CTextConverter::MapCase(bool upper, char* text, int32_t byteSize, int32_t maxChars) const {
    if (text == nullptr || byteSize <= 0) return;
    int32_t length = int32_t(strnlen(text, size_t(byteSize)));
    bool terminated = length < byteSize;
    int32_t spare = byteSize - length;
    int32_t pos = 0;
    for (int32_t chars = 0; pos < length && (maxChars < 0 || chars < maxChars); ++chars) {
        int32_t n = SequenceLength(uint8_t(text[pos]));
        if (n == 0 || pos + n > length) break;
        bool mapped = false;
        const char* m = upper ? UpperOf(text + pos, &mapped) : LowerOf(text + pos, &mapped);
        if (!mapped) {
            pos += n;
            continue;
        }
        int32_t mn = SequenceLength(uint8_t(m[0]));
        int32_t growth = mn - n;
        if (growth > 0 && growth >= spare) break;
        if (growth != 0) {
            int32_t tail = length - (pos + n) + (terminated ? 1 : 0);
            std::memmove(text + pos + mn, text + pos + n, size_t(tail));
            length += growth;
            spare -= growth;
        }
        std::memcpy(text + pos, m, size_t(mn));
        pos += mn;
    }
}

int32_t CTextConverter::FoldText(char* out, int32_t outSize, const char* text, int32_t byteLength) const {
    if (out == nullptr || outSize <= 0) return 0;
    int32_t written = 0;
    ByteReader reader(text, byteLength);
    while (reader.At(0) != 0) {
        TextChar c = TakeChar(reader);
        if (c.announced == 0 || c.taken < c.announced) break;
        const char* piece = c.bytes;
        int32_t pieceBytes = c.taken;
        if (const char* folded = FoldOf(c.bytes)) {
            piece = folded;
            pieceBytes = int32_t(std::strlen(folded));
        }
        if (written + pieceBytes + 1 > outSize) break;
        std::memcpy(out + written, piece, size_t(pieceBytes));
        written += pieceBytes;
        reader.Advance(c.taken);
    }
    out[written] = 0;
    return written;
}

int CTextConverter::CompareFolded(const char16_t* first, const char16_t* second) const {
    char a[kWideCompareBytes];
    char b[kWideCompareBytes];
    WideToNarrow(first, -1, a, sizeof a);
    WideToNarrow(second, -1, b, sizeof b);
    return CompareUtf8(a, b, kIgnoreCase, kAllChars);
}

int CTextConverter::CompareWideN(const char16_t* first, const char16_t* second, int32_t n, int mode) const {
    if (n > kMaxWideCompareUnits) n = kMaxWideCompareUnits;
    if (n < 0) n = 0;
    char a[kWideCompareBytes];
    char b[kWideCompareBytes];
    WideToNarrow(first, first ? WideLength(first, n) : 0, a, sizeof a);
    WideToNarrow(second, second ? WideLength(second, n) : 0, b, sizeof b);
    return CompareUtf8(a, b, mode, n);
}

int CTextConverter::CompareFoldedN(const char16_t* first, const char16_t* second, int32_t n) const {
    return CompareWideN(first, second, n, kIgnoreCase);
}

int CTextConverter::CompareWideFoldedN(const char16_t* first, const char16_t* second, int32_t n) const {
    return CompareWideN(first, second, n, kIgnoreCase | kFoldAccents);
}

void ConnectTextConverter(CTextConverter* converter) {
    if (converter == nullptr) return;
    CTextConverter* none = nullptr;
    if (g_connected.compare_exchange_strong(none, converter, std::memory_order_acq_rel))
        SetTextCaseHooks(&kConverterHooks);
}

void DisconnectTextConverter(CTextConverter* converter) {
    if (converter == nullptr) return;
    CTextConverter* expected = converter;
    if (g_connected.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel))
        SetTextCaseHooks(nullptr);
}
