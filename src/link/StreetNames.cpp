/*
 * Turns a link's stored name parts into readable text. LinkInfo_GetNameInfo picks the name row
 * that suits the language, StreetName_GetText fetches its base text from the grid's table or the
 * street name file, and StreetName_Compose puts prefix, type and suffix words around it.
 * Link_ComposeStreetName adds the special cases: exit text ahead of a ramp's name, and a
 * translated kind word when no name results. StreetNameSources supplies the caches, files and
 * language throughout, so nothing is kept here between calls and results go only into the caller's
 * buffers. A missing source or a reference outside its table leaves a shorter or empty text.
 */
#include "link/StreetNames.h"

#include <cstring>

#include "data/DataStream.h"
#include "dqorutil/CTextConverter.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/CaseMapping.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/EncodingConversion.h"
#include "grid/LinkBaseRecord.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "language/TextFlags.h"
#include "link/ExitText.h"
#include "link/LinkListCache.h"
#include "link/LinkModule.h"
#include "link/LinkText.h"

using namespace StreetNameLimits;

namespace {

constexpr uint32_t kRoadClassFerry = 5;
// The same number as NearestLink::kRampClass, which the nearest-link search excludes by default.
constexpr uint32_t kRoadClassRamp = 7;
constexpr uint32_t kFormRoundabout = 1;
constexpr uint32_t kFormRoundaboutToo = 4;

// Keys that KindName hands to linktext::Translate, not finished text.
constexpr const char* kRoundaboutKey = "Roundabout";
constexpr const char* kRampKey = "Ramp";
constexpr const char* kFerryKey = "Ferry";

bool IsRoundabout(const LinkBaseRecord& base) {
    return base.Form() == kFormRoundabout || base.Form() == kFormRoundaboutToo;
}

// n bytes of a byte table from offset, or null when they are not all there.
const uint8_t* TableBytes(const GridTableView& view, uint64_t offset, uint64_t n) {
    // The sum is taken in 64 bits, so a reference near the 32-bit limit cannot wrap past the size
    // test. The INT32_MAX test is needed because GetItem takes a signed 32-bit index.
    if (!view.IsBound() || offset + n > view.RecordCount() || offset > uint64_t(INT32_MAX)) return nullptr;
    return view.GetItem(int32_t(offset));
}

// An unbound table counts as 0 bytes, so StreetName_GetText sees it as smaller than
// kGlobalReference and still sends global references to the file.
uint64_t TableSize(const GridTableView& view) {
    return view.IsBound() ? view.RecordCount() : 0;
}

// Copies n bytes of text into out (capacity bytes, at least 1), through the converter's folding when
// asked; terminated, never cut inside a character.
void CopyText(char* out, int32_t capacity, const char* text, int32_t n, bool fold) {
    // Terminated before anything else, so an empty or negative n yields an empty string.
    out[0] = 0;
    if (n <= 0) return;
    if (fold) {
        // Without a converter the text is still delivered, only unfolded, through the Append
        // below.
        if (const CTextConverter* converter = GetTextConverter()) {
            converter->FoldText(out, capacity, text, n);
            return;
        }
    }
    linktext::Append(out, capacity, text, n);
}

// Removes separators left hanging when a later part turned out empty: a prefix "North " with no
// base text after it ends as "North".
void TrimTrailing(char* out) {
    size_t n = std::strlen(out);
    while (n > 0 && (out[n - 1] == ' ' || out[n - 1] == '-'))
        out[--n] = 0;
}

// Reads one affix row: 0 selects the prefix table, 1 the type table, anything else the suffix
// table. The record is reset first, so a caller may reuse one variable without seeing the previous
// word. A negative row means the name has no such part.
bool ReadAffix(LinkListCache* lists, int which, int32_t row, AffixRecord* out) {
    *out = AffixRecord();
    if (lists == nullptr || row < 0) return false;
    switch (which) {
    case 0:
        return lists->GetPrefixRecord(uint32_t(row), out) != 0;
    case 1:
        return lists->GetTypeRecord(uint32_t(row), out) != 0;
    default:
        return lists->GetSuffixRecord(uint32_t(row), out) != 0;
    }
}

// The attached form of a word after the name: its first letter upper-cased at the start of the text or
// after a hyphen, else lower-cased, and no separator.
void AppendAttached(char* out, int32_t length, const char* word) {
    // Works on a copy because the case change is made in place and the word belongs to the
    // caller's record. "Haupt" followed by "Strasse" becomes "Hauptstrasse", while "Haupt-"
    // followed by "strasse" becomes "Haupt-Strasse".
    char copy[kWordBufferBytes] = {};
    linktext::Append(copy, sizeof copy, word);
    const size_t n = std::strlen(out);
    linktext::ChangeFirstCase(copy, sizeof copy, n == 0 || out[n - 1] == '-');
    linktext::Append(out, length, copy);
}

// Without a language object each family is 0, so all languages count as related and
// Link_GetNameLanguage falls back to the first name that is not excluded.
void FamiliesOf(const Language* language, int32_t (&families)[kLanguageCount]) {
    for (int32_t id = 0; id < kLanguageCount; ++id)
        families[id] = language ? language->FamilyNumber(id) : 0;
}

// An id outside the table belongs to family 0 instead of reading past the array.
int32_t FamilyOf(int32_t id, const int32_t (&families)[kLanguageCount]) {
    return id >= 0 && id < kLanguageCount ? families[id] : 0;
}

// Writes the translated kind word for a roundabout, ramp or ferry. The form is tested before the
// road class, so a ramp shaped as a roundabout is called a roundabout. For other links out is left
// alone and the length of what it already holds is returned, so it must be terminated on entry.
int32_t KindName(const LinkBaseRecord& base, char* out, int32_t length, Language* language) {
    const char* key = IsRoundabout(base)                    ? kRoundaboutKey
                      : base.RoadClass() == kRoadClassRamp  ? kRampKey
                      : base.RoadClass() == kRoadClassFerry ? kFerryKey
                                                            : nullptr;
    if (key != nullptr) linktext::Translate(language, key, kTextCapitalise, out, length);
    return int32_t(std::strlen(out));
}

} // namespace

