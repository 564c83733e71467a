/*
 * Decodes the length-prefixed sign entries of a link and turns them, with the link's exit number,
 * into one line of text. Link_GetExitText reads the signpost record, has SignPost_DecodeEntries
 * fill a temporary JunctionLanes, picks the affixes and up to two sign texts from it, and hands
 * them to FormatExitText, which alone decides wording and order. The text grows in fixed buffers
 * that cut instead of overflowing, and is copied to the caller at the end. The narrow forms run
 * the same path in UTF-16 and convert the result. A return of 0 means there was nothing to say or
 * nowhere to put it.
 */
#include "link/ExitText.h"

#include <cstdio>
#include <cstring>

#include "dqorutil/CaseMapping.h"
#include "dqorutil/EncodingConversion.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "language/LanguageTable.h"
#include "language/TextFlags.h"
#include "link/LinkText.h"
#include "region/RegionCodes.h"
#include "region/RegionModule.h"

using namespace ExitTextLimits;

namespace {

constexpr const char* kExitKey = "RoadExit";
constexpr const char* kAndKey = "and";
constexpr uint32_t kEntryHeaderBytes = 3; // type, sub-type, value length

// A UTF-16 text built in a fixed buffer; appends are cut where the buffer ends.
template <int32_t N> struct WideText {
    char16_t text[N] = {};
    int32_t length = 0;

    // Keeps length below N and the text terminated after each call, so a full buffer quietly drops
    // the rest: WideText<32> holds 31 units. A null pointer appends nothing.
    void Append(const char16_t* more) {
        for (; more && *more && length < N - 1; ++more)
            text[length++] = *more;
        text[length] = 0;
    }
    // Widens byte by byte without a code page, so it suits only ASCII such as digits, blanks and
    // brackets. Sign texts come in through the UTF-16 form.
    void Append(const char* ascii) {
        for (; ascii && *ascii && length < N - 1; ++ascii)
            text[length++] = char16_t(uint8_t(*ascii));
        text[length] = 0;
    }
    bool Empty() const { return length == 0; }
};

bool Empty(const char16_t* text) {
    return text == nullptr || text[0] == 0;
}

// The offset is 64-bit so that a 32-bit table offset plus entry lengths cannot wrap round to the
// table's start. The bound is tested before the offset is narrowed for GetItem.
uint8_t ByteAt(const SignPostDescriptionView& table, uint64_t offset) {
    if (!table.IsBound() || offset >= table.RecordCount()) return 0;
    return *table.GetItem(int32_t(offset));
}

// n bytes from offset; those past the table read as 0.
void ReadBytes(const SignPostDescriptionView& table, uint64_t offset, uint8_t* out, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        out[i] = ByteAt(table, offset + i);
}

void DecodeText(const SignPostDescriptionView& table, uint64_t at, uint8_t type, uint8_t subType, uint32_t n,
                JunctionLanes& lanes) {
    // One byte more than is ever read, and zeroed, so the value is terminated even at full length.
    // A length byte can say 255, of which 254 are kept.
    char value[kSignTextBytes + 1] = {};
    ReadBytes(table, at, reinterpret_cast<uint8_t*>(value),
              n < uint32_t(kSignTextBytes) ? n : kSignTextBytes);
    char16_t wide[kSignTextUnits];
    NarrowToWide(value, -1, wide, kSignTextUnits);
    JunctionSignText* entry = HeapNew<JunctionSignText>();
    if (entry == nullptr) return;
    entry->type = type;
    entry->subType = subType;
    entry->text.Assign(wide);
    // The list owns the entry only once Append has taken it; after a failed append it must be
    // freed here or it would leak.
    if (lanes.signTexts.Append(entry) == CPtrArray::kFailed) HeapDelete(entry);
}

// The exit-number prefix or suffix: 8-bit text in the code page of the data, at most 15 characters.
void DecodeAffix(const SignPostDescriptionView& table, uint64_t at, uint32_t n, char16_t* field) {
    char value[JunctionLanes::kAffixUnits] = {};
    // Reads at most 15 of the 16 zeroed bytes, which leaves a terminator for the conversion.
    ReadBytes(table, at, reinterpret_cast<uint8_t*>(value), n < uint32_t(kAffixChars) ? n : kAffixChars);
    NarrowToWide(value, -1, field, JunctionLanes::kAffixUnits);
}

void DecodeValue(const SignPostDescriptionView& table, uint64_t at, uint32_t n, JunctionLanes& lanes) {
    JunctionSignValue item = {};
    // A value shorter than 8 bytes keeps zeros in its tail; of a longer one only the first 8 bytes
    // are kept.
    ReadBytes(table, at, item.bytes, n < JunctionSignValue::kBytes ? n : JunctionSignValue::kBytes);
    lanes.signValues.Append(item);
}

// Zero is a real exit number only while the current region is North America; elsewhere, or without
// tables, it means none. Negative numbers mean none everywhere.
bool ExitNumberPresent(int32_t number, const region::RegionTables* tables) {
    if (number > 0) return true;
    return number == 0 && tables != nullptr && tables->currentRegion.load() == region::kRegionNorthAmerica;
}

// Up to 15 characters of an exit-number affix.
void CopyAffix(const char16_t* text, char16_t* out) {
    int32_t n = 0;
    for (; text && text[n] && n < kAffixChars; ++n)
        out[n] = text[n];
    out[n] = 0;
}

// The exit word goes after the sign text, or before it in French, or is left out in German.
template <int32_t N> void PlaceExitWord(WideText<N>& text, const char16_t* exitWord, int32_t languageId) {
    if (languageId == kLanguageGerman) return;
    if (languageId == kLanguageFrench) {
        // Built in a second buffer because the word has to go in front. If the whole gets too
        // long, the end of the sign text is cut and the exit word survives.
        WideText<N> placed;
        placed.Append(exitWord);
        placed.Append(" ");
        placed.Append(text.text);
        text = placed;
        return;
    }
    text.Append(" ");
    text.Append(exitWord);
}

} // namespace

