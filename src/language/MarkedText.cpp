#include "language/MarkedText.h"

#include <cstring>

#include "dqorutil/CEventBus.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/EncodingConversion.h"
#include "language/ArgumentSubstitution.h"
#include "language/Language.h"

namespace {

constexpr char16_t kSeparator = u'|';
constexpr char16_t kInvertedQuestionMark = 0x00BF;
constexpr char16_t kInvertedExclamationMark = 0x00A1;
constexpr char16_t kEllipsis = 0x2026;
// A translation is filled into this many characters; the tail and an inverted mark come on top.
constexpr int32_t kSentenceChars = 1023;
constexpr int32_t kResultChars = kSentenceChars + 1 + kMarkedTemplateChars;
// Template text converted for the look-up: at most 1023 bytes.
constexpr int32_t kKeyBytes = 1024;
constexpr int32_t kMaxLineBreaks = 100;

constexpr int32_t kLanguageSpanish = 4;
constexpr int32_t kLanguageAustralian = 6;
constexpr int32_t kLanguageGreek = 14;
constexpr int32_t kLanguageCatalan = 21;
constexpr int32_t kLanguageSimplifiedChinese = 24;
constexpr int32_t kLanguageChinese = 25;
constexpr int32_t kLanguageLatinAmericanSpanish = 30;

// A buffer filled from the front that never grows past its room.
class Bounded {
public:
    Bounded(char16_t* chars, int32_t room) : m_chars(chars), m_room(room) {}
    int32_t Length() const { return m_length; }
    int32_t Room() const { return m_room - m_length; }
    char16_t* End() { return m_chars + m_length; }
    void Put(char16_t c) {
        if (m_length < m_room) m_chars[m_length++] = c;
    }
    void Put(const char16_t* text, int32_t n) {
        if (n > Room()) n = Room();
        if (n <= 0) return;
        std::memcpy(m_chars + m_length, text, size_t(n) * sizeof(char16_t));
        m_length += n;
    }
    void Advance(int32_t n) { m_length += n < Room() ? n : Room(); }
    void Terminate() { m_chars[m_length] = 0; }

private:
    char16_t* m_chars;
    int32_t m_room;
    int32_t m_length = 0;
};

bool IsTailChar(char16_t c) {
    switch (c) {
    case u'!':
    case u',':
    case u'.':
    case u';':
    case u'?':
    case u':':
    case kEllipsis:
    case u'\t':
    case u'\n':
    case u'\r':
    case u' ':
        return true;
    default:
        return false;
    }
}

// Whether the scan must look at c on its own: a number may start with it (a digit, or "+", ",", "-"
// or "." before one; "/" is let through as well, for one range test) or a variable ("<<").
bool MayStartMark(char16_t c) {
    return char16_t(c - u'+') <= char16_t(u'9' - u'+') || c == u'<';
}

bool IsSpanish(int32_t id) {
    return id == kLanguageSpanish || id == kLanguageCatalan || id == kLanguageLatinAmericanSpanish;
}

// The scan of a marked text into its template and argument list.
class TemplateBuilder {
public:
    TemplateBuilder(char16_t* templateText, char16_t* args, bool decimalComma)
        : m_template(templateText, kMarkedTemplateChars), m_args(args, kMarkedArgumentChars),
          m_decimalComma(decimalComma) {}

    void Scan(const char16_t* text, const char16_t* end) {
        const char16_t* p = text;
        while (p < end) {
            // A run of plain characters as far as there is room goes in whole; the character that
            // ends it is looked at one by one below.
            const int32_t room = m_template.Room();
            const char16_t* limit = end - p > room ? p + room : end;
            char16_t* out = m_template.End();
            const char16_t* run = p;
            for (; run < limit && !MayStartMark(*run); ++run)
                *out++ = *run;
            m_template.Advance(int32_t(run - p));
            p = run;
            if (p == end) break;
            const char16_t next = p + 1 < end ? p[1] : 0;
            if (IsNumberChar(p[0], next)) {
                if (!Number(p, end)) break;
            } else if (p[0] == u'<' && next == u'<') {
                if (!Variable(p, end)) break;
            } else {
                if (m_template.Room() == 0) break;
                m_template.Put(*p++);
            }
        }
        m_template.Terminate();
        m_args.Terminate();
    }

