/*
 * Builds sorted in-memory lists of street words and of their aliases, and answers lookups against
 * them. The constructor copies the link cache's records into three name lists, then parses two
 * alias files into pair lists. An exact lookup upper-cases the key, halves the name list, and on a
 * miss goes through an alias to the canonical word and searches again. The leading-word matchers
 * instead walk a list from end to end, because they want the longest entry a text starts with. The
 * halving searches depend on the lists having been sorted with the same byte comparison.
 */
#include "geocode/address/SynonymTables.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "config/ConfigStore.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CaseMapping.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/FileFunctions.h"
#include "dqorutil/TextHelpers.h"
#include "link/LinkListCache.h"
#include "link/LinkModule.h"

namespace {

constexpr size_t kInfoPathBytes = 259;
constexpr uint32_t kShortestAliasLine = 24;

// Null counts as an empty string, and strcmp compares bytes as unsigned, so accented letters (0xC0
// and up) sort behind ASCII. Sorting and searching both go through here; a different order in one
// of them would make the halving miss entries.
int CompareBytes(const char* a, const char* b) {
    const int c = std::strcmp(a ? a : "", b ? b : "");
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// A record list of the list cache: 1 with record n, 0 past its end.
using RecordReader = int (*)(LinkListCache&, uint32_t, AffixRecord*);

// The number in which picks the rules: 0 makes each entry a prefix, 1 makes none a prefix and
// skips the code page conversion, 2 takes isPrefix from the record's own flag. A null cache leaves
// the list empty.
void FillList(LinkListCache* lists, RecordReader read, int which, AffixNameList& out) {
    if (lists == nullptr) return;
    AffixRecord record;
    // The bound keeps i within the 16 bits of recordIndex; i itself is wider, so the loop ends
    // instead of wrapping to 0.
    for (uint32_t i = 0; i <= UINT16_MAX && read(*lists, i, &record); ++i) {
        char word[AffixRecord::kFullBytes + 1] = {};
        std::memcpy(word, record.fullForm, AffixRecord::kFullBytes);
        TrimTrailingSpaces(word);
        char text[AffixRecord::kFullBytes + 1] = {};
        // Prefixes and types are compared as 8-bit text; the suffix list keeps its words as stored.
        if (which == 1)
            std::memcpy(text, word, sizeof text);
        else
            Utf8ToNarrow(text, sizeof text, word, -1);
        UpperAnsiText(text);
        AffixName* entry = HeapNew<AffixName>();
        if (entry == nullptr) continue;
        entry->name.Assign(text);
        entry->attached = (record.flags & AffixRecord::kAttached) ? 1 : 0;
        entry->isPrefix = which == 0 ? 1 : which == 1 ? 0 : ((record.flags & AffixRecord::kBeforeName) ? 1 : 0);
        entry->recordIndex = uint16_t(i);
        // The list owns an entry only once it has been appended, so a failed append has to free it
        // here.
        if (out.Append(entry) == CPtrArray::kFailed) HeapDelete(entry);
    }
    // Positions change here, so a list index is not a record number; recordIndex keeps that link.
    out.Sort();
}

std::u16string Wide(const CNarrowString& text) {
    char16_t wide[AffixRecord::kFullBytes + 1] = {};
    NarrowToWide(text.GetBuffer(), int32_t(text.GetLength()), wide, AffixRecord::kFullBytes + 1);
    return wide;
}

// The first n characters of the text equal the name, case and accents aside.
bool LeadsWith(const char16_t* text, size_t textLength, const std::u16string& name) {
    // An empty name would otherwise count as leading any text.
    if (name.empty() || name.size() > textLength) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (FoldCharForSearch(ToUpperChar(text[i])) != FoldCharForSearch(ToUpperChar(name[i]))) return false;
    return true;
}

size_t Length(const char16_t* text) {
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

// Whether a word of length n at the start of the text stands as the list's rule wants: a separate
// word ends at a blank or the text's end, an attached one runs on into more letters.
bool StandsAlone(const char16_t* text, size_t textLength, size_t n, uint8_t attached) {
    // For a name of one character, "N MAIN" passes as a separate word because text[1] is a blank,
    // while "NMAIN" passes only as an attached one. Only a blank separates: "N." followed by more
    // text fails the separate test.
    const bool atEnd = n == textLength;
    const bool blankAfter = !atEnd && text[n] == u' ';
    return attached ? (!atEnd && !blankAfter) : (atEnd || blankAfter);
}

} // namespace

void UpperAnsiText(char* text) {
    if (text == nullptr) return;
    for (; *text; ++text) {
        // char may be signed; without the cast, bytes from 0x80 up would compare as negative
        // numbers.
        const uint8_t b = uint8_t(*text);
        // Latin-1 small letters lie 0x20 above their capitals, so 0xE9 becomes 0xC9. 0xF7 is the
        // division sign and has no case; 0xDF and 0xFF stay as they are because their capitals lie
        // outside Latin-1. One byte stays one byte, so the text never grows.
        if (b >= 'a' && b <= 'z') *text = char(b - 'a' + 'A');
        else if (b >= 0xE0 && b <= 0xFE && b != 0xF7) *text = char(b - 0x20);
    }
}

int CompareAffixNames(const AffixName& a, const AffixName& b) {
    if (const int c = CompareBytes(a.name.GetBuffer(), b.name.GetBuffer())) return c;
    if (a.isPrefix != b.isPrefix) return a.isPrefix < b.isPrefix ? -1 : 1;
    if (a.attached != b.attached) return a.attached < b.attached ? -1 : 1;
    return 0;
}

int CompareSynonymAliases(const SynonymPair& a, const SynonymPair& b) {
    return CompareBytes(a.alias.GetBuffer(), b.alias.GetBuffer());
}

// Moves the owned pointers, not the entries. Equal entries keep the order in which they were
// appended.
void AffixNameList::Sort() {
    auto** data = reinterpret_cast<AffixName**>(Items().Data());
    std::stable_sort(data, data + Count(),
                     [](const AffixName* a, const AffixName* b) { return CompareAffixNames(*a, *b) < 0; });
}

// Halving finds some entry with the name, then the run of equal names is scanned for the flags.
// With names A, B, B, B, C the first probe hits index 2, the walk back stops at 1, and the scan
// goes 1, 2, 3 until both flags fit. The list must be sorted.
int16_t AffixNameList::Find(const char* key, const AffixNameList& list, uint8_t isPrefix, uint8_t attached) {
    const uint32_t count = list.Count();
    // The result is 16-bit and negative means not found, so the highest index has to stay below
    // 32767.
    if (count == 0 || count > kMaxEntries) return kNotFound;
    uint32_t lo = 0;
    uint32_t hi = count;
    int64_t found = -1;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        const int c = CompareBytes(key, list.GetAt(mid)->name.GetBuffer());
        if (c == 0) {
            found = mid;
            break;
        }
        if (c > 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (found < 0) return kNotFound;
    // The probe may land anywhere in the run; starting there would miss entries in front of it.
    uint32_t i = uint32_t(found);
    while (i > 0 && CompareBytes(key, list.GetAt(i - 1)->name.GetBuffer()) == 0)
        --i;
    for (; i < count && CompareBytes(key, list.GetAt(i)->name.GetBuffer()) == 0; ++i)
        if (list.GetAt(i)->isPrefix == isPrefix && list.GetAt(i)->attached == attached) return int16_t(i);
    return kNotFound;
}

// Takes the index that Find returns, so its -1 can be passed straight in and gives 0. On that path
// neither the buffer nor attachedOut is written.
int32_t AffixNameList::GetText(int32_t index, const AffixNameList& list, char16_t* buffer, uint8_t* attachedOut) {
    if (buffer == nullptr || index < 0 || uint32_t(index) >= list.Count()) return 0;
    const AffixName* entry = list.GetAt(uint32_t(index));
    NarrowToWide(entry->name.GetBuffer(), int32_t(entry->name.GetLength()), buffer, kTextChars + 1);
    if (attachedOut) *attachedOut = entry->attached;
    return int32_t(Length(buffer));
}

void SynonymPairList::Sort() {
    auto** data = reinterpret_cast<SynonymPair**>(Items().Data());
    std::stable_sort(data, data + Count(),
                     [](const SynonymPair* a, const SynonymPair* b) { return CompareSynonymAliases(*a, *b) < 0; });
}

// Needs the list sorted by alias. When an alias occurs more than once, the pair returned is the
// one the halving meets first, which need not be the earliest in the file.
const SynonymPair* SynonymPairList::FindAlias(const char* key) const {
    uint32_t lo = 0;
    uint32_t hi = Count();
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        const int c = CompareBytes(key, GetAt(mid)->alias.GetBuffer());
        if (c == 0) return GetAt(mid);
        if (c > 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

// Appends to whatever the list already holds. For example "AVENUE" padded to 24 columns and
// followed by "AVE" and a carriage return has length 28: the word is AVENUE, and bytes 24 to 27
// trim to the alias AVE. A last line without a newline is read too.
void SynonymPairList::LoadImage(const uint8_t* bytes, size_t size) {
    size_t at = 0;
    while (bytes != nullptr && at < size) {
        size_t end = at;
        while (end < size && bytes[end] != '\n')
            ++end;
        // The line as a reader of 80-byte lines gives it: cut to 79 bytes, its end mark removed.
        char line[SynonymTables::kAliasLineBytes] = {};
        const size_t n = std::min<size_t>(end - at, sizeof line - 1);
        std::memcpy(line, bytes + at, n);
        at = end + 1;
        // A zero byte inside the line ends it early.
        const size_t length = strnlen(line, n);
        // Also keeps the subtraction of kWordBytes below from going negative.
        if (length < kShortestAliasLine) continue;
        char word[SynonymTables::kWordBytes + 1] = {};
        size_t w = 0;
        // The canonical word ends at its first blank, so it is a single word; the alias may hold
        // blanks inside, since only its ends are trimmed.
        while (w < SynonymTables::kWordBytes && line[w] != ' ' && line[w] != 0)
            ++w;
        std::memcpy(word, line, w);
        CNarrowString alias;
        alias.Assign(line + SynonymTables::kWordBytes, int32_t(length - SynonymTables::kWordBytes));
        std::string trimmed(alias.GetBuffer(), alias.GetLength());
        const size_t a = trimmed.find_first_not_of(" \t\r\n");
        const size_t b = trimmed.find_last_not_of(" \t\r\n");
        trimmed = a == std::string::npos ? std::string() : trimmed.substr(a, b - a + 1);
        SynonymPair* pair = HeapNew<SynonymPair>();
        if (pair == nullptr) continue;
        UpperAnsiText(word);
        pair->canonical.Assign(word);
        std::vector<char> upper(trimmed.begin(), trimmed.end());
        upper.push_back(0);
        UpperAnsiText(upper.data());
        pair->alias.Assign(upper.data());
        if (Append(pair) == CPtrArray::kFailed) HeapDelete(pair);
    }
    // FindAlias depends on this, and sorting after the append covers earlier pairs as well.
    if (Count() > 1) Sort();
}

// If the Link module has no cache either, the name lists stay empty but the alias files are still
// read.
SynonymTables::SynonymTables(LinkListCache* lists) {
    if (lists == nullptr) lists = GetLinkListCache();
    FillList(lists, [](LinkListCache& l, uint32_t n, AffixRecord* r) { return l.GetPrefixRecord(n, r); }, 0,
             PrefixNames);
    FillList(lists, [](LinkListCache& l, uint32_t n, AffixRecord* r) { return l.GetSuffixRecord(n, r); }, 1,
             SuffixNames);
    FillList(lists, [](LinkListCache& l, uint32_t n, AffixRecord* r) { return l.GetTypeRecord(n, r); }, 2,
             TypeNames);
    const int affixes = LoadAliasFile(kAffixFile, &AffixSynonyms);
    const int types = LoadAliasFile(kTypeFile, &TypeSynonyms);
    // Both loads have already run, so one missing file does not stop the other; the lists may hold
    // data even when this is 0.
    loaded = affixes && types ? 1 : 0;
}

int SynonymTables::LoadAliasFile(const char* name, SynonymPairList* out) {
    // The installed info folder's list first; an imported data set carries its own beside its grids.
    const int installed = LoadAliasFileFrom("LRInfoDir", name, out);
    // A file that was read but gave no pairs still falls through to the grid folder.
    if (installed && out->Count() > 0) return installed;
    char grids[kInfoPathBytes + 1] = {};
    ConfigStore* store = GetConfigStore();
    // Checked here because LoadAliasFileFrom would otherwise fall back to the bare file name for
    // an unset folder.
    if (store == nullptr || !store->GetDirectory("LRGridDir", grids, sizeof grids - 1, true))
        return installed;
    return LoadAliasFileFrom("LRGridDir", name, out) || installed;
}

// Returns 1 once the file's bytes were read, even if no line gave a pair. Without a configured
// folder the bare name is tried.
int SynonymTables::LoadAliasFileFrom(const char* folderKey, const char* name, SynonymPairList* out) {
    char path[kInfoPathBytes + 1] = {};
    ConfigStore* store = GetConfigStore();
    if (store == nullptr || !store->GetDirectory(folderKey, path, sizeof path - 1, true)) path[0] = 0;
    // No separator is added here. The bound leaves room for the terminator, so an overlong path is
    // cut, not overrun.
    std::strncat(path, name, kInfoPathBytes - std::strlen(path));
    CFileSystem* files = File_GetFileSystem();
    if (files == nullptr) return 0;
    uint8_t* bytes = nullptr;
    size_t size = 0;
    if (files->ReadWholeFileNarrow(path, &bytes, &size) != CFileSystem::kFileRead) return 0;
    out->LoadImage(bytes, size);
    // The parsed pairs hold their own strings, so the buffer can go.
    ProgramFree(bytes);
    return 1;
}

// Try "ave": it becomes AVE, is not in the list, is found as an alias of AVENUE, and AVENUE is
// then searched with the same flags. A direct hit wins over an alias, and only one alias step is
// taken: the canonical word is not looked up as an alias again.
int16_t SynonymTables::FindWithSynonym(const char* key, const AffixNameList& list, const SynonymPairList& synonyms,
                                       uint8_t isPrefix, uint8_t attached) {
    if (key == nullptr) return AffixNameList::kNotFound;
    std::vector<char> upper(key, key + std::strlen(key) + 1);
    UpperAnsiText(upper.data());
    const int16_t direct = AffixNameList::Find(upper.data(), list, isPrefix, attached);
    if (direct >= 0) return direct;
    const SynonymPair* pair = synonyms.FindAlias(upper.data());
    if (pair == nullptr) return AffixNameList::kNotFound;
    std::vector<char> canonical(pair->canonical.GetBuffer(), pair->canonical.GetBuffer() + pair->canonical.GetLength() + 1);
    UpperAnsiText(canonical.data());
    return AffixNameList::Find(canonical.data(), list, isPrefix, attached);
}

// Compares with the listed names only, without aliases. The caller gets a length to skip, not a
// list index.
int32_t SynonymTables::MatchLeadingPrefix(const char16_t* text, const SynonymTables& tables, uint8_t* attachedOut) {
    if (attachedOut) *attachedOut = 0;
    if (text == nullptr || tables.PrefixNames.Count() == 0) return -1;
    const size_t n = Length(text);
    int32_t best = -1;
    for (uint32_t i = 0; i < tables.PrefixNames.Count(); ++i) {
        const AffixName* entry = tables.PrefixNames.GetAt(i);
        const std::u16string name = Wide(entry->name);
        if (!LeadsWith(text, n, name) || !StandsAlone(text, n, name.size(), entry->attached)) continue;
        // With OLD and OLD NORTH as separate words, "OLD NORTH MAIN" gives 3 for the first and
        // then 9. attachedOut is rewritten together with best, so both describe the same entry.
        if (int32_t(name.size()) > best) {
            best = int32_t(name.size());
            if (attachedOut) *attachedOut = entry->attached;
        }
    }
    return best;
}

// Works in two passes: one finds a before-name type equal to the whole first word, the next tries
// to lengthen it. For "RUE DE LA PAIX" with types RUE and RUE DE LA, the first pass gives 3 and
// the second 9.
int32_t SynonymTables::MatchLeadingType(const char16_t* text, const AffixNameList& typeNames, uint8_t* attachedOut) {
    if (attachedOut) *attachedOut = 0;
    if (text == nullptr || typeNames.Count() == 0) return -1;
    const size_t n = Length(text);
    size_t firstWord = 0;
    while (firstWord < n && text[firstWord] != u' ')
        ++firstWord;
    // The first word must be a type written before the name.
    int32_t best = -1;
    for (uint32_t i = 0; i < typeNames.Count() && best < 0; ++i) {
        const AffixName* entry = typeNames.GetAt(i);
        // Most types follow the name: theirs is never made.
        if (!entry->isPrefix) continue;
        const std::u16string name = Wide(entry->name);
        if (name.size() == firstWord && LeadsWith(text, n, name)) {
            best = int32_t(firstWord);
            if (attachedOut) *attachedOut = entry->attached;
        }
    }
    if (best < 0) return -1;
    // A longer type of several words the text starts with.
    for (uint32_t i = 0; i < typeNames.Count(); ++i) {
        const AffixName* entry = typeNames.GetAt(i);
        const std::u16string name = Wide(entry->name);
        // A longer type must leave text behind it, so one that fills the whole text is not taken;
        // a single-word type from the first pass may fill it. isPrefix is not tested in this pass.
        if (int32_t(name.size()) <= best || name.size() >= n || !LeadsWith(text, n, name)) continue;
        if (!StandsAlone(text, n, name.size(), entry->attached)) continue;
        best = int32_t(name.size());
        if (attachedOut) *attachedOut = entry->attached;
    }
    return best;
}
