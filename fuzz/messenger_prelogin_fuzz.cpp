// A peer that connected to the navigator's SDK listener and has not logged in: the input goes into one
// end of a socket pair as that peer's bytes, and the accepted link on the other end reads frames and
// runs its receive path until the stream ends, as its thread does. The first byte picks whether the
// listener asks for a login and whether the rest is the stream as it stands or a run of messages the
// target frames itself (each a 16-bit length and that many bytes, sent whole or as a fragment by bit
// 15 of the length), so that "UserIDs", "Login (ext)" and the other handshake messages come often.
// Whatever comes, the messenger keeps its own id and no message above the pre-login limit is taken
// before a log-in.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "MessengerFuzzSide.h"
#include "testsupport/OwnSettingsStore.h"
#include "commio/SocketConnection.h"

namespace {

// Less than a stream's buffer holds: the writer never blocks.
// Less than a stream's buffer holds: the writer never blocks.
constexpr size_t kMaxInputBytes = 64 * 1024;
constexpr uint32_t kFragmentBit = 0x8000;
constexpr uint32_t kLengthMask = 0x7FFF;
constexpr int32_t kOwnId = 0x1234;

MessengerFuzzSide& Shared() {
    static MessengerFuzzSide* side = [] {
        UseOwnSettingsStore("prelogin-fuzz");
        MessengerFuzzSide* made = new MessengerFuzzSide(); // lives to the end of the process
        // An empty stream is seen at once.
        made->messenger->SetReadWait(0, 1000);
        made->messenger->SetOwnId(kOwnId);
        return made;
    }();
    return *side;
}

void PutFrame(std::vector<uint8_t>& out, const uint8_t* message, uint32_t length, bool fragment) {
    FrameHeader h;
    h.length = length;
    if (fragment) {
        h.magic = kFragmentFrameMagic;
        h.total = length;
        h.count = 1;
    }
    uint8_t header[kFragmentFrameHeaderBytes];
    const uint32_t n = EncodeFrameHeader(h, header);
    out.insert(out.end(), header, header + n);
    out.insert(out.end(), message, message + length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    MessengerFuzzSide& s = Shared();
    if (size > kMaxInputBytes) size = kMaxInputBytes;
    const uint8_t pick = data[0];
    std::vector<uint8_t> stream;
    if (pick & 0x01) {
        stream.assign(data + 1, data + size);
    } else {
        size_t at = 1;
        while (at + 2 <= size) {
            const uint32_t word = uint32_t(data[at]) | (uint32_t(data[at + 1]) << 8);
            at += 2;
            const uint32_t length = word & kLengthMask;
            const uint32_t n = uint32_t(size - at) < length ? uint32_t(size - at) : length;
            if (n > 0) PutFrame(stream, data + at, n, (word & kFragmentBit) != 0);
            at += n;
        }
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return 0;
    size_t done = 0;
    while (done < stream.size()) {
        const ssize_t n = send(ends[1], stream.data() + done, stream.size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += size_t(n);
    }
    close(ends[1]);

    ConnectionInfo listening;
    listening.listen = true;
    listening.connectionType = kConnectionSdk;
    ConnectionInfo_SetText(listening.loginName, (pick & 0x02) ? "fleet" : "");
    ConnectionInfo_SetText(listening.password, (pick & 0x02) ? "secret" : "");
    MsgConnection* c = HeapNew<MsgConnection>(*s.messenger, listening, false, LinkKind::kAccepted);
    if (c == nullptr) {
        close(ends[0]);
        return 0;
    }
    c->AddRef();
    c->Attach(ends[0]);
    for (;;) {
        const bool before = c->LoggedIn();
        uint8_t* message = nullptr;
        uint32_t length = 0, headerLength = 0;
        const int r = c->ReadMessage(&message, &length, &headerLength);
        if (r <= 0 || message == nullptr) {
            ProgramFree(message);
            break;
        }
        // Taken unread above the limit, so never handed on.
        if (!before && length > kPreLoginMaxBytes) __builtin_trap();
        c->Receive(message, length);
        ProgramFree(message);
        if (s.messenger->OwnId() != kOwnId) __builtin_trap();
    }
    c->Stop();
    c->Release();
    s.EmptyQueue();
    return 0;
}