    Bounded& Template() { return m_template; }

private:
    // A placeholder goes in only with room for it and for its argument's first character and
    // separator: the scan ends where either is full, so placeholders and arguments never fall out of
    // step and no number comes back empty.
    bool PlaceholderFits(int32_t argumentLength) const {
        const int32_t needed = argumentLength > 0 ? 2 : 1;
        return m_template.Room() >= 2 && m_args.Room() >= needed;
    }

    // Argument characters cut so that the separator always fits.
    void PutArgument(char16_t c) {
        if (m_args.Room() > 1) m_args.Put(c);
    }

    bool Number(const char16_t*& p, const char16_t* end) {
        if (!PlaceholderFits(1)) return false;
        m_template.Put(u"##", 2);
        for (; p < end && IsNumberChar(p[0], p + 1 < end ? p[1] : 0); ++p)
            PutArgument(m_decimalComma && *p == u'.' ? u',' : *p);
        m_args.Put(kSeparator);
        return true;
    }

    bool Variable(const char16_t*& p, const char16_t* end) {
        const char16_t* name = p + 2;
        const char16_t* close = name;
        while (close < end && !(close[0] == u'>' && close + 1 < end && close[1] == u'>'))
            ++close;
        p = close < end ? close + 2 : end;

        const int32_t nameLength = int32_t(close - name);
        // The request is built only for a listener: most programs have none, and a send would reach
        // nobody.
        CEventBus* bus = GetEventBus();
        if (bus != nullptr && bus->HasListeners(kEventTextVariable)) {
            TextVariableRequest request;
            const int32_t kept = nameLength < kTextVariableNameChars ? nameLength : kTextVariableNameChars;
            for (int32_t i = 0; i < kept; ++i)
                request.name[i] = name[i];
            request.name[kept] = 0;
            request.target = m_template.End();
            request.room = m_template.Room();
            bus->Send(kEventTextVariable, &request);
            if (request.written >= 0) {
                m_template.Advance(request.written);
                return true;
            }
        }
        if (!PlaceholderFits(nameLength)) return false;
        m_template.Put(u"%s", 2);
        // Argument characters are cut so that the separator always fits.
        const int32_t fits = m_args.Room() - 1;
        m_args.Put(name, nameLength < fits ? nameLength : fits);
        m_args.Put(kSeparator);
        return true;
    }

