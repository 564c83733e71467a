// Feeds arbitrary bytes to every SDK record and transport-body reader, each given a copy of exactly the
// bytes (so any read past them is caught). What a reader takes is written again, read back and written
// once more: the second writing must equal the first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "LiveMsg/MsgString.h"
#include "LiveMsg/TransportMsgs.h"
#include "msg/MsgRecords.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Added to every write capacity, so even an empty input leaves the writer 64 bytes.
constexpr uint32_t kSpare = 64;

// Gives MsgString's static Read and Write the member form that Block calls.
struct OneText {
    MsgString field;
    uint8_t* Write(uint8_t* pos, uint8_t* end) const { return MsgString::Write(field, pos, end); }
    const uint8_t* Read(const uint8_t* pos, const uint8_t* end) { return MsgString::Read(field, pos, end); }
};

// Write returns the byte count here, and the result is cut to it so that two writings compare by
// length as well as content.
template <class T> Bytes WriteMessage(const T& m, uint32_t capacity) {
    Bytes out(capacity + kSpare);
    out.resize(m.Write(out.data(), uint32_t(out.size())));
    return out;
}

// Blocks report an end pointer instead of a count; null becomes an empty result.
template <class T> Bytes WriteBlock(const T& b, uint32_t capacity) {
    Bytes out(capacity + kSpare);
    uint8_t* end = b.Write(out.data(), out.data() + out.size());
    out.resize(end ? size_t(end - out.data()) : 0);
    return out;
}

template <class T> void Message(const Bytes& in) {
    T m;
    if (!m.Read(in.data(), uint32_t(in.size()))) return;
    // A 100-byte input gets 3 * 100 + 64 = 364 bytes to write into.
    const Bytes once = WriteMessage(m, uint32_t(in.size()) * 3);
    T again;
    if (!again.Read(once.data(), uint32_t(once.size()))) std::abort();
    // Compared with the first writing, not with the input, which may differ from what the writer
    // produces.
    if (WriteMessage(again, uint32_t(once.size())) != once) std::abort();
}

// A block may end before the input does, and the bytes after it are ignored. Its own writing must
// be consumed to the last byte.
template <class T> void Block(const Bytes& in) {
    T b;
    const uint8_t* end = b.Read(in.data(), in.data() + in.size());
    if (end == nullptr) return;
    if (end < in.data() || end > in.data() + in.size()) std::abort();
    const Bytes once = WriteBlock(b, uint32_t(in.size()) * 3);
    T again;
    if (again.Read(once.data(), once.data() + once.size()) != once.data() + once.size()) std::abort();
    if (WriteBlock(again, uint32_t(once.size())) != once) std::abort();
}

} // namespace

// Empty input is passed on too, possibly as a null pointer with zero length. Each call starts from
// fresh objects, so no reader depends on an earlier one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bytes in(data, data + size);
    Block<OneText>(in);
    Block<StopAddressBlock>(in);
    Block<StopOptionBlock>(in);
    Block<CustomInfobarRecord>(in);
    Block<GenericInfoDetail>(in);
    Block<PoiEntry>(in);
    Block<SearchResultEntry>(in);
    Message<UserIdsMsg>(in);
    Message<LoginMsg>(in);
    Message<WordMsg>(in);
    Message<GenericDataMsg>(in);
    Message<PositionMsg>(in);
    Message<PositionReportMsg>(in);
    Message<RoutingProfileMsg>(in);
    Message<TruckRoutingProfileMsg>(in);
    Message<TurnInstructionsMsg>(in);
    Message<GuidanceMapMsg>(in);
    Message<CountryBorderMsg>(in);
    Message<TmcMsg>(in);
    Message<ReverseGeocodeMsg>(in);
    Message<VersionInfoMsg>(in);
    return 0;
}
