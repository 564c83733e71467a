// Writes the input into one end of a socket pair, closes that end and reads frames from the other with
// the SDK channel's reader until it answers nothing more (0) or a failure: headers, lengths, totals,
// offsets and counts are all the peer's, and no combination may read or write past a buffer, allocate
// by a length over the message cap, or hand back a message unlike its frames. Every byte of a
// returned message is read, so that a short buffer shows.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "testsupport/OwnSettingsStore.h"
#include "commio/SocketConnection.h"
#include "dqorutil/CHeap.h"

namespace {

// More than a stream's buffer would hold: the writer must never block.
constexpr size_t kMaxInputBytes = 64 * 1024;
volatile unsigned g_sink = 0;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UseOwnSettingsStore("frame-fuzz");
    if (size > kMaxInputBytes) size = kMaxInputBytes;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return 0;
    size_t done = 0;
    while (done < size) {
        ssize_t n = send(ends[1], data + done, size - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += size_t(n);
    }
    close(ends[1]);

    SocketConnection channel;
    channel.Attach(ends[0]);
    channel.SetReadWait(0, 1000);
    for (;;) {
        uint8_t* message = nullptr;
        uint32_t length = 0, headerLength = 0, frames = 0;
        int r = channel.ReadFrame(&message, &length, &headerLength, &frames);
        if (r < 0 && message != nullptr) std::abort();
        if (r == kFrameComplete) {
            if (message == nullptr || length == 0 || length > kMaxSdkMessageBytes || length > size)
                std::abort();
            const uint32_t needed = (length + kFrameDataBytes - 1) / kFrameDataBytes;
            if (headerLength == kWholeFrameHeaderBytes ? frames != 1 : frames != needed) std::abort();
            unsigned sum = 0;
            for (uint32_t i = 0; i < length; ++i)
                sum += message[i];
            g_sink = g_sink + sum;
            ProgramFree(message);
            continue;
        }
        if (r == kFrameNone && headerLength == kFragmentFrameHeaderBytes) continue;
        break;
    }
    if (channel.ReassemblyBytes() > kMaxSdkMessageBytes) std::abort();
    return 0;
}