// A pointer set by the caller wins, and the module's own is asked for only when useModules is set.
// With useModules off a null stays null, which the users of these four getters must accept.
LinkListCache* StreetNameSources::Lists() const {
    return lists || !useModules ? lists : GetLinkListCache();
}
DataStream* StreetNameSources::NameFile() const {
    return nameFile || !useModules ? nameFile : Link_GetStreetNameStream();
}
DataStream* StreetNameSources::PhonemeFile() const {
    return phonemeFile || !useModules ? phonemeFile : Link_GetPhonemeStream();
}
Language* StreetNameSources::LanguageObject() const {
    return language || !useModules ? language : GetLanguage();
}

// ---- base texts ----

void StreetName_GetText(uint32_t reference, const StreetNamesView& names, char* out, int32_t length,
                        bool fold, const StreetNameSources& sources) {
    if (out == nullptr || length <= 0) return;
    const uint64_t size = TableSize(names);
    // References from kGlobalReference upwards point into the street name file, lower ones are
    // byte offsets into the grid's own table.
    if (reference >= kGlobalReference) {
        // A table that itself reaches kGlobalReference bytes blocks the file lookup, and out then
        // keeps what it held. The callers here pass a buffer that is already empty.
        if (size < kGlobalReference)
            StreetNameFile_ReadName(sources.NameFile(), out, length, reference, fold);
        return;
    }
    out[0] = 0;
    const uint8_t* header = TableBytes(names, reference, kHeaderWithLength);
    if (header == nullptr) return;
    // A length that runs past the table is cut where the table ends.
    uint64_t n = header[kEntryHeaderBytes];
    // Cannot go below zero, since TableBytes has just proved that the whole header lies inside the
    // table. With a 5-byte header, a table of 100 bytes and reference 90 leave 5 bytes, so a
    // stated length of 12 is cut to 5.
    const uint64_t there = size - (uint64_t(reference) + kHeaderWithLength);
    if (n > there) n = there;
    // Keeps one byte of out for the terminator.
    if (n > uint64_t(length - 1)) n = uint64_t(length - 1);
    CopyText(out, length, reinterpret_cast<const char*>(header + kHeaderWithLength), int32_t(n), fold);
}

