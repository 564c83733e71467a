// Feeds any bytes through the reading of the main window's socket frames, as a peer's connection
// delivers them: each 24-byte frame is decoded or refused, only the accepted messages would reach the
// window, and nothing is read past the bytes there.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/window/Instance.h"

namespace win = platform::window;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint32_t kAccepted[] = {0x3FF, 1025, 1026, 1028, 1276, 1277, 1279};
    for (size_t at = 0; at < size; at += win::kFrameBytes) {
        // An exact copy, so that a read past the frame's own bytes is caught.
        const size_t n = std::min(win::kFrameBytes, size - at);
        std::vector<uint8_t> piece(data + at, data + at + n);
        win::WindowFrame frame;
        if (!win::DecodeWindowFrame(piece.data(), piece.size(), &frame)) {
            if (n == win::kFrameBytes && piece[0] == 0x54 && piece[1] == 0x57 && piece[2] == 0x4D &&
                piece[3] == 0x53)
                std::abort();
            continue;
        }
        uint8_t again[win::kFrameBytes];
        win::EncodeWindowFrame(frame, again);
        if (!std::equal(again, again + sizeof again, piece.begin())) std::abort();
        const bool accepted = win::IsAcceptedFrame(frame, kAccepted, sizeof kAccepted / sizeof kAccepted[0]);
        const bool listed =
            frame.message == win::kRaiseFrame ||
            std::find(std::begin(kAccepted), std::end(kAccepted), frame.message) != std::end(kAccepted);
        if (accepted != listed) std::abort();
    }
    return 0;
}
