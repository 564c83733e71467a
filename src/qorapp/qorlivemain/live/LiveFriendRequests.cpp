/*
 * Builds the friends requests and hands them to the messenger. Those of fixed size are built in a
 * zeroed stack buffer and go out through SendToServerConnections, which chooses the links by their
 * filter; the alias request, whose size depends on its text, is built in a heap block and goes
 * straight to the messenger.
 */
#include "qorapp/qorlivemain/live/LiveFriendRequests.h"

#include "LiveMsg/MessengerPort.h"
#include "dqorutil/CHeap.h"
#include "msg/FriendMessages.h"
#include "msg/SdkCore.h"
#include "qorapp/qorlivemain/live/LiveModule.h"

namespace {

// The builders of the fixed requests are passed no capacity, so a longer request needs this raised
// first.
constexpr uint32_t kLargestFixedRequest = kFriendOptionsRequestBytes;

} // namespace

int SendFriendListRequest() {
    uint8_t message[kLargestFixedRequest] = {};
    return SendToServerConnections(message, BuildFriendBareRequest(message, MSG_ID_FriendListRequest));
}

int SendFriendStatesRequest() {
    uint8_t message[kLargestFixedRequest] = {};
    return SendToServerConnections(message, BuildFriendBareRequest(message, MSG_ID_FriendStatesRequest));
}

int SendFriendOptionsChangeRequest(int32_t friendId, int32_t options) {
    uint8_t message[kLargestFixedRequest] = {};
    return SendToServerConnections(message, BuildFriendOptionsChangeRequest(message, friendId, options));
}

int SendAmicorVisibilityRequest(int32_t visibility) {
    uint8_t message[kLargestFixedRequest] = {};
    return SendToServerConnections(message, BuildAmicorVisibilityRequest(message, visibility));
}

int SendFriendAliasChangeRequest(int32_t friendId, const char* alias) {
    MessengerPort* messenger = SdkCore::GetMessenger();
    const uint32_t size = FriendAliasRequestSize(alias);
    if (messenger == nullptr || size == 0) return 0;
    uint8_t* message = static_cast<uint8_t*>(AllocBlock(size, nullptr, true, false));
    if (message == nullptr) return 0;
    const uint32_t built = BuildFriendAliasChangeRequest(message, size, friendId, alias);
    // A build of 0 bytes is not sent, but the block is freed either way.
    const int sent = built ? messenger->Send(message, built, -1) : 0;
    ProgramFree(message);
    return sent;
}