void StreetNameFile_ReadName(DataStream* file, char* out, int32_t length, uint32_t reference, bool fold) {
    if (out == nullptr || length <= 0) return;
    out[0] = 0;
    if (file == nullptr) return;
    // The high bits only mark the reference as global; the masked rest is the byte offset of the
    // entry in the file.
    const uint64_t offset = reference & kFileOffsetMask;
    uint8_t stated = 0;
    // The length byte is read on its own first, so that the text read below asks for no more than
    // the entry states.
    if (file->ReadAt(offset + kEntryHeaderBytes, &stated, 1) != 1) return;
    int32_t n = stated < length - 1 ? stated : length - 1;
    if (fold) {
        // Folding needs separate input and output, so the raw bytes go to a scratch buffer, which
        // also limits how much of a long name is folded.
        char scratch[kFoldScratchBytes] = {};
        if (n > kFoldScratchBytes - 1) n = kFoldScratchBytes - 1;
        const uint32_t got = file->ReadAt(offset + kHeaderWithLength, scratch, uint32_t(n));
        CopyText(out, length, scratch, int32_t(got), true);
        return;
    }
    const uint32_t got = file->ReadAt(offset + kHeaderWithLength, out, uint32_t(n));
    // A short read is accepted as a shorter name. Both the buffer limit and a short read can split
    // a character, so the end is moved back to a whole one; got is at most length - 1, which
    // leaves room for the terminator.
    out[linktext::Utf8Cut(out, int32_t(got))] = 0;
}

void StreetNameFile_ReadName(char* out, int32_t length, uint32_t reference, bool fold) {
    StreetNameFile_ReadName(Link_GetStreetNameStream(), out, length, reference, fold);
}

int StreetName_ReadHeader(uint32_t reference, const StreetNamesView& names, uint8_t out[5],
                          const StreetNameSources& sources) {
    // Cleared up front, so a reference outside the table gives five zero bytes along with the
    // answer 0.
    std::memset(out, 0, kHeaderWithLength);
    if (reference >= kGlobalReference) {
        DataStream* file = sources.NameFile();
        // Only a complete header counts as success; a partial read answers 0.
        return file && file->ReadAt(reference & kFileOffsetMask, out, kHeaderWithLength) == kHeaderWithLength;
    }
    const uint8_t* header = TableBytes(names, reference, kHeaderWithLength);
    if (header == nullptr) return 0;
    std::memcpy(out, header, kHeaderWithLength);
    return 1;
}

void Link_GetPhonemeText(uint32_t reference, const PhonemeNamesView& phonemes, char* out, int32_t,
                         const StreetNameSources& sources) {
    // The length argument is unnamed and has no effect: out must hold kPhonemeOutBytes bytes
    // whatever the caller passes.
    if (out == nullptr) return;
    out[0] = 0;
    char text[kPhonemeRecordBytes + 1] = {};
    int32_t n = 0;
    const uint64_t size = TableSize(phonemes);
    // A table larger than kFileOffsetMask serves global references too, with the full reference as
    // its offset; otherwise those go to the phoneme file.
    if (reference < kGlobalReference || size > kFileOffsetMask) {
        // Zero-terminated in the table; a text that runs to the table's end ends there.
        const uint8_t* start = TableBytes(phonemes, reference, 1);
        if (start == nullptr) return;
        // At least 1, because TableBytes found the byte at reference. The scan stops at this limit
        // or at a full record, whichever comes first, so text always has room for its terminator.
        const uint64_t there = size - reference;
        const uint64_t most = there < kPhonemeRecordBytes ? there : kPhonemeRecordBytes;
        while (uint64_t(n) < most && start[n] != 0)
            ++n;
        std::memcpy(text, start, size_t(n));
    } else {
        DataStream* file = sources.PhonemeFile();
        if (file == nullptr) return;
        // Here the masked reference is a record number, not a byte offset as for street names,
        // hence the multiplication, done in 64 bits so that it cannot wrap.
        const uint64_t offset = uint64_t(reference & kFileOffsetMask) * kPhonemeRecordBytes;
        const uint32_t got = file->ReadAt(offset, text, kPhonemeRecordBytes);
        while (uint32_t(n) < got && text[n] != 0)
            ++n;
    }
    text[n] = 0;
    // Two limits apply in turn: first kPhonemeChars whole characters, then the bytes out can hold.
    // Text in multi-byte characters may meet the first and still need the second cut.
    int32_t bytes = Utf8CharCountToBytes(text, kPhonemeChars);
    if (bytes > kPhonemeOutBytes - 1) bytes = linktext::Utf8Cut(text, kPhonemeOutBytes - 1);
    std::memcpy(out, text, size_t(bytes));
    out[bytes] = 0;
}

