// Any bytes as a group file of the simulated RDS-TMC receiver: parsed, every group decoded, every held
// message read back into its record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/tmcdriver/TmcSimulator.h"

using namespace platform::tmcdriver;

namespace {

void Count(void* posts, uint32_t, int32_t) {
    ++*static_cast<uint32_t*>(posts);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GroupFile file = ParseGroupFile(reinterpret_cast<const char*>(data), size);
    uint32_t posts = 0;
    RdsDecoder decoder(&Count, &posts);
    uint64_t now = 0;
    for (const RdsGroup& group : file.groups) {
        if (group.sentence.size() > kSentenceMax) std::abort();
        // The replay feeds the decoder its own monotonic clock, however the file's time marks go: a mark
        // earlier than the one before is no earlier "now".
        if (group.atMs > now) now = group.atMs;
        if (group.sentence.empty()) decoder.Feed(group.blocks, now);
    }
    if (decoder.Messages().size() > kHeldMessages) std::abort();
    uint8_t record[kRecordBytes];
    for (const HeldMessage& m : decoder.Messages())
        if (!decoder.Read(m.id, record)) std::abort();
    decoder.Expire(now + 24ull * 3600 * 1000 + 1);
    if (!decoder.Messages().empty()) std::abort();
    return 0;
}
