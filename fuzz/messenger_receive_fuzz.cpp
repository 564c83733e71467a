// Feeds arbitrary messages to a connection's receive path as its peer would: before and after a log-in,
// on a listening or connecting messenger of any role, over an SDK or a server link. The first byte
// picks the messenger's side and roles and the link's type; the rest is a run of messages, each a
// 16-bit little-endian length and that many bytes, every one in a block of exactly its size so that
// a read past it shows. Nothing reaches a socket: the connection has none.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "MessengerFuzzSide.h"

namespace {

MessengerFuzzSide& Shared() {
    static MessengerFuzzSide* side = new MessengerFuzzSide(); // lives to the end of the process
    return *side;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    MessengerFuzzSide& s = Shared();
    const uint8_t pick = data[0];
    ConnectionInfo primary;
    primary.listen = (pick & 0x01) != 0;
    primary.roles = uint16_t(((pick >> 1) & 0x0F) | ((pick & 0x20) ? kRoleRelay80 : 0));
    primary.connectionType = (pick & 0x40) ? kConnectionSdk : kConnectionServer;
    ConnectionInfo_SetText(primary.loginName, (pick & 0x80) ? "fleet" : "");
    ConnectionInfo_SetText(primary.password, (pick & 0x80) ? "secret" : "");
    s.messenger->SetPrimary(primary);
    // The listening side receives on a link it accepted.
    MsgConnection* c = HeapNew<MsgConnection>(*s.messenger, primary, false,
                                              primary.listen ? LinkKind::kAccepted : LinkKind::kConnecting);
    if (c == nullptr) return 0;
    c->AddRef();
    size_t at = 1;
    while (at + 2 <= size) {
        const uint32_t length = uint32_t(data[at]) | (uint32_t(data[at + 1]) << 8);
        at += 2;
        const uint32_t n = uint32_t(size - at) < length ? uint32_t(size - at) : length;
        uint8_t* message = static_cast<uint8_t*>(AllocBlock(n ? n : 1, "fuzz", false, false));
        if (message == nullptr) break;
        std::memcpy(message, data + at, n);
        c->Receive(message, n);
        ProgramFree(message);
        at += n;
    }
    c->Release();
    s.EmptyQueue();
    return 0;
}
