/*
 * Turns one typed wide word into 8-bit text, then looks up a copy without its closing full stop in
 * the prefix, type and suffix lists, directly or through an alias, leaving -1 where nothing
 * matches.
 */
#include "geocode/address/StreetWord.h"

#include <cstring>

#include "dqorutil/EncodingConversion.h"
#include "geocode/GeoModule.h"
#include "geocode/address/SynonymTables.h"

namespace {

constexpr int32_t kWordBytes = 256;

} // namespace

void StreetWord::Classify(const char16_t* word, char16_t followedBy, uint8_t attached, const SynonymTables* tables) {
    // One UTF-16 unit takes at most three bytes in UTF-8, hence the factor.
    char utf8[kWordBytes * 3] = {};
    WideToNarrow(word, -1, utf8, sizeof utf8);
    char narrow[kWordBytes] = {};
    Utf8ToNarrow(narrow, sizeof narrow, utf8, -1);
    text.Assign(narrow);
    delimiter = followedBy == u' ' || followedBy == u',' || followedBy == u'.' ? followedBy : 0;
    if (tables == nullptr) tables = Geo_GetSynonymTables();
    // Reset before the null check, so that a word classified without tables holds no index from an
    // earlier call.
    prefixIndex = prefixTypeIndex = suffixTypeIndex = suffixIndex = -1;
    if (tables == nullptr) return;
    // "Av.", "Bd.": an abbreviation's full stop is no part of the word the lists and aliases spell.
    char key[kWordBytes] = {};
    std::strncpy(key, text.GetBuffer(), sizeof key - 1);
    const size_t length = std::strlen(key);
    // A lone "." is kept, as cutting it would leave an empty key.
    if (length > 1 && key[length - 1] == '.') key[length - 1] = 0;
    prefixIndex = SynonymTables::FindWithSynonym(key, tables->PrefixNames, tables->AffixSynonyms, 1, attached);
    prefixTypeIndex = SynonymTables::FindWithSynonym(key, tables->TypeNames, tables->TypeSynonyms, 1, attached);
    suffixTypeIndex = SynonymTables::FindWithSynonym(key, tables->TypeNames, tables->TypeSynonyms, 0, attached);
    suffixIndex = SynonymTables::FindWithSynonym(key, tables->SuffixNames, tables->AffixSynonyms, 0, attached);
}