// ---- the name to use ----

int32_t Link_GetNameLanguage(const LinkInfoRecord& info, const NameInfoView& names, int32_t wanted,
                             const int32_t (&families)[kLanguageCount]) {
    // An exact language match returns at once, while the first name of the same family is only
    // remembered, as a better one may follow. With firstName 10 and three names, where row 10 is
    // excluded, row 11 is of the same family and row 12 is in the wanted language, the answer is
    // 12; without row 12 it is 11.
    const int32_t family = FamilyOf(wanted, families);
    int32_t sameFamily = -1;
    for (uint32_t i = 0; i < info.NameCount(); ++i) {
        const int32_t row = int32_t(info.firstName) + int32_t(i);
        const NameInfoRecord name = names.Get(row);
        if (name.IsExcluded()) continue;
        if (int32_t(name.Language()) == wanted) return row;
        if (sameFamily < 0 && FamilyOf(int32_t(name.Language()), families) == family) sameFamily = row;
    }
    // When nothing fits, the first row is returned even if it is excluded, so the caller gets a
    // row in each case.
    return sameFamily >= 0 ? sameFamily : int32_t(info.firstName);
}

int32_t Link_GetNameLanguage(const LinkInfoRecord& info, const NameInfoView& names, int32_t wanted,
                             const Language* language) {
    // Builds the family table anew on each call; a caller handling many links can fill one itself
    // and use the overload above.
    int32_t families[kLanguageCount];
    FamiliesOf(language, families);
    return Link_GetNameLanguage(info, names, wanted, families);
}

NameInfoRecord LinkInfo_GetNameInfo(const LinkInfoRecord& info, const NameInfoView& names,
                                    const Language* language) {
    int32_t row = info.firstName;
    // A single name is taken without looking at its language or its excluded flag; the choice
    // matters only between several.
    if (info.NameCount() > 1) {
        const int32_t wanted = language ? language->CurrentLanguageId() : kLanguageUsEnglish;
        row = Link_GetNameLanguage(info, names, wanted, language);
    }
    return names.Get(row);
}

// ---- composing ----

void NameText_EnsureSeparator(char* text, int32_t capacity) {
    // Leaves a non-empty text ending in exactly one space when there is room for it. A text that
    // is empty or starts with a space is emptied altogether, so no separator ever opens a name.
    if (text == nullptr || capacity <= 0) return;
    const int32_t n = int32_t(strnlen(text, size_t(capacity - 1)));
    if (n == 0 || text[0] == ' ') {
        text[0] = 0;
        return;
    }
    if (n == 1) {
        // One letter, the space and the terminator need three bytes.
        if (capacity > 2) linktext::Append(text, capacity, " ");
        return;
    }
    if (text[n - 1] != ' ') {
        if (n < capacity - 1) linktext::Append(text, capacity, " ");
        return;
    }
    // Moves back over the run of trailing spaces and keeps one: "Rue" with three spaces has n = 6,
    // end stops at 4, and "Rue" with one space remains.
    int32_t end = n;
    while (end > 1 && text[end - 2] == ' ')
        --end;
    text[end] = 0;
}

