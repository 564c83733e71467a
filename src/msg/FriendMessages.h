// The friend service's messages on the navigator's side: the requests it sends (built here, sent by the
// Live module over the server connections), the decoder of the friend list and the reader of an alias
// answer. Every field a server sends is outside input: rows and texts are read only while they lie
// wholly before the end of the message.
#pragma once

#include <cstdint>

#include "dqorutil/OwnedPtrArray.h"
#include "msg/ParsedMessageRegistry.h"

constexpr uint32_t MSG_ID_FriendListRequest = 0xF1000F01;
constexpr uint32_t MSG_ID_FriendListResponse = 0xF1000F02;
constexpr uint32_t MSG_ID_FriendOptionsChangeRequest = 0xF1000F03;
constexpr uint32_t MSG_ID_FriendOptionsChangeResponse = 0xF1000F04;
constexpr uint32_t MSG_ID_FriendStatesRequest = 0xF1000F05;
constexpr uint32_t MSG_ID_FriendPositionsResponse = 0xF1000F08;
constexpr uint32_t MSG_ID_FriendAliasChangeRequest = 0xF1000F0C;
constexpr uint32_t MSG_ID_FriendAliasChangeResponse = 0xF1000F0D;
constexpr uint32_t MSG_ID_AddNewFriend = 0xF1000F0F;
constexpr uint32_t MSG_ID_AmicorVisibilityRequest = 0xF1000F10;
constexpr uint32_t MSG_ID_AmicorVisibilityResponse = 0xF1000F11;
constexpr uint32_t MSG_ID_DeleteFriendRequest = 0xF1000F12;
constexpr uint32_t MSG_ID_DeleteFriendResponse = 0xF1000F13;

// Sizes, bytes.
constexpr uint32_t kFriendBareRequestBytes = 16;
constexpr uint32_t kFriendOptionsRequestBytes = 24;
constexpr uint32_t kFriendVisibilityRequestBytes = 20;
// Header, the friend id, the alias's count; then the alias's bytes.
constexpr uint32_t kFriendAliasRequestFixedBytes = 22;
// Seven 32-bit values and the two texts' counts: the least a row takes on the wire.
constexpr uint32_t kFriendRowMinBytes = 7 * 4 + 2 * 2;
// Relation flags.
constexpr int32_t kFriendBlocked = 1;
constexpr int32_t kFriendAlertOnline = 2;
// Presence flags.
constexpr int32_t kFriendOnline = 1;
constexpr int32_t kFriendWebUser = 2;
constexpr int32_t kFriendPending = 4;
// The alias buffer ParseFriendAliasChange fills: cleared over its size - 1, at most size - 2 characters.
constexpr uint32_t kFriendAliasBufferBytes = 320;

// The rows of a "Friend List Response"; the list owns them.
struct FriendListResult final : ParsedResult {
    OwnedPtrArray<FriendRow> rows{kRowListGrowBy};
};

// Empties the list; for a "Friend List Response" appends a copy of every whole row of the body. A
// trailing part too short for a row is not read. The count of rows appended.
uint32_t DecodeFriendList(OwnedPtrArray<FriendRow>& list, const uint8_t* message, uint32_t length);

// The messages, written into out (at least the size they name) with source and destination -1; the
// size written. The alias one answers 0 when out is too small or the alias does not fit a text field.
uint32_t BuildFriendBareRequest(uint8_t* out, uint32_t id);
uint32_t BuildFriendOptionsChangeRequest(uint8_t* out, int32_t friendId, int32_t options);
uint32_t BuildAmicorVisibilityRequest(uint8_t* out, int32_t visibility);
// Size of the alias request for this 8-bit alias (0 when it cannot travel).
uint32_t FriendAliasRequestSize(const char* alias);
uint32_t BuildFriendAliasChangeRequest(uint8_t* out, uint32_t capacity, int32_t friendId, const char* alias);

// For "Friend Alias Change Request" or "Response": 1 with the header's source, the friend id (offset 16)
// and the alias (8-bit; the buffer holds kFriendAliasBufferBytes); 0 for any other id, no message or a
// message too short for the id, outputs unchanged then.
int ParseFriendAliasChange(const uint8_t* message, uint32_t length, int32_t* source, int32_t* friendId,
                           char* alias);
