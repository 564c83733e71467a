/*
 * Rewrites instruction text for speech in one walk over the input that fills a second buffer, then
 * finishes the result in the caller's own buffer. The order matters: the walk may leave leading or
 * doubled spaces, which TidySpaces removes once TakeSpokenPart has chosen its part, and the period
 * comes last. Road prefixes go through g_converter, which Guidance_SetSpokenPrefixConverter can
 * replace. ResolveMarkedText is a separate entry and shares no state with that work.
 */
#include "guidance/SpokenText.h"

#include "dqorutil/CHeap.h"
#include "dqorutil/CaseMapping.h"
#include "guidance/GuidanceSettings.h"
#include "guidance/TextBuffer.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "language/LanguageTable.h"
#include "region/RegionCodes.h"
#include "region/RegionModule.h"

namespace {

constexpr char16_t kStartToll[] = u"(Start toll)";
constexpr char16_t kEndToll[] = u"(End toll)";
constexpr char16_t kJunction[] = u"Junction";
constexpr int32_t kExitWordChars = 15;
constexpr int32_t kConvertedChars = 63;
constexpr uint32_t kExitWordFlags = 5;

int32_t BuiltInConverter(const char16_t* prefix, char16_t* out, int32_t size) {
    const region::RegionTables* tables = GetRegionTables();
    if (tables == nullptr) return 0;
    char code[8] = {};
    // Offering one byte less than the zeroed buffer holds keeps a terminator behind the code.
    tables->GetCurrentRegionCode(code, int32_t(sizeof code) - 1);
    return tables->ConvertTextInRegion(code, prefix, region::kFormState, region::kFormState, out, size) > 0 ? 1 : 0;
}

SpokenPrefixConverter g_converter = BuiltInConverter;

bool StartsWith(const char16_t* text, const char16_t* word, int32_t wordLength) {
    for (int32_t i = 0; i < wordLength; ++i)
        if (text[i] != word[i]) return false;
    return true;
}

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// The growing text of the walk; it never holds more than its buffer.
struct Builder {
    char16_t* chars;
    int32_t units;
    int32_t length = 0;

    // Discards what does not fit and leaves one place free for the terminator, which the walk
    // writes at its end.
    void Add(char16_t c) {
        if (length < units - 1) chars[length++] = c;
    }
    void Add(const char16_t* text) {
        for (int32_t i = 0; text[i] != 0; ++i)
            Add(text[i]);
    }
    void Drop(int32_t n) { length = n > length ? 0 : length - n; }
};

// The exit word of the en-gb language ("RoadExit"), empty for every other language.
void ExitWord(char16_t* out, int32_t units) {
    out[0] = 0;
    Language* language = GetLanguage();
    if (language == nullptr || language->CurrentLanguageId() != kLanguageUkEnglish) return;
    language->Translate("RoadExit", out, units, kExitWordFlags);
}

// Step 5: the spoken part of "display<tab>spoken"; a text without a second part keeps its first.
void TakeSpokenPart(char16_t* text) {
    int32_t start = 0;
    while (text[start] == u'\t')
        ++start;
    int32_t tab = start;
    while (text[tab] != 0 && text[tab] != u'\t')
        ++tab;
    int32_t from = start;
    int32_t to = tab;
    // "Exit 5", a tab and "Exit five" give "Exit five"; with nothing or a second tab behind the
    // first tab, "Exit 5" is kept.
    if (text[tab] == u'\t' && text[tab + 1] != 0 && text[tab + 1] != u'\t') {
        from = tab + 1;
        to = from;
        while (text[to] != 0 && text[to] != u'\t')
            ++to;
    }
    int32_t n = 0;
    for (int32_t i = from; i < to; ++i)
        text[n++] = text[i];
    text[n] = 0;
}

// Step 6: no leading space, no space after a space.
void TidySpaces(char16_t* text) {
    int32_t n = 0;
    for (int32_t i = 0; text[i] != 0; ++i) {
        if (text[i] == u' ' && (n == 0 || text[n - 1] == u' ')) continue;
        text[n++] = text[i];
    }
    text[n] = 0;
}

} // namespace

void Guidance_SetSpokenPrefixConverter(SpokenPrefixConverter converter) {
    g_converter = converter ? converter : BuiltInConverter;
}

