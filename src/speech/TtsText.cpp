#include "speech/TtsText.h"

#include <utility>
#include <vector>

#include "language/KeyTextList.h"

namespace {

constexpr const char16_t* kAlphabetPrefix = u"<phoneme alphabet='x-NAVTEQ-sampa_";
constexpr const char16_t* kTranscriptionStart = u"' ph='";
constexpr const char16_t* kElementEnd = u"'> </phoneme>";
// Languages whose locale is written twice in the alphabet (de-de, fr-fr, es-es, it-it).
constexpr int32_t kFirstDoubledLocale = 2;
constexpr int32_t kLastDoubledLocale = 5;
constexpr int32_t kMaxLocaleChars = 7;
// Room of the prepared text: every two digits may gain a space.
constexpr int32_t kPreparedRoom = 2 * kMaxPreparedChars + 8;

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool IsLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c >= 0xC0;
}

// A bounded output of UTF-16 units.
struct Out {
    char16_t text[kPreparedRoom + 1];
    int32_t n = 0;

    void Put(char16_t c) {
        if (n < kPreparedRoom) text[n++] = c;
    }
};

// The value of the digit run starting at text[i] (saturating above 99999).
int32_t RunValue(const char16_t* text, int32_t i, int32_t end) {
    int32_t value = 0;
    for (; i < end && IsDigit(text[i]); ++i)
        value = value > 99999 ? value : value * 10 + (text[i] - u'0');
    return value;
}

// Appends one word with its numbers read out; whether it held a digit.
bool ReadNumbers(const char16_t* word, int32_t length, Out& out) {
    bool digits = false;
    for (int32_t i = 0; i < length;) {
        if (!IsDigit(word[i])) {
            out.Put(word[i++]);
            continue;
        }
        digits = true;
        const int32_t d = RunValue(word, i, length);
        if (d < 101 || d > 9999 || d % 100 == 0 || d % 1000 < 10) {
            out.Put(word[i++]);
        } else if (d % 100 < 10) {
            // "105" as "1o5": the digits up to the zero, an "o" for it, the digit after it.
            while (i < length && word[i] != u'0')
                out.Put(word[i++]);
            out.Put(u'o');
            ++i;
            if (i < length) out.Put(word[i++]);
        } else if (d < 1000) {
            // At least three digits: the value is above 100.
            out.Put(word[i]);
            out.Put(u' ');
            out.Put(word[i + 1]);
            out.Put(word[i + 2]);
            i += 3;
        } else {
            // Four digits (a value from 1000 on needs them). After a word the number stays one token
            // with it ("junction1234").
            if (out.n >= 2 && out.text[out.n - 1] == u' ' && IsLetter(out.text[out.n - 2])) {
                --out.n;
                for (int32_t k = 0; k < length; ++k)
                    out.Put(word[k]);
                return true;
            }
            out.Put(word[i]);
            out.Put(word[i + 1]);
            out.Put(u' ');
            out.Put(word[i + 2]);
            out.Put(word[i + 3]);
            i += 4;
        }
    }
    return digits;
}

CWideString Wide(const char16_t* text, int32_t n = -1) {
    CWideString s;
    s.Assign(text, n);
    return s;
}

// The written name as it is looked for and as it is put back: cut before "(" (unless it starts the
// name), "-" as a space; the search form also trimmed and lower-cased.
CWideString CutName(const CWideString& written) {
    const int32_t paren = written.Find(u"(");
    CWideString name = paren > 0 ? written.Mid(0, paren) : written;
    CWideString out;
    for (uint32_t i = 0; i < name.GetLength(); ++i) {
        const char16_t c = name.GetBuffer()[i];
        const char16_t one[2] = {c == u'-' ? u' ' : c, 0};
        out.Append(one);
    }
    return out;
}

// The marked text as pieces: plain text (escaped) and the elements already put in, which a later
// name must not be found in (a name "phoneme" would otherwise land inside an element's attribute).
struct Piece {
    CWideString text;
    bool element;
};

// Replaces at most kMaxNameReplacements occurrences of find in the plain pieces by the element.
void ReplaceInText(std::vector<Piece>& pieces, const CWideString& find, const CWideString& with) {
    if (find.IsEmpty()) return;
    std::vector<Piece> out;
    int32_t count = 0;
    for (Piece& piece : pieces) {
        if (piece.element) {
            out.push_back(std::move(piece));
            continue;
        }
        int32_t at = 0;
        for (; count < kMaxNameReplacements; ++count) {
            const int32_t hit = piece.text.Find(find.GetBuffer(), at);
            if (hit < 0) break;
            if (hit > at) out.push_back({piece.text.Mid(at, hit - at), false});
            out.push_back({with, true});
            at = hit + int32_t(find.GetLength());
        }
        if (at < int32_t(piece.text.GetLength())) out.push_back({piece.text.Mid(at), false});
    }
    pieces = std::move(out);
}

} // namespace

