// Exit and signpost texts: the signpost entries of a link decoded into a JunctionLanes record, and the
// exit text that names a ramp ("Exit 12A (Main Street)"), built from the link's exit number, its
// former number and the first sign texts, in the word order of the user's language.
//
// The entries come from map data: every read of the SignPost Description table is bounded by the
// table (bytes past it read as 0), every text is cut to its field and every output stays terminated.
// The forms that take a GridRef, region tables or a language object read those; the others use the
// grid data manager and the Region and Language modules. No state; any thread.
#pragma once

#include <cstdint>

#include "grid/GridRef.h"
#include "grid/LinkSignPostRecord.h"
#include "grid/SignPostDescriptionRecord.h"
#include "link/JunctionLanes.h"

class Language;
namespace region {
class RegionTables;
}

// Exit-text flags.
namespace ExitTextFlags {
constexpr int32_t kFirstSignText = 0x1;
constexpr int32_t kSecondSignText = 0x2;
constexpr int32_t kFormerNumber = 0x4;
constexpr int32_t kSignTextForm = 0x8;
} // namespace ExitTextFlags

namespace ExitTextLimits {
constexpr int32_t kTextUnits = 63;      // an exit text and its terminator
constexpr int32_t kNumberUnits = 32;    // the exit number part and its terminator
constexpr int32_t kWholeUnits = 128;    // the text while it is built
constexpr int32_t kAffixChars = 15;     // exit-number prefix and suffix
constexpr int32_t kSignTextBytes = 254; // value bytes read of one sign text
constexpr int32_t kSignTextUnits = 255;
} // namespace ExitTextLimits

// Signpost entry types.
namespace SignPostEntry {
constexpr uint8_t kFirstText = 1;
constexpr uint8_t kLastText = 3;
constexpr uint8_t kExitPrefix = 4;
constexpr uint8_t kExitSuffix = 5;
constexpr uint8_t kValue = 6;
} // namespace SignPostEntry

// Decodes count entries from offset into lanes (its lists are appended to); 0.
int SignPost_DecodeEntries(const SignPostDescriptionView& table, uint32_t offset, uint32_t count,
                           JunctionLanes& lanes);

// 1 with the exit text in out (at most min(length, 63) units with the terminator), else 0.
int FormatExitText(const LinkSignPostRecord& signPost, const char16_t* prefix, const char16_t* suffix,
                   const char16_t* firstSign, const char16_t* secondSign, char16_t* out, int32_t length,
                   int32_t flags, Language* language, char16_t* numberOut,
                   const region::RegionTables* tables);
int Link_GetExitText(const GridRef& grid, int32_t link, char16_t* out, int32_t length, int32_t flags,
                     Language* language, const region::RegionTables* tables);
int Link_GetExitText(uint32_t gridId, int32_t link, char16_t* out, int32_t length, int32_t flags,
                     Language* language);
// The same as UTF-8 into out (length bytes).
int Link_GetExitTextNarrow(const GridRef& grid, int32_t link, char* out, int32_t length, int32_t flags,
                           Language* language, const region::RegionTables* tables);
int Link_GetExitTextNarrow(uint32_t gridId, int32_t link, char* out, int32_t length, int32_t flags,
                           Language* language);
