// The next instruction as guidance looks it up in the formatted maneuver list (ManeuverList.h): by the
// heading line indexes and line codes the directions' formatter stamped into the maneuvers.
#include "dqorutil/CTextConverter.h"
#include "link/ExitText.h"
#include "region/RegionModule.h"
#include "trip/directions/DirectionsReport.h"
#include "trip/directions/DirectionsText.h"
#include "trip/directions/ManeuverList.h"
#include "trip/directions/PhraseText.h"

namespace {

using phrasetext::IsRampLike;

// Counted in characters without the terminator, so buffers are declared one unit larger; the same
// holds for the road text.
constexpr int32_t kExitTextChars = 31;
constexpr int32_t kRoadChars = 63;
constexpr int32_t kJoinedUnits = 256;
// Link_GetExitText's forms: the plain one and the one numbered by the sign texts.
constexpr int32_t kPlainExitText = ExitTextFlags::kFirstSignText;
constexpr int32_t kNumberedExitText = ExitTextFlags::kSignTextForm;
constexpr int32_t kNoDescription = -1;

bool IsRoundabout(const Maneuver& m) {
    return Maneuver::IsRoundaboutForm(m.linkForm);
}

bool HasSign(const LinkSignPostRecord& s) {
    return s.descriptionOffset != kNoDescription && s.entryCount != 0;
}

int ExitTextOf(const Maneuver& m, char16_t* out, int32_t units, int32_t flags, Language* language) {
    return FormatExitText(m.signPost, m.exitNumberText, m.exitOtherText, m.signText1, m.signText2, out, units, flags,
                          language, nullptr, Directions_GetRegionTables());
}

} // namespace

// Walks forward from the maneuver after from and counts those that open a new heading line or are
// ramp-like. With line indexes 4, 4, 5, 5, 6, no ramps, from 0 and n 2, the counted ones are
// positions 2 and 4, so 4 is returned. The count is compared only after it has been raised, so an
// n of 0 or less finds nothing and gives -1, as does a bad from.
int32_t ManeuverList::FindNextInstruction(int32_t from, int32_t n) const {
    const Maneuver* f = Get(from);
    if (f == nullptr) return -1;
    int32_t heading = f->externalIndex;
    int32_t counted = 0;
    for (int32_t k = from + 1; k < int32_t(Count()); ++k) {
        const Maneuver* m = Get(k);
        if (m->externalIndex > heading || IsRampLike(*m)) {
            if (++counted == n) return k;
        }
        // Compared with the maneuver just before, not with the one at from, so the index moves
        // along even where nothing was counted.
        heading = m->externalIndex;
    }
    return -1;
}

// With skip set, passes over maneuvers whose phraseFlag is set. BuildHeadingPhrase sets that flag,
// so the heading phrases must be built before skipping has an effect.
int32_t ManeuverList::FindNextInstructionEx(int32_t from, int32_t n, bool skip) const {
    int32_t found = FindNextInstruction(from, n);
    while (skip && found >= 0 && Get(found)->phraseFlag != 0) {
        // Moving from by one may find the same flagged maneuver again until from reaches it; since
        // from grows on every round, the loop ends at an unflagged maneuver or at -1.
        ++from;
        found = FindNextInstruction(from, 1);
    }
    return found;
}

// Any output pointer may be null. When nothing is found the result is 0 and only index is written,
// with -1; the other outputs keep what the caller had in them.
int ManeuverList::GetNextInstructionInfo(int32_t from, int32_t* headingLine, int32_t* turnCode, int32_t* roundabout,
                                         int32_t* exitNumber, int32_t* index, int32_t n, bool skip) const {
    const int32_t e = FindNextInstructionEx(from, n, skip);
    const Maneuver* m = Get(e);
    if (m == nullptr) {
        if (index) *index = -1;
        return 0;
    }
    if (headingLine) *headingLine = m->externalIndex;
    if (turnCode) *turnCode = m->turnCode;
    if (roundabout) *roundabout = IsRoundabout(*m) ? 1 : 0;
    if (exitNumber) *exitNumber = m->roundaboutExit;
    if (index) *index = e;
    return 1;
}