void NameText_AppendPrefix(char* out, int32_t length, const AffixRecord& prefix, bool abbreviate) {
    if (prefix.valid == 0) return;
    char word[kWordBufferBytes] = {};
    linktext::Append(word, sizeof word, prefix.Word(abbreviate));
    // The separator goes on the prefix word itself, not on out, because the base text follows
    // directly. An attached prefix such as "L'" gets none.
    if (!(prefix.flags & AffixRecord::kAttached)) NameText_EnsureSeparator(word, sizeof word);
    linktext::Append(out, length, word);
}

void NameText_AppendType(char* out, int32_t length, const AffixRecord& type, bool abbreviate) {
    if (type.valid == 0) return;
    // Both bits must be set, hence the comparison with the full mask: a type attached in front of
    // the name has kAttached as well but must not have its case changed here.
    const uint16_t attachedAfter = AffixRecord::kAfterName | AffixRecord::kAttached;
    if ((type.flags & attachedAfter) == attachedAfter) {
        AppendAttached(out, length, type.Word(abbreviate));
        return;
    }
    // On an empty out this adds nothing, so a type without a prefix or base text starts the name
    // without a leading space.
    NameText_EnsureSeparator(out, length);
    linktext::Append(out, length, type.Word(abbreviate));
}

void NameText_AppendSuffix(char* out, int32_t length, const AffixRecord& suffix, bool abbreviate) {
    if (suffix.valid == 0) return;
    if (suffix.flags & AffixRecord::kAttached) {
        AppendAttached(out, length, suffix.Word(abbreviate));
        return;
    }
    NameText_EnsureSeparator(out, length);
    linktext::Append(out, length, suffix.Word(abbreviate));
}

int32_t StreetName_Compose(int32_t prefixRow, int32_t typeRow, int32_t suffixRow, const char* base, char* out,
                           int32_t length, const StreetNameOptions& options, LinkListCache* lists) {
    if (out == nullptr || length <= 0) return 0;
    // out is cleared before base is read, so base must not point into out.
    std::memset(out, 0, size_t(length));
    char text[kBaseTextBytes] = {};
    linktext::Append(text, sizeof text, base);

    // Parts are appended strictly left to right: prefix, type before the name, base text, type
    // after the name, suffix. Each step looks at how out ends to decide on spaces and case, so the
    // order cannot be changed freely.
    AffixRecord word;
    if (options.withPrefix && ReadAffix(lists, 0, prefixRow, &word))
        NameText_AppendPrefix(out, length, word, options.abbreviate);
    AffixRecord type;
    const bool withType = options.withType && ReadAffix(lists, 1, typeRow, &type);
    if (withType && (type.flags & AffixRecord::kBeforeName)) {
        NameText_AppendType(out, length, type, options.abbreviate);
        // NameText_AppendType puts a space only in front of the type, so the one behind it depends
        // on this flag.
        if (type.flags & AffixRecord::kSpaceAfter) linktext::Append(out, length, " ");
    }
    const size_t n = std::strlen(out);
    const bool typeAttachedBefore =
        withType && (type.flags & AffixRecord::kBeforeName) && (type.flags & AffixRecord::kAttached);
    // The base text loses its capital when it is joined directly to what precedes it: an attached
    // type "Alt" and the base "Markt" give "Altmarkt". After an apostrophe or a space it starts a
    // word of its own and keeps it, as in "L'Aquila". The test uses the withPrefix option, not
    // whether a prefix was found.
    if (n > 0 && (options.withPrefix || typeAttachedBefore) && out[n - 1] != '\'' && out[n - 1] != ' ')
        linktext::ChangeFirstCase(text, sizeof text, false);
    linktext::Append(out, length, text);
    if (withType && (type.flags & AffixRecord::kAfterName))
        NameText_AppendType(out, length, type, options.abbreviate);
    if (options.withSuffix && ReadAffix(lists, 2, suffixRow, &word))
        NameText_AppendSuffix(out, length, word, options.abbreviate);
    // Must come last, since a hyphen or space inside the name is still needed while parts are
    // being added.
    TrimTrailing(out);
    return int32_t(std::strlen(out));
}

