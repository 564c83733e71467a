/*
 * One constant table drives all override records: CreateOverrideRecord chooses the record class by
 * a row's form, and the record then takes its allowed actions and follow-up from the same row.
 * Lookups return pointers into this table, which lasts as long as the program, so a record can
 * hold a reference to its row.
 */
#include "grid/ovrdfile/OverrideKinds.h"

#include "grid/GridSchema.h"
#include "grid/ovrdfile/OverrideFollowUp.h"
#include "grid/ovrdfile/OverrideRecord.h"

namespace {

using Id = GridTableId;
using Form = OverrideForm;

// The bits combine to 7 for all three actions and 6 for add and delete only.
constexpr uint8_t kMAD = kAllowModify | kAllowAdd | kAllowDelete;
constexpr uint8_t kM = kAllowModify;
constexpr uint8_t kAD = kAllowAdd | kAllowDelete;

// The rows stand in the table-id order that OverrideKinds promises. Of the link forms only Link
// Base allows adding and deleting; the others hold one record per link, so their record count must
// change with Link Base and not on its own. Text rows have length 0 because an entry's size
// depends on its text, and they allow no modify.
constexpr OverrideKind kKinds[] = {
    {Id::kNodeCoords, Form::kIndexed, 12, kMAD, FollowNodeCoords},
    {Id::kLinkBase, Form::kLink, 6, kMAD, FollowLinkBase},
    {Id::kLinkShape, Form::kKeyed, 8, kMAD, nullptr},
    {Id::kShapePoints, Form::kIndexed, 4, kMAD, FollowShapePoints},
    {Id::kLinkRouting, Form::kKeyed, 6, kMAD, nullptr},
    {Id::kLinkTruck, Form::kKeyed, 12, kMAD, nullptr},
    {Id::kLinkSignPost, Form::kKeyed, 12, kMAD, nullptr},
    {Id::kLinkTollPoint, Form::kKeyed, 8, kMAD, nullptr},
    {Id::kLinkLaneAssist, Form::kKeyed, 6, kMAD, nullptr},
    {Id::kLinkSpecialRestr, Form::kKeyed, 6, kMAD, nullptr},
    {Id::kRestrictionTime, Form::kIndexed, 20, kMAD, FollowRestrictionTime},
    {Id::kTurnData, Form::kIndexed, 12, kMAD, nullptr},
    {Id::kLinkInfo, Form::kLink, 8, kM, nullptr},
    {Id::kNameInfo, Form::kIndexed, 12, kMAD, FollowNameInfo},
    {Id::kStreetNames, Form::kText, 0, kAD, FollowStreetNames},
    {Id::kPhonemeNames, Form::kText, 0, kAD, FollowPhonemeNames},
    {Id::kShortLinkAddress, Form::kKeyed, 10, kMAD, nullptr},
    {Id::kLongLinkAddress, Form::kKeyed, 20, kMAD, nullptr},
    {Id::kLinkRouteNum, Form::kKeyed, 8, kMAD, nullptr},
    {Id::kRouteNum, Form::kIndexed, 8, kMAD, FollowRouteNum},
    {Id::kPostalCode, Form::kIndexed, 10, kMAD, FollowPostalCode},
    {Id::kLinkJurisdiction, Form::kLink, 4, kM, nullptr},
    {Id::kLinkAngle, Form::kLink, 2, kM, nullptr},
    {Id::kLinkTiger, Form::kLink, 16, kM, nullptr},
    {Id::kMonument, Form::kIndexed, 16, kMAD, nullptr},
    {Id::kSpecRestr, Form::kIndexed, 8, kMAD, FollowSpecRestr},
    {Id::kLaneConnectivity, Form::kIndexed, 8, kMAD, FollowLaneConnectivity},
    {Id::kSignPostConnectivity, Form::kIndexed, 8, kMAD, nullptr},
    {Id::kSignPostDescription, Form::kText, 0, kAD, FollowSignPostDescription},
    {Id::kWeightPerAxle, Form::kIndexed, 4, kMAD, FollowWeightPerAxle},
    {Id::kLinkTravelTime, Form::kKeyed, 20, kMAD, nullptr},
    {Id::kViaducts, Form::kNeverApplied, 8, kAD, nullptr},
};
constexpr uint32_t kKindCount = sizeof kKinds / sizeof kKinds[0];
// Stops the build when a row is added or dropped without this number; it does not notice two rows
// with the same id.
static_assert(kKindCount == 32, "32 table ids can be overridden");

} // namespace

// The id is compared at its full 32 bits, so a value above 255 finds no row instead of matching by
// its low byte.
const OverrideKind* FindOverrideKind(uint32_t tableId) {
    for (const OverrideKind& kind : kKinds)
        if (kind.tableId == tableId) return &kind;
    return nullptr;
}

const OverrideKind* OverrideKinds(uint32_t* count) {
    *count = kKindCount;
    return kKinds;
}