    Bounded m_template;
    Bounded m_args;
    const bool m_decimalComma;
};

// The length of the template without its tail; the first character never belongs to the tail.
int32_t TailStart(const char16_t* text, int32_t length) {
    int32_t start = length;
    while (start > 1 && IsTailChar(text[start - 1]))
        --start;
    return start;
}

bool EndsWith(const char16_t* text, int32_t length, const char16_t* tail, int32_t tailLength) {
    if (tailLength > length) return false;
    for (int32_t i = 0; i < tailLength; ++i)
        if (text[length - tailLength + i] != tail[i]) return false;
    return true;
}

// Where the last sentence of the text starts: after the last space that follows a full stop.
int32_t LastSentenceStart(const char16_t* text, int32_t length) {
    for (int32_t i = length - 1; i > 0; --i)
        if (text[i] == u' ' && text[i - 1] == u'.') return i + 1;
    return 0;
}

// Attaches the tail to the sentence in result (length characters, room for an inverted mark and the
// tail behind them); the new length.
int32_t AttachTail(int32_t language, char16_t* result, int32_t length, const char16_t* tail,
                   int32_t tailLength) {
    if (tailLength == 0) return length;
    if (language == kLanguageArabic) return length;
    if (IsSpanish(language) && length > 0 && tailLength == 1 && (tail[0] == u'?' || tail[0] == u'!')) {
        const char16_t mark = tail[0] == u'?' ? kInvertedQuestionMark : kInvertedExclamationMark;
        const int32_t at = LastSentenceStart(result, length);
        if (at >= length || result[at] != mark) {
            for (int32_t i = length; i > at; --i)
                result[i] = result[i - 1];
            result[at] = mark;
            ++length;
        }
    }
    const char16_t greekMark = u';';
    if (language == kLanguageGreek && tailLength == 1 && tail[0] == u'?') {
        tail = &greekMark;
    }
    if (EndsWith(result, length, tail, tailLength)) return length;
    for (int32_t i = 0; i < tailLength; ++i)
        result[length++] = tail[i];
    return length;
}

// The first backslash of the text, or length. Most texts hold none, so the search is the C library's
// byte search for the backslash's byte: a hit that is half of another character is passed over.
int32_t FirstBackslash(const char16_t* text, int32_t length) {
    const char* bytes = reinterpret_cast<const char*>(text);
    const size_t size = size_t(length) * sizeof(char16_t);
    for (size_t from = 0; from < size;) {
        const void* hit = std::memchr(bytes + from, '\\', size - from);
        if (hit == nullptr) break;
        const size_t at = size_t(static_cast<const char*>(hit) - bytes);
        if (text[at / sizeof(char16_t)] == u'\\') return int32_t(at / sizeof(char16_t));
        from = at + 1;
    }
    return length;
}

// The two characters backslash and "n" become a line break, at most kMaxLineBreaks times.
int32_t ReplaceLineBreaks(char16_t* text, int32_t length) {
    int32_t to = FirstBackslash(text, length);
    int32_t replaced = 0;
    for (int32_t from = to; from < length; ++from) {
        if (replaced < kMaxLineBreaks && text[from] == u'\\' && from + 1 < length && text[from + 1] == u'n') {
            text[to++] = u'\n';
            ++from;
            ++replaced;
        } else {
            text[to++] = text[from];
        }
    }
    return to;
}

// The template as UTF-8 for the look-up, at most size - 1 bytes. Templates are mostly ASCII, which
// is copied as it stands; the rest goes through the strict converter.
void TemplateKey(const char16_t* text, int32_t length, char* key, int32_t size) {
    // The usual all-ASCII template is recognised in one pass and copied in another, two loops without
    // early exits that the compiler vectorises.
    const int32_t n = length < size - 1 ? length : size - 1;
    char16_t any = 0;
    for (int32_t i = 0; i < n; ++i)
        any |= text[i];
    if (any < 0x80) {
        for (int32_t i = 0; i < n; ++i)
            key[i] = char(text[i]);
        key[n] = 0;
        return;
    }
    int32_t i = 0;
    for (; i < length && i < size - 1 && text[i] < 0x80; ++i)
        key[i] = char(text[i]);
    if (i == length || i == size - 1) {
        key[i] = 0;
        return;
    }
    WideToNarrow(text + i, length - i, key + i, size - i);
}

} // namespace

bool UsesDecimalComma(int32_t languageId) {
    switch (languageId) {
    case kLanguageUsEnglish:
    case kLanguageUkEnglish:
    case kLanguageAustralian:
    case kLanguageArabic:
    case kLanguageSimplifiedChinese:
    case kLanguageChinese:
        return false;
    default:
        return languageId >= 0;
    }
}

CWideString Language::TranslateMarkedText(const CWideString& text) {
    CWideString result;
    if (text.IsEmpty()) return result;
    const int32_t language = CurrentLanguageId();

    char16_t templateText[kMarkedTemplateChars + 1];
    char16_t args[kMarkedArgumentChars + 1];
    TemplateBuilder builder(templateText, args, UsesDecimalComma(language));
    builder.Scan(text.GetBuffer(), text.GetBuffer() + text.GetLength());

    const int32_t length = builder.Template().Length();
    const int32_t tailStart = TailStart(templateText, length);
    const int32_t tailLength = length - tailStart;

    char key[kKeyBytes];
    TemplateKey(templateText, tailStart, key, kKeyBytes);
    char16_t translated[kSentenceChars + 1];
    char16_t sentence[kResultChars + 1];
    int32_t n = FillTranslation(key, args, translated, sentence, kSentenceChars + 1);
    n = AttachTail(language, sentence, n, templateText + tailStart, tailLength);
    n = ReplaceLineBreaks(sentence, n);
    // Nothing above writes a terminator inside the sentence: its length is known.
    result.AssignUnits(sentence, uint32_t(n));
    return result;
}
