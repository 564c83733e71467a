/*
 * Builds friend requests into the caller's buffers and decodes the friend list and alias messages.
 * The builders first write the 16-byte header, then put their values at offsets 16 and 20. The
 * readers walk a body with a position that each read returns moved forward; a null position means
 * the rest did not hold a whole item, and reading stops there. Nothing is kept between calls.
 */
#include "msg/FriendMessages.h"

#include <cstring>

#include "LiveMsg/MsgBytes.h"
#include "LiveMsg/MsgHeader.h"
#include "LiveMsg/MsgString.h"
#include "dqorutil/CHeap.h"

namespace {

// Must match the number of pointers in the array of FriendRow::Read; with the 4 bytes per value it
// gives the first 28 bytes of a row.
constexpr uint32_t kFriendRowValues = 7;
constexpr uint32_t kValueBytes = 4;
constexpr uint32_t kFriendIdOffset = 16;
constexpr uint32_t kSecondValueOffset = 20;

void WriteHeader(uint8_t* out, uint32_t id) {
    MsgHeader(id).Write(out);
}

} // namespace

// The one check for 32 bytes covers all seven values, so the loop reads them unchecked. The order
// of the pointers is the order on the wire. The row may be partly filled when null comes back.
const uint8_t* FriendRow::Read(FriendRow& row, const uint8_t* position, const uint8_t* end) {
    if (msgwire::Left(position, end) < kFriendRowMinBytes) return nullptr;
    int32_t* values[kFriendRowValues] = {&row.friendId,  &row.relationFlags, &row.presenceFlags,
                                         &row.latitude,  &row.longitude,     &row.expiryDate,
                                         &row.expiryTime};
    for (int32_t* value : values) {
        *value = msgwire::GetI32(position);
        position += kValueBytes;
    }
    position = MsgString::Read(row.accountName, position, end);
    return MsgString::Read(row.alias, position, end);
}

uint32_t DecodeFriendList(OwnedPtrArray<FriendRow>& list, const uint8_t* message, uint32_t length) {
    list.Clear();
    if (message == nullptr || length < kMsgHeaderBytes || MsgId(message) != MSG_ID_FriendListResponse)
        return 0;
    const uint8_t* end = message + length;
    const uint8_t* position = message + kMsgHeaderBytes;
    uint32_t appended = 0;
    // Ends for any input, because a row that reads takes at least 32 bytes. Rows appended before a
    // failure stay in the list and are counted.
    while (position < end) {
        FriendRow fresh;
        position = FriendRow::Read(fresh, position, end);
        if (position == nullptr) break;
        FriendRow* copy = HeapNew<FriendRow>();
        if (copy == nullptr) break;
        FriendRow::Copy(*copy, fresh);
        // The list owns the copy only once the append succeeds; until then it must be deleted here
        // or it leaks.
        if (list.Append(copy) == CPtrArray::kFailed) {
            HeapDelete(copy);
            break;
        }
        ++appended;
    }
    return appended;
}

uint32_t BuildFriendBareRequest(uint8_t* out, uint32_t id) {
    WriteHeader(out, id);
    return kFriendBareRequestBytes;
}

uint32_t BuildFriendOptionsChangeRequest(uint8_t* out, int32_t friendId, int32_t options) {
    WriteHeader(out, MSG_ID_FriendOptionsChangeRequest);
    msgwire::PutI32(out + kFriendIdOffset, friendId);
    msgwire::PutI32(out + kSecondValueOffset, options);
    return kFriendOptionsRequestBytes;
}

uint32_t BuildAmicorVisibilityRequest(uint8_t* out, int32_t visibility) {
    WriteHeader(out, MSG_ID_AmicorVisibilityRequest);
    msgwire::PutI32(out + kFriendIdOffset, visibility);
    return kFriendVisibilityRequestBytes;
}

// A non-empty alias travels with its terminating zero: "Bob" gives 22 + 3 + 1 = 26. A null or
// empty alias gives 22, a count of 0 and no bytes.
uint32_t FriendAliasRequestSize(const char* alias) {
    const size_t bytes = alias ? std::strlen(alias) : 0;
    if (bytes == 0) return kFriendAliasRequestFixedBytes;
    if (bytes + 1 > kMsgStringMaxCount) return 0;
    return kFriendAliasRequestFixedBytes + uint32_t(bytes) + 1;
}

uint32_t BuildFriendAliasChangeRequest(uint8_t* out, uint32_t capacity, int32_t friendId, const char* alias) {
    const uint32_t size = FriendAliasRequestSize(alias);
    if (out == nullptr || size == 0 || capacity < size) return 0;
    WriteHeader(out, MSG_ID_FriendAliasChangeRequest);
    // For "Bob" the count below is 26 - 22 = 4, so the copy takes the terminating zero from the
    // alias too.
    msgwire::PutI32(out + kFriendIdOffset, friendId);
    // The bytes go as given: the alias is already the 8-bit text the server keeps.
    const uint32_t count = size - kFriendAliasRequestFixedBytes;
    msgwire::PutU16(out + kSecondValueOffset, uint16_t(count));
    if (count) std::memcpy(out + kFriendAliasRequestFixedBytes, alias, count);
    return size;
}

int ParseFriendAliasChange(const uint8_t* message, uint32_t length, int32_t* source, int32_t* friendId,
                           char* alias) {
    MsgHeader header;
    if (message == nullptr || !header.Read(message, length)) return 0;
    if (header.id != MSG_ID_FriendAliasChangeRequest && header.id != MSG_ID_FriendAliasChangeResponse)
        return 0;
    if (length < kSecondValueOffset) return 0;
    if (source) *source = header.source;
    if (friendId) *friendId = msgwire::GetI32(message + kFriendIdOffset);
    // From here the answer is 1 even if the text cannot be read; the alias is then left empty.
    if (alias == nullptr) return 1;
    // Clears 319 of the 320 bytes. The copy below stops at 318 characters, so index 318 stays zero
    // and ends even a 400-character alias.
    std::memset(alias, 0, kFriendAliasBufferBytes - 1);
    MsgString text;
    if (MsgString::Read(text, message + kSecondValueOffset, message + length) == nullptr) return 1;
    const char* narrow = text.text.GetNarrowText();
    if (narrow == nullptr) return 1;
    const size_t bytes = std::strlen(narrow);
    std::memcpy(alias, narrow, bytes < kFriendAliasBufferBytes - 2 ? bytes : kFriendAliasBufferBytes - 2);
    return 1;
}
