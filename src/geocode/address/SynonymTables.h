// The street-word vocabulary of the installed map: the sorted lists of prefix words, suffix words and
// street types of the map's word lists ("street.pfx", "street.sfx", "street.typ", read through the
// Link module's list cache), and two alias files of LRInfoDir, "synonym.afx" (aliases of prefixes and
// suffixes) and "synonym.typ" (aliases of street types): lines whose first 24 columns hold the word
// as the lists spell it and whose rest holds a form a user may type ("AVENUE" ... "AVE").
//
// Built once (the Geo module's Geo_GetSynonymTables) and only read afterwards, from any thread. Names
// are upper-case 8-bit text; the lists are sorted by plain byte order of their names (then isPrefix,
// then attached) and searched by the same order, so sorting and searching agree for every byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dqorutil/CNarrowString.h"
#include "dqorutil/OwnedPtrArray.h"

class LinkListCache;

struct AffixName {
    CNarrowString name; // upper case, trailing blanks removed
    uint8_t attached = 0;
    uint8_t isPrefix = 0;
    uint16_t recordIndex = 0; // the record's number in its data file
};

struct SynonymPair {
    CNarrowString alias;     // upper case: the form typed
    CNarrowString canonical; // upper case: the form of the name lists
};

// The order of the name lists.
int CompareAffixNames(const AffixName& a, const AffixName& b);
// The order of the alias lists: by alias, an empty one first.
int CompareSynonymAliases(const SynonymPair& a, const SynonymPair& b);

class AffixNameList : public OwnedPtrArray<AffixName> {
public:
    static constexpr uint32_t kGrowBy = 50;
    static constexpr uint32_t kMaxEntries = 32767;
    static constexpr int32_t kNotFound = -1;
    static constexpr int32_t kTextChars = 23;

    AffixNameList() : OwnedPtrArray<AffixName>(kGrowBy) {}

    // The index of the entry whose name equals the upper-case key and whose isPrefix and attached
    // flags are the ones asked for; kNotFound when none (or the list holds 32768 entries or more).
    static int16_t Find(const char* key, const AffixNameList& list, uint8_t isPrefix, uint8_t attached);
    // Entry index as wide text (at most 23 characters, terminated; buffer of 24) and its attached flag:
    // the characters copied, 0 for an index out of range or no buffer.
    static int32_t GetText(int32_t index, const AffixNameList& list, char16_t* buffer, uint8_t* attachedOut);
    void Sort();
};

class SynonymPairList : public OwnedPtrArray<SynonymPair> {
public:
    explicit SynonymPairList(uint32_t growBy) : OwnedPtrArray<SynonymPair>(growBy) {}
    // The pair whose alias equals the upper-case key, or null.
    const SynonymPair* FindAlias(const char* key) const;
    // Reads the lines of an alias file's bytes: each line of 24 characters or more (cut to 79 bytes)
    // gives a pair of the word of its first 24 columns and the rest of the line; then sorts by alias.
    void LoadImage(const uint8_t* bytes, size_t size);
    void Sort();
};

class SynonymTables {
public:
    static constexpr const char* kAffixFile = "synonym.afx";
    static constexpr const char* kTypeFile = "synonym.typ";
    static constexpr uint32_t kAffixGrowBy = 40;
    static constexpr uint32_t kTypeGrowBy = 160;
    static constexpr uint32_t kWordBytes = 24;
    static constexpr uint32_t kAliasLineBytes = 80;

    // Fills the lists from the record lists (null: the Link module's) and the alias files of LRInfoDir.
    explicit SynonymTables(LinkListCache* lists = nullptr);
    SynonymTables(const SynonymTables&) = delete;
    SynonymTables& operator=(const SynonymTables&) = delete;

    // Upper-cases the key and finds it in the list; failing that, finds it as an alias and looks for its
    // canonical word.
    static int16_t FindWithSynonym(const char* key, const AffixNameList& list, const SynonymPairList& synonyms,
                                   uint8_t isPrefix, uint8_t attached);
    // The length in characters of the longest prefix word the wide text starts with (a separate word
    // followed by a blank or the end, or an attached one followed by more letters), -1 when none.
    static int32_t MatchLeadingPrefix(const char16_t* text, const SynonymTables& tables, uint8_t* attachedOut);
    // The same for a street type that stands before the name; the first word must be one.
    static int32_t MatchLeadingType(const char16_t* text, const AffixNameList& typeNames, uint8_t* attachedOut);

    AffixNameList PrefixNames;
    AffixNameList SuffixNames;
    AffixNameList TypeNames;
    SynonymPairList AffixSynonyms{kAffixGrowBy};
    SynonymPairList TypeSynonyms{kTypeGrowBy};
    uint8_t loaded = 0; // both alias files were read

private:
    static int LoadAliasFile(const char* name, SynonymPairList* out);
    static int LoadAliasFileFrom(const char* folderKey, const char* name, SynonymPairList* out);
};

// Upper case of 8-bit text in place: ASCII and the Latin-1 letters of the ANSI code page.
void UpperAnsiText(char* text);