void NormalizeSpokenText(char16_t* text, int32_t capacity) {
    if (text == nullptr || capacity <= 0) return;
    // Nothing past the caller's buffer is read, even when the text has no terminator in it.
    text[capacity - 1] = 0;
    const int32_t inputLength = guidancetext::Length(text);
    const bool verbose = GuidanceSetting("Speech", "VerboseSpeech") != 0;
    char16_t exitWord[kExitWordChars + 1];
    ExitWord(exitWord, kExitWordChars + 1);
    const int32_t exitLength = guidancetext::Length(exitWord);
    // The length without leading spaces; 0, for an empty or blank word, turns the replacement
    // below off.
    int32_t exitBody = exitLength;
    while (exitBody > 0 && exitWord[exitLength - exitBody] == u' ')
        --exitBody;
    const int32_t startTollLength = guidancetext::Length(kStartToll);
    const int32_t endTollLength = guidancetext::Length(kEndToll);

    // The walk needs its own buffer because a converted prefix can be longer than what it
    // replaces, and the checks look back at the original characters. If the allocation fails, the
    // text stays unprocessed.
    char16_t* rebuilt = static_cast<char16_t*>(AllocZeroed(size_t(capacity), sizeof(char16_t)));
    if (rebuilt == nullptr) return;
    Builder out{rebuilt, capacity};
    for (int32_t w = 0; w < inputLength; ++w) {
        const char16_t c = text[w];
        const int32_t left = inputLength - w;
        if (c == u'-') {
            out.Add(u' ');
            bool converted = false;
            // The two characters must start the text or follow a space, and a digit must follow
            // the hyphen: "CA-99" qualifies, "I-95" does not. Digits also equal their own upper
            // case, so "12-3" gets this far and the converter decides.
            if (w >= 2 && ToUpperChar(text[w - 2]) == text[w - 2] && ToUpperChar(text[w - 1]) == text[w - 1] &&
                (w == 2 || text[w - 3] == u' ') && IsDigit(text[w + 1])) {
                const char16_t prefix[3] = {text[w - 2], text[w - 1], 0};
                char16_t spoken[kConvertedChars + 1] = {};
                if (g_converter(prefix, spoken, kConvertedChars + 1) != 0 && spoken[0] != 0) {
                    // For "CA-99" the output ends in "CA" and the space just added; these three
                    // characters make way for the spoken form.
                    out.Drop(3);
                    out.Add(spoken);
                    out.Add(u' ');
                    converted = true;
                }
            }
            // An unconverted hyphen leaves two spaces here, which TidySpaces makes one.
            if (!converted) out.Add(u' ');
            continue;
        }
        // Tested ahead of the bracket rule, so toll markers go in verbose mode too. The index
        // stops on the marker's last character because the loop itself steps past it.
        if (left >= startTollLength && StartsWith(text + w, kStartToll, startTollLength)) {
            w += startTollLength - 1;
            continue;
        }
        if (left >= endTollLength && StartsWith(text + w, kEndToll, endTollLength)) {
            w += endTollLength - 1;
            continue;
        }
        if (c == u'(' && !verbose) {
            // The space before the bracket goes with it: "Turn (left) now" becomes "Turn now". A
            // bracket that is not closed takes the rest of the text along.
            if (w > 0 && text[w - 1] == u' ') out.Drop(1);
            while (w < inputLength && text[w] != u')')
                ++w;
            continue;
        }
        // The exit word (its translation begins with the space before it) ending here, followed by a
        // space or a period: what was written of it becomes "Junction".
        if (exitBody > 0 && w >= exitBody && text[w - exitBody] == u' ' &&
            StartsWith(text + w + 1 - exitBody, exitWord + exitLength - exitBody, exitBody) &&
            (text[w + 1] == u' ' || text[w + 1] == u'.')) {
            // One less than the word's length, as its last letter is not written yet. If the
            // translation is " exit", "next exit." matches at the "t", loses "exi" and becomes
            // "next Junction."
            out.Drop(exitBody - 1);
            out.Add(kJunction);
            continue;
        }
        out.Add(c);
    }
    rebuilt[out.length] = 0;
    guidancetext::CopyText(text, capacity, rebuilt);
    ProgramFree(rebuilt);

    TakeSpokenPart(text);
    TidySpaces(text);
    const int32_t n = guidancetext::Length(text);
    if (n == 0 || text[n - 1] == u'.') return;
    if (n < capacity - 1) {
        text[n] = u'.';
        text[n + 1] = 0;
    } else {
        text[n - 1] = u'.';
    }
}

void ResolveMarkedText(char16_t* text, int32_t capacity) {
    if (text == nullptr || capacity <= 0) return;
    text[capacity - 1] = 0;
    if (text[0] == 0) return;
    if (Language* language = GetLanguage()) {
        CWideString marked;
        marked.Assign(text);
        const CWideString resolved = language->TranslateMarkedText(marked);
        guidancetext::CopyText(text, capacity, resolved.GetBuffer() ? resolved.GetBuffer() : u"");
        return;
    }
    int32_t n = 0;
    for (int32_t i = 0; text[i] != 0; ++i) {
        // Only doubled marks are taken out; a single angle bracket stays. Looking one character
        // ahead reaches the terminator at most.
        if ((text[i] == u'<' && text[i + 1] == u'<') || (text[i] == u'>' && text[i + 1] == u'>')) {
            ++i;
            continue;
        }
        text[n++] = text[i];
    }
    text[n] = 0;
}