int32_t Link_ComposeNameFromRef(int32_t prefixRow, uint32_t reference, int32_t typeRow, int32_t suffixRow,
                                const StreetNamesView& names, char* out, int32_t length,
                                const StreetNameOptions& options, const StreetNameSources& sources) {
    char base[kBaseTextBytes] = {};
    // Read unfolded, so the composed name keeps the stored letters.
    StreetName_GetText(reference, names, base, sizeof base, false, sources);
    return StreetName_Compose(prefixRow, typeRow, suffixRow, base, out, length, options, sources.Lists());
}

// ---- the name of a link ----

namespace {

NameInfoRecord ChosenName(const GridRef& grid, int32_t link, const StreetNameSources& sources) {
    return LinkInfo_GetNameInfo(LinkInfoView(grid).Get(link), NameInfoView(grid), sources.LanguageObject());
}

int32_t ComposeChosen(const GridRef& grid, const NameInfoRecord& name, char* out, int32_t length,
                      const StreetNameOptions& options, const StreetNameSources& sources) {
    return Link_ComposeNameFromRef(name.prefix, name.NameReference(), name.streetType, name.suffix,
                                   StreetNamesView(grid), out, length, options, sources);
}

} // namespace

int32_t Link_ComposeStreetName(const GridRef& grid, int32_t link, const NameInfoRecord& name, char* out,
                               int32_t length, const StreetNameOptions& options,
                               const StreetNameSources& sources) {
    if (out == nullptr || length <= 0) return 0;
    out[0] = 0;
    Language* language = sources.LanguageObject();
    const LinkBaseRecord base = LinkBaseView(grid).Get(link);
    // Only a ramp that is not a roundabout asks for exit text, and a nonzero answer ends the
    // search. Otherwise composing starts afresh, as StreetName_Compose clears out first.
    if (base.RoadClass() == kRoadClassRamp && !IsRoundabout(base) &&
        Link_GetExitTextNarrow(grid, link, out, length, options.exitTextFlags, language, sources.tables))
        return int32_t(std::strlen(out));
    ComposeChosen(grid, name, out, length, options, sources);
    // The kind word is a last resort: a ferry with a name shows its name, an unnamed one the
    // translated "Ferry".
    if (out[0] == 0) KindName(base, out, length, language);
    return int32_t(std::strlen(out));
}

int32_t Link_GetStreetName(const GridRef& grid, int32_t link, char* out, int32_t length,
                           const StreetNameOptions& options, const StreetNameSources& sources) {
    return Link_ComposeStreetName(grid, link, ChosenName(grid, link, sources), out, length, options, sources);
}

// The by-grid-id forms open the grid for the one call and take the language as the only source.
template <typename Char, typename Compose>
static int32_t ComposeOnGridId(uint32_t gridId, int32_t link, Char* out, int32_t length,
                               const StreetNameOptions& options, Language* language, Compose compose) {
    // The grid reference is local, so compose has to finish with the grid's tables before
    // returning; only the text in out outlives the call.
    GridRef grid;
    grid.Open(gridId);
    StreetNameSources sources;
    sources.language = language;
    return compose(grid, link, out, length, options, sources);
}

int32_t Link_GetStreetName(uint32_t gridId, int32_t link, char* out, int32_t length, bool withPrefix,
                           bool withType, bool withSuffix, int32_t, int32_t exitTextFlags, bool abbreviate,
                           Language* language) {
    const StreetNameOptions options{withPrefix, withType, withSuffix, exitTextFlags, abbreviate};
    // Wrapped in a lambda because Link_GetStreetName is overloaded and its bare name could not
    // settle the template argument. The unnamed parameter of this form is ignored.
    return ComposeOnGridId(gridId, link, out, length, options, language,
                           [](const GridRef& g, int32_t l, char* o, int32_t n, const StreetNameOptions& opt,
                              const StreetNameSources& src) { return Link_GetStreetName(g, l, o, n, opt, src); });
}