CWideString EscapeMarkup(const CWideString& text) {
    CWideString out;
    for (uint32_t i = 0; i < text.GetLength(); ++i) {
        const char16_t c = text.GetBuffer()[i];
        switch (c) {
        case u'&': out.Append(u"&amp;"); break;
        case u'<': out.Append(u"&lt;"); break;
        case u'>': out.Append(u"&gt;"); break;
        case u'"': out.Append(u"&quot;"); break;
        case u'\'': out.Append(u"&apos;"); break;
        default: {
            const char16_t one[2] = {c, 0};
            out.Append(one);
        }
        }
    }
    return out;
}

void PrepareText(CWideString& text, bool englishNumbers) {
    const int32_t length = int32_t(text.GetLength()) < kMaxPreparedChars ? int32_t(text.GetLength())
                                                                         : kMaxPreparedChars;
    const char16_t* source = text.GetBuffer();
    Out out;
    int32_t words = 0;
    int32_t previousLength = 0;
    for (int32_t i = 0; i < length;) {
        while (i < length && source[i] == u' ')
            ++i;
        if (i >= length) break;
        int32_t end = i;
        while (end < length && source[end] != u' ')
            ++end;
        if (words > 0) out.Put(u' ');
        const int32_t before = out.n;
        if (words == 0 || !englishNumbers) {
            for (int32_t k = i; k < end; ++k)
                out.Put(source[k]);
        } else if (ReadNumbers(source + i, end - i, out) && previousLength == 1 && words >= 2) {
            // A single letter and the number after it are one token ("i95").
            const int32_t space = before - 1;
            if (space >= 0 && out.text[space] == u' ') {
                for (int32_t k = space; k + 1 < out.n; ++k)
                    out.text[k] = out.text[k + 1];
                --out.n;
            }
        }
        previousLength = end - i;
        ++words;
        i = end;
    }
    if (out.n > 0 && out.text[out.n - 1] == u'.') {
        out.text[out.n - 1] = u' ';
        out.Put(u'.');
    }
    if (out.n > 0) text = Wide(out.text, out.n);
    for (const char16_t* mark : {u"<<", u">>"}) {
        const int32_t at = text.Find(mark);
        if (at >= 0) {
            CWideString cut = text.Mid(0, at);
            cut.Append(text.GetBuffer() + at + 2);
            text = cut;
        }
    }
}

CWideString PhonemePrefix(const char16_t* locale, int32_t languageId) {
    if (locale == nullptr || locale[0] == 0) return CWideString();
    CWideString code;
    code.Assign(locale, -1);
    if (code.GetLength() > uint32_t(kMaxLocaleChars)) code = code.Mid(0, kMaxLocaleChars);
    if (languageId >= kFirstDoubledLocale && languageId <= kLastDoubledLocale) {
        CWideString twice = code;
        twice.Append(u"-");
        twice.Append(code);
        code = twice;
    }
    CWideString prefix = Wide(kAlphabetPrefix);
    prefix.Append(code);
    prefix.Append(kTranscriptionStart);
    return prefix;
}

void MarkPhonemes(CWideString& text, const KeyTextList& names, const CWideString& prefix) {
    const OwnedPtrArray<CWideString>& phonetic = names.Phonetic();
    const OwnedPtrArray<CWideString>& written = names.Written();
    if (prefix.IsEmpty() || phonetic.Count() == 0) return;
    std::vector<Piece> pieces{{EscapeMarkup(text), false}};
    for (uint32_t i = 0; i < phonetic.Count(); ++i) {
        const CWideString* transcription = phonetic.GetAt(i);
        const CWideString* name = written.GetAt(i);
        if (name == nullptr) continue;
        const CWideString cut = CutName(*name);
        CWideString find = cut.TrimmedCopy();
        find.MakeLower();
        CWideString with;
        if (transcription == nullptr || transcription->IsEmpty()) {
            with = EscapeMarkup(cut);
        } else {
            with = prefix;
            with.Append(EscapeMarkup(*transcription));
            with.Append(kElementEnd);
        }
        ReplaceInText(pieces, EscapeMarkup(find), with);
    }
    CWideString marked;
    for (const Piece& piece : pieces)
        marked.Append(piece.text);
    text = marked;
}
