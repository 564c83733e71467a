// Feeds arbitrary bytes to DecompressMessage as a compressed SDK message (bit 0 of byte 13 is forced on
// half the time, so the inflater is reached). Nothing may be read past the bytes given, and no restore
// may ask for more than the message cap: run with -malloc_limit_mb=64 (scripts/fuzz.sh leaves
// libFuzzer's default limit, which lies above it). What restores is compressed again and restored once
// more, and must come back byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "LiveMsg/MsgHeader.h"
#include "dqorutil/CHeap.h"
#include "msg/MsgSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> in(data, data + size);
    if (in.size() > 13 && (in[0] & 1)) in[13] |= MSGFLAG_COMPRESSED;
    uint32_t length = uint32_t(in.size());
    uint8_t* plain = DecompressMessage(in.data(), &length);
    if (plain == nullptr) {
        if (length != 0) std::abort();
        return 0;
    }
    if (length < kMsgHeaderBytes || length > kMsgMaxMessageBytes || (plain[13] & MSGFLAG_COMPRESSED))
        std::abort();
    const std::vector<uint8_t> restored(plain, plain + length);
    uint32_t packedLength = length;
    uint8_t* packed = CompressMessage(plain, &packedLength);
    if (packed) {
        uint32_t again = packedLength;
        uint8_t* back = DecompressMessage(packed, &again);
        if (back == nullptr || again != restored.size()) std::abort();
        // The restore keeps the flags the compressor saw; only bit 0 comes and goes.
        if (std::memcmp(back, restored.data(), 13) != 0 ||
            std::memcmp(back + 14, restored.data() + 14, again - 14) != 0)
            std::abort();
        ProgramFree(back);
        ProgramFree(packed);
    }
    ProgramFree(plain);
    return 0;
}
