// Feeds arbitrary bytes, as a server's friend answer, to the friend list decoder, the friend row reader
// and every handler of the friends engine (the first four bytes pick the message id among the eight,
// the rest is the body after a header), each given a copy of exactly the bytes. The engine keeps its
// friends between inputs, so that answers meet friends that earlier lists made. The same body after a
// friend text's and an invitation extension's header goes to their readers and getters, each with its
// buffer's size, and the invitation's number to the acknowledgement's reader.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "LiveMsg/MsgBytes.h"
#include "LiveMsg/MsgHeader.h"
#include "dqorutil/DQorUtil.h"
#include "msg/AmicorMessages.h"
#include "msg/FriendMessages.h"
#include "qorapp/qorlivemain/amicor/AmicorMessaging.h"

namespace {

constexpr uint32_t kHandledIds[] = {0xF1000F02, 0xF1000F04, 0xF1000F06, 0xF1000F08,
                                    0xF1000F0D, 0xF1000F0F, 0xF1000F11, 0xF1000F13};

// Nothing leaves the process: no bus, no messenger.
class QuietServices final : public AmicorServices {
public:
    void FriendDataChanged() override {}
    void PostChange(int32_t) override {}
    void OwnAccountName(char* out, uint32_t capacity) override {
        if (capacity) std::strncpy(out, "alice", capacity - 1);
    }
    int SendFriendStatesRequest() override { return 1; }
    int SendFriendOptionsChangeRequest(int32_t, int32_t) override { return 1; }
    int SendFriendAliasChangeRequest(int32_t, const char*) override { return 1; }
    void OwnDisplayName(char* out, uint32_t capacity) override {
        if (capacity) out[0] = 0;
    }
    int SendToServerConnections(const uint8_t*, uint32_t) override { return 1; }
    // No settings: the canned messages are not what this target reads.
    CWideString SavedMessageSetting(const char*) override { return CWideString(); }
    void StoreSavedMessageSetting(const char*, const CWideString&) override {}
    void SavedMessagesLoaded() override {}
};

AmicorMessaging& Engine() {
    static bool started = (DQorUtil::Instance().AddRef(), true);
    (void)started;
    static QuietServices services;
    static AmicorMessaging engine(&services);
    return engine;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMsgMaxMessageBytes) return 0;
    // The bytes as they are: a message of whatever id they start with.
    std::vector<uint8_t> whole(data, data + size);
    OwnedPtrArray<FriendRow> rows{8};
    DecodeFriendList(rows, whole.data(), uint32_t(whole.size()));
    FriendRow row;
    FriendRow::Read(row, whole.data(), whole.data() + whole.size());
    if (size < 1) return 0;
    // The same body after a header of each handled id, read by the decoder and applied by the engine.
    std::vector<uint8_t> message(kMsgHeaderBytes + size - 1);
    MsgHeader(kHandledIds[data[0] % 8]).Write(message.data());
    std::memcpy(message.data() + kMsgHeaderBytes, data + 1, size - 1);
    DecodeFriendList(rows, message.data(), uint32_t(message.size()));
    Engine().Apply(message.data(), uint32_t(message.size()));
    Engine().OnTick();
    for (uint32_t id : {MSG_ID_FriendTextMessage, MSG_ID_FriendInvitationExtension}) {
        MsgHeader(id).Write(message.data());
        char small[4], large[1024];
        int32_t count = 0, first = 0, second = 0;
        const int32_t handle = ParseFriendTextMessage(message.data(), uint32_t(message.size()));
        FriendTextMessage_GetHeader(handle, small, sizeof small, large, sizeof large, &count, &first, &second,
                                    &second, &second);
        for (int32_t b = 0; b <= count && b < 8; ++b)
            FriendTextMessage_GetButton(handle, uint32_t(b), small, sizeof small, &first, &second);
        Msg_ParserDelete(handle);
        ParseFriendInvitationExtension(message.data(), uint32_t(message.size()), small, sizeof small, large,
                                       sizeof large, &first, &second);
        AmicorMessageNumber(message.data(), uint32_t(message.size()));
    }
    AmicorFriendList list;
    Engine().Table()->ToList(list);
    for (uint32_t i = 0; i < list.Count(); ++i) {
        list.GetAt(i)->GetStatusText();
        list.GetAt(i)->DaysToExpiry();
    }
    return 0;
}