int32_t Link_GetStreetNameW(const GridRef& grid, int32_t link, char16_t* out, int32_t length,
                            const StreetNameOptions& options, const StreetNameSources& sources) {
    if (out == nullptr || length <= 0) return 0;
    // The name is composed in narrow text first, so it is limited by kWideNameBytes as well as by
    // length.
    char narrow[kWideNameBytes] = {};
    Link_GetStreetName(grid, link, narrow, sizeof narrow, options, sources);
    NarrowToWide(narrow, -1, out, length);
    // Counted within length, so the scan stays inside out even if no terminator is found.
    int32_t n = 0;
    while (n < length && out[n] != 0)
        ++n;
    return n;
}

int32_t Link_GetStreetNameW(uint32_t gridId, int32_t link, char16_t* out, int32_t length, bool withPrefix,
                            bool withType, bool withSuffix, int32_t, int32_t exitTextFlags, bool abbreviate,
                            Language* language) {
    const StreetNameOptions options{withPrefix, withType, withSuffix, exitTextFlags, abbreviate};
    return ComposeOnGridId(gridId, link, out, length, options, language,
                           [](const GridRef& g, int32_t l, char16_t* o, int32_t n, const StreetNameOptions& opt,
                              const StreetNameSources& src) { return Link_GetStreetNameW(g, l, o, n, opt, src); });
}

int32_t Link_GetPlainStreetName(const GridRef& grid, int32_t link, char* out, int32_t length,
                                const StreetNameOptions& options, const StreetNameSources& sources) {
    // Skips both the exit text and the kind word, so an unnamed ramp or ferry gives an empty text
    // and 0.
    if (out == nullptr || length <= 0) return 0;
    return ComposeChosen(grid, ChosenName(grid, link, sources), out, length, options, sources);
}

void Link_GetBaseName(const GridRef& grid, int32_t link, char* out, const StreetNameSources& sources) {
    // There is no length parameter: out must hold kBaseNameBytes bytes.
    if (out == nullptr) return;
    out[0] = 0;
    const NameInfoRecord name = ChosenName(grid, link, sources);
    StreetName_GetText(name.NameReference(), StreetNamesView(grid), out, kBaseNameBytes, false, sources);
}

// ---- street types by word ----

int32_t StreetType_FindByWord(const char* text, LinkListCache* lists) {
    // Row 0 doubles as the answer for no match, so a caller cannot tell the first type from an
    // unknown word.
    if (text == nullptr || lists == nullptr) return 0;
    char16_t wide[kBaseTextBytes];
    NarrowToWide(text, -1, wide, kBaseTextBytes);
    CWideString trimmed;
    trimmed.Assign(wide);
    trimmed = trimmed.TrimmedCopy();
    if (trimmed.IsEmpty()) return 0;
    // A UTF-16 unit takes at most three bytes in UTF-8, so the trimmed word always fits.
    char word[kBaseTextBytes * 3] = {};
    WideToNarrow(trimmed.GetBuffer(), -1, word, sizeof word);
    const CTextConverter* converter = GetTextConverter();
    const uint32_t count = lists->TypeCount();
    for (uint32_t row = 0; row < count; ++row) {
        AffixRecord type;
        // A row that cannot be read ends the search instead of being skipped.
        if (!lists->GetTypeRecord(row, &type)) return 0;
        const auto same = [&](const char* form) {
            return converter ? converter->CompareUtf8(form, word, CTextConverter::kIgnoreCase,
                                                      CTextConverter::kAllChars) == 0
                             : CompareUtf8NoCase(form, word, -1) == 0;
        };
        // Either form may match, and the lowest matching row wins when several types share a word.
        if (same(type.fullForm) || same(type.shortForm)) return int32_t(row);
    }
    return 0;
}

int32_t StreetType_FindByWord(const char* text) {
    return StreetType_FindByWord(text, GetLinkListCache());
}