// Walks entries laid out as type, sub-type, length n, then n value bytes. The bytes 4, 0, 1, 'B'
// set the prefix to "B" and move on by 4. An entry of another type is stepped over by its length.
int SignPost_DecodeEntries(const SignPostDescriptionView& table, uint32_t offset, uint32_t count,
                           JunctionLanes& lanes) {
    lanes.exitPrefix[0] = 0;
    lanes.exitSuffix[0] = 0;
    // Set even for a count of 0: the flag says that a description was found, not that it held
    // entries.
    lanes.signPostFlag = 1;
    uint64_t at = offset;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t type = ByteAt(table, at);
        const uint8_t subType = ByteAt(table, at + 1);
        const uint32_t n = ByteAt(table, at + 2);
        const uint64_t value = at + kEntryHeaderBytes;
        if (type >= SignPostEntry::kFirstText && type <= SignPostEntry::kLastText)
            DecodeText(table, value, type, subType, n, lanes);
        else if (type == SignPostEntry::kExitPrefix)
            DecodeAffix(table, value, n, lanes.exitPrefix);
        else if (type == SignPostEntry::kExitSuffix)
            DecodeAffix(table, value, n, lanes.exitSuffix);
        else if (type == SignPostEntry::kValue)
            DecodeValue(table, value, n, lanes);
        // Advances by the stated length, not by what a decoder kept of it, or the next header
        // would be read from inside a long value. Past the table the length reads as 0, so the
        // remaining rounds move 3 bytes each and store nothing.
        at = value + n;
    }
    return 0;
}

