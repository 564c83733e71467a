// The sign post of a ramp or roundabout link copied into its maneuver: exit number, the number texts and
// the first two destination texts, and for ramps the composed exit text as the maneuver's name.
#include "grid/LinkBaseRecord.h"
#include "grid/LinkSignPostRecord.h"
#include "grid/SignPostDescriptionRecord.h"
#include "link/ExitText.h"
#include "link/JunctionLanes.h"
#include "link/StreetNames.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "trip/TripGrid.h"
#include "trip/directions/DirectionsText.h"
#include "trip/directions/ManeuverList.h"

namespace {

using directionstext::CopyText;

// Both direction bits: open both ways.
constexpr uint32_t kBothDirections = 3;
// The region whose exits may be numbered 0.
constexpr int32_t kZeroExitRegion = 4;
constexpr int32_t kNumberChars = 15;
constexpr int32_t kExitNameChars = Maneuver::kNameUnits - 1;

} // namespace

void Maneuver::ReadSignPost(const ManeuverList& list, uint32_t gridId, uint16_t link, uint8_t form) {
    GridRef grid;
    if (Trip_OpenGrid(gridId, grid) != kGridDone) return;
    const LinkBaseRecord base = LinkBaseView(grid).Get(link);
    if (base.Directions() == kBothDirections) return;

    const LinkSignPostRecord row = LinkSignPostView(grid).Get(link);
    const region::RegionTables* tables = GetRegionTables();
    const int32_t limit = tables && tables->currentRegion.load() == kZeroExitRegion ? -1 : 0;
    bool found = false;
    if (row.exitNumber > limit) {
        signPost.exitNumber = row.exitNumber;
        found = true;
    }
    if (row.signPostFlag != 0 || row.entryCount != 0) {
        const SignPostDescriptionView table(grid);
        const uint32_t offset = uint32_t(row.descriptionOffset);
        // A description that does not announce the row's count belongs to no sign of this link.
        if (table.Get(int32_t(offset)).value == row.entryCount) {
            found = true;
            JunctionLanes lanes;
            SignPost_DecodeEntries(table, offset + 1, row.entryCount, lanes);
            CopyText(exitNumberText, kNumberChars + 1, lanes.exitPrefix);
            CopyText(exitOtherText, kNumberChars + 1, lanes.exitSuffix);
            for (uint32_t i = 0; i < lanes.signTexts.Count(); ++i) {
                const JunctionSignText* entry = lanes.signTexts.GetAt(i);
                if (entry == nullptr || entry->type != SignPostEntry::kFirstText) continue;
                if (signText1[0] == 0)
                    CopyText(signText1, kSignTextUnits, entry->text.GetBuffer());
                else if (signText2[0] == 0)
                    CopyText(signText2, kSignText2Units, entry->text.GetBuffer());
            }
            lanes.FreeLists();
        }
    }
    if (!found || IsRoundaboutForm(form)) return;
    char16_t text[kNameUnits] = {};
    if (FormatExitText(signPost, exitNumberText, exitOtherText, signText1, signText2, text, kExitNameChars + 1,
                       kExitTextUsualFlags, list.LanguageObject(), nullptr, tables))
        CopyText(name, kNameUnits, text);
}