// Both outputs are emptied first, so a bad index leaves empty texts and returns 0. The text is
// built in a local buffer of 32 units, so out gets at most 31 characters however large units is.
int ManeuverList::GetExitText(int32_t index, char16_t* out, int32_t units, CWideString* exitString) const {
    directionstext::CopyText(out, units, u"");
    if (exitString) exitString->Assign(u"");
    const Maneuver* m = Get(index);
    if (m == nullptr) return 0;
    Language* language = phrasetext::LanguageOf(*this);
    char16_t text[kExitTextChars + 1] = {};
    int result = ExitTextOf(*m, text, kExitTextChars + 1, kPlainExitText, language);
    if (m->roadClass == Maneuver::kRampClass && !IsRoundabout(*m) && HasSign(m->signPost)) {
        // A later ramp signed with this one's second destination as its only one: this exit leads to a
        // numbered route, and the numbered form names it.
        for (int32_t k = index + 1; k < int32_t(Count()); ++k) {
            const Maneuver* later = Get(k);
            // Only the unbroken run of ramps behind this one is searched; the first other road or
            // roundabout ends it.
            if (later->roadClass != Maneuver::kRampClass || IsRoundabout(*later)) break;
            if (later->signText1[0] != 0 && later->signText2[0] == 0 &&
                directionstext::FoldedCompare(later->signText1, m->signText2) == 0) {
                // Replaces the plain text and its result together, so the value returned belongs
                // to the text handed out.
                result = ExitTextOf(*m, text, kExitTextChars + 1, kNumberedExitText, language);
                break;
            }
        }
    }
    directionstext::CopyText(out, units, text);
    if (exitString) exitString->Assign(text);
    return result;
}

// Returns 0 with an empty out when no instruction follows. road is written only when a road text
// exists and the looked-at maneuver is no roundabout with an exit number, so callers should set it
// beforehand.
int ManeuverList::GetNextExitAndRoadText(int32_t from, char16_t* out, int32_t limit, bool showBrackets,
                                         CWideString* road) {
    directionstext::CopyText(out, limit, u"");
    const int32_t e = FindNextInstructionEx(from, 1, false);
    if (e < 0) return 0;
    char16_t joined[kJoinedUnits] = {};
    int32_t remaining = kJoinedUnits - 1;
    int32_t looked = e;
    int32_t i = e;
    if (IsRampLike(*Get(e))) {
        const int32_t last = int32_t(Count()) - 1;
        // Takes the first non-empty exit text of the ramp run. looked stops at the first
        // roundabout while i walks on to the road behind: for a ramp at 5, a ramp-like roundabout
        // at 6, a ramp at 7 and a road at 8, looked ends at 6 and i at 8.
        while (IsRampLike(*Get(i))) {
            if (!IsRoundabout(*Get(looked))) {
                char16_t exit[kExitTextChars + 1];
                GetExitText(i, exit, kExitTextChars + 1, nullptr);
                if (joined[0] == 0 && exit[0] != 0) AppendBounded(joined, exit, remaining);
                looked = i;
            }
            // Keeps i on the last maneuver when the list ends in ramps, so that Get(i) stays valid
            // for the loop test and the road text.
            if (i >= last) break;
            ++i;
        }
    }
    // The brackets are the caller's choice for this one text only.
    const uint8_t saved = bracketSuppression;
    bracketSuppression = showBrackets ? 0 : 1;
    char16_t roadText[kRoadChars + 1];
    GetRoadText(i, roadText, kRoadChars);
    // Must directly follow GetRoadText: a return in between would leave the caller's choice in
    // force for later texts of the list.
    bracketSuppression = saved;

    const Maneuver* m = Get(looked);
    // Read as signed, so a stored 0xFF is -1 and counts as no exit number.
    if (IsRoundabout(*m) && int8_t(m->roundaboutExit) >= 1) {
        if (joined[0] != 0) AppendBounded(joined, u" - ", remaining);
        AppendBounded(joined, roadText, remaining);
    } else if (roadText[0] != 0) {
        if (joined[0] != 0) AppendBounded(joined, u" - ", remaining);
        AppendBounded(joined, roadText, remaining);
        if (road) road->Assign(roadText);
    }
    directionstext::CopyText(out, limit, joined);
    return 1;
}