int FormatExitText(const LinkSignPostRecord& signPost, const char16_t* prefixText, const char16_t* suffixText,
                   const char16_t* firstSign, const char16_t* secondSign, char16_t* out, int32_t length,
                   int32_t flags, Language* language, char16_t* numberOut,
                   const region::RegionTables* tables) {
    // Emptied before anything can return, so a caller that ignores a result of 0 still has a
    // terminated string.
    if (out != nullptr && length > 0) out[0] = 0;
    const bool present = ExitNumberPresent(signPost.exitNumber, tables);
    char16_t prefix[kAffixChars + 1];
    char16_t suffix[kAffixChars + 1];
    CopyAffix(prefixText, prefix);
    CopyAffix(suffixText, suffix);
    // Only a first letter from a to z is raised: number 12 with suffix "a" reads "12A".
    if (suffix[0] >= u'a' && suffix[0] <= u'z') suffix[0] = char16_t(suffix[0] - u'a' + u'A');
    const bool signForm = (flags & ExitTextFlags::kSignTextForm) != 0;
    const bool noAffix = prefix[0] == 0 && suffix[0] == 0;
    // The sign-text form needs a number or a second sign text; the other form also makes do with a
    // first sign text or an affix alone. Returning here leaves numberOut unwritten.
    if (signForm ? !present && Empty(secondSign) : !present && Empty(firstSign) && noAffix) return 0;

    char16_t exitWord[kNumberUnits];
    linktext::TranslateWide(language, kExitKey, kTextCapitalise, exitWord, kNumberUnits);
    // Without a language object the word order is that of US English, with the exit word after the
    // sign text.
    const int32_t languageId = language ? language->CurrentLanguageId() : kLanguageUsEnglish;

    WideText<kNumberUnits> number;
    if (present) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%d", int(signPost.exitNumber));
        number.Append(prefix);
        number.Append(digits);
        number.Append(suffix);
    } else if (!noAffix) {
        // Exits known only by letters: the affixes stand in for the number, so prefix "B" alone
        // gives the number part "B".
        number.Append(prefix);
        number.Append(suffix);
    }
    // Copies the whole array, not just the text, so numberOut must have room for kNumberUnits (32)
    // units.
    if (numberOut != nullptr) std::memcpy(numberOut, number.text, sizeof number.text);
    const bool withNumber = !number.Empty();

    WideText<kWholeUnits> text;
    if (withNumber) {
        text.Append(exitWord);
        text.Append(" ");
        text.Append(number.text);
    }
    if (signForm) {
        // This form uses the second sign text alone: "Exit 12A (Main Street)" with a number, "Main
        // Street Exit" without one in English order. The former number is not added here.
        if (!Empty(secondSign)) {
            if (withNumber) {
                text.Append(" (");
                text.Append(secondSign);
                text.Append(")");
            } else {
                text.Append(secondSign);
                PlaceExitWord(text, exitWord, languageId);
            }
        }
    } else {
        const bool anySign = (flags & (ExitTextFlags::kFirstSignText | ExitTextFlags::kSecondSignText)) != 0;
        // Beside a number the sign text is an extra that a flag must ask for; without a number it
        // is what names the exit, so the flags do not keep this block from running. The second
        // text is considered only when there is a first.
        if (!Empty(firstSign) && (!withNumber || anySign)) {
            if (withNumber) text.Append(" (");
            if (flags & ExitTextFlags::kFirstSignText) text.Append(firstSign);
            if ((flags & ExitTextFlags::kSecondSignText) && !Empty(secondSign)) {
                char16_t andWord[kNumberUnits];
                linktext::TranslateWide(language, kAndKey, 0, andWord, kNumberUnits);
                // The word joins two names in the middle of a phrase, so it is lowered whatever
                // case the translation has.
                for (char16_t* c = andWord; *c; ++c)
                    *c = ToLowerChar(*c);
                text.Append(" ");
                text.Append(andWord);
                text.Append(" ");
                text.Append(secondSign);
            }
            if (withNumber)
                text.Append(")");
            else
                PlaceExitWord(text, exitWord, languageId);
        }
        // Zero counts as a former number and a negative value means none. The addition has at most
        // 22 characters, which fit the buffer.
        if ((flags & ExitTextFlags::kFormerNumber) && signPost.formerExitNumber >= 0 && !text.Empty()) {
            char former[32];
            std::snprintf(former, sizeof former, " (formerly %d)", int(signPost.formerExitNumber));
            text.Append(former);
        }
    }
    if (text.Empty() || out == nullptr || length <= 0) return 0;
    // At most 62 units and a terminator, however large the caller's buffer: a length of 20 leaves
    // room for 19, a length of 500 still for 62.
    const int32_t room = (length < kTextUnits ? length : kTextUnits) - 1;
    const int32_t n = text.length < room ? text.length : room;
    std::memcpy(out, text.text, size_t(n) * sizeof(char16_t));
    out[n] = 0;
    return 1;
}

