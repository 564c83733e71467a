// Follow-up index shifts: after an override record inserted or removed records of a table, the tables
// of the same blob that point into it by record number, byte offset or link number are moved with it.
// Every shift works on the blob's records in place, record by record; numbers are unsigned and wrap
// within their field. The Link Base follow-up, the link cascade, keeps the per-link tables parallel to
// Link Base and renumbers the link references of the whole blob.
//
// Link references that name no link hold kNoLink (kNoLink12 in the 12-bit field of Turn Data) and are
// never renumbered. A deleted link's own references become kNoLink, so none is left naming the link
// that took its number; an added link moves every reference at or above its number up by one.
//
// Runs on the thread applying overrides to an unshared blob; no locks.
#pragma once

#include <cstdint>

class GridBlob;
class OverrideRecord;

constexpr uint16_t kNoLink = 0xFFFF;
constexpr uint16_t kNoLink12 = 0x0FFF;

// Follow-ups of the kinds, by changed table.
int FollowNodeCoords(GridBlob& blob, const OverrideRecord& record, uint32_t position);
int FollowLinkBase(GridBlob& blob, const OverrideRecord& record, uint32_t position);
int FollowShapePoints(GridBlob& blob, const OverrideRecord& record, uint32_t position);
int FollowRestrictionTime(GridBlob& blob, const OverrideRecord& record, uint32_t position);
int FollowNameInfo(GridBlob& blob, const OverrideRecord& record, uint32_t position);
int FollowStreetNames(GridBlob& blob, const OverrideRecord& record, uint32_t position);
int FollowPhonemeNames(GridBlob& blob, const OverrideRecord& record, uint32_t position);
int FollowRouteNum(GridBlob& blob, const OverrideRecord& record, uint32_t position);
int FollowPostalCode(GridBlob& blob, const OverrideRecord& record, uint32_t position);
int FollowSpecRestr(GridBlob& blob, const OverrideRecord& record, uint32_t position);
int FollowLaneConnectivity(GridBlob& blob, const OverrideRecord& record, uint32_t position);
int FollowSignPostDescription(GridBlob& blob, const OverrideRecord& record, uint32_t position);
int FollowWeightPerAxle(GridBlob& blob, const OverrideRecord& record, uint32_t position);

// The link cascade on its own: after link n was added to or removed from Link Base.
int CascadeLinkAdded(GridBlob& blob, uint32_t link);
int CascadeLinkDeleted(GridBlob& blob, uint32_t link);