int Link_GetExitText(const GridRef& grid, int32_t link, char16_t* out, int32_t length, int32_t flags,
                     Language* language, const region::RegionTables* tables) {
    if (tables == nullptr) tables = GetRegionTables();
    const LinkSignPostRecord signPost = LinkSignPostView(grid).Get(link);
    const SignPostDescriptionView table(grid);
    char16_t prefix[JunctionLanes::kAffixUnits] = {};
    char16_t suffix[JunctionLanes::kAffixUnits] = {};
    CWideString first;
    CWideString second;
    // Read as unsigned, a negative offset becomes a very large one, which ByteAt answers with 0
    // instead of reading in front of the table.
    const uint64_t offset = uint32_t(signPost.descriptionOffset);
    // The description starts with its own entry count. Unless that agrees with the link's record
    // the description is ignored and the text rests on the exit number alone; when it agrees, the
    // entries start one byte further on.
    if ((signPost.signPostFlag != 0 || signPost.entryCount != 0) &&
        ByteAt(table, offset) == signPost.entryCount) {
        JunctionLanes lanes;
        SignPost_DecodeEntries(table, uint32_t(offset + 1), signPost.entryCount, lanes);
        CopyAffix(lanes.exitPrefix, prefix);
        CopyAffix(lanes.exitSuffix, suffix);
        int found = 0;
        // Only entries of type 1 name the exit. The first two in table order become the first and
        // second sign text, and the search stops there.
        for (uint32_t i = 0; i < lanes.signTexts.Count() && found < 2; ++i) {
            const JunctionSignText* entry = lanes.signTexts.GetAt(i);
            if (entry == nullptr || entry->type != SignPostEntry::kFirstText) continue;
            (found++ == 0 ? first : second) = entry->text;
        }
        // The affixes and both texts have been copied out by now, so the lists can go before the
        // text is formatted.
        lanes.FreeLists();
    }
    return FormatExitText(signPost, prefix, suffix, first.GetBuffer(), second.GetBuffer(), out, length, flags,
                          language, nullptr, tables);
}

int Link_GetExitText(uint32_t gridId, int32_t link, char16_t* out, int32_t length, int32_t flags,
                     Language* language) {
    GridRef grid;
    grid.Open(gridId);
    return Link_GetExitText(grid, link, out, length, flags, language ? language : GetLanguage(), nullptr);
}

// Formats in UTF-16 first, so the 63-unit limit applies before the byte limit. A UTF-16 unit needs
// at most 3 bytes of UTF-8, so 62 * 3 + 1 = 187 bytes hold any exit text.
int Link_GetExitTextNarrow(const GridRef& grid, int32_t link, char* out, int32_t length, int32_t flags,
                           Language* language, const region::RegionTables* tables) {
    if (out == nullptr || length <= 0) return 0;
    out[0] = 0;
    char16_t wide[kTextUnits];
    if (!Link_GetExitText(grid, link, wide, kTextUnits, flags, language, tables)) return 0;
    WideToNarrow(wide, -1, out, length);
    return 1;
}

int Link_GetExitTextNarrow(uint32_t gridId, int32_t link, char* out, int32_t length, int32_t flags,
                           Language* language) {
    GridRef grid;
    grid.Open(gridId);
    return Link_GetExitTextNarrow(grid, link, out, length, flags, language ? language : GetLanguage(),
                                  nullptr);
}
