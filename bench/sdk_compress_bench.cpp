// CompressMessage then DecompressMessage on message-sized bodies (3 KB and 6 KB of result rows, a
// 64 KB trip-like body, 4 KB of random bytes) beside zlib (raw DEFLATE at level 6, inflate) on the same
// bodies under the same rule: a body is sent compressed only when it packs into three quarters of
// itself. Each body's four contestants run by turns, the best of each kept; the lines sum the bodies.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ByTurns.h"
#include "LiveMsg/MsgCompression.h"
#include "LiveMsg/MsgHeader.h"
#include "dqorutil/CHeap.h"
#include "msg/MsgSystem.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kZlibLevel = 6;
// Negative window bits make zlib write and read bare DEFLATE with a 32 KB window, without its own
// header or checksum. Both streams must use the same value.
constexpr int kRawWindowBits = -15;
constexpr int kZlibMemLevel = 8;
constexpr int kTurns = 300;
// Method and reserved bytes of the compressor's framing, which a zlib stream would carry too.
constexpr uint32_t kFramingBytes = 6;

struct Body {
    const char* name;
    Bytes message; // header and body
};

// A two-byte little-endian length that counts the closing zero, then the characters and that zero:
// "ZH" becomes 3 0 'Z' 'H' 0, an empty text 1 0 0. The high byte is fixed at zero, so a text may
// have at most 254 characters.
void PutText(Bytes& b, const std::string& s) {
    b.push_back(uint8_t(s.size() + 1));
    b.push_back(0);
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}
// Low byte first whatever the host's byte order: 0x20000005 goes out as 05 00 00 20.
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

Bytes Header(uint32_t id) {
    Bytes m(kMsgHeaderBytes);
    MsgHeader(id).Write(m.data());
    return m;
}

// Result rows: six numbers (coordinates near each other, small types and indexes), five short texts.
Bytes ResultRows(size_t size, uint32_t seed) {
    static const char* const kStreets[] = {"Main Street", "Oak Avenue",  "Bahnhofstrasse", "Rue de Lyon",
                                           "Elm Road",    "High Street", "Via Roma",       "Church Lane"};
    static const char* const kCities[] = {"Springfield", "Zurich", "Lyon", "Bern", "Basel", "Oxford"};
    // A fixed seed repeats the same body on each run, so sizes can be compared between runs of one
    // build.
    std::mt19937 random(seed);
    Bytes b = Header(0xF1000E00);
    // Whole rows are added until the size, which includes the header, is reached or passed; the
    // resize below then only ever cuts, usually in the middle of a row.
    for (uint32_t i = 0; b.size() < size; ++i) {
        Put32(b, 47000000 + random() % 200000);
        Put32(b, 8000000 + random() % 200000);
        Put32(b, random() % 4);
        Put32(b, 0x20000000 + random() % 4096);
        Put32(b, 1);
        Put32(b, i);
        PutText(b, std::to_string(random() % 200 + 1) + " " + kStreets[random() % 8]);
        PutText(b, kCities[random() % 6]);
        PutText(b, std::to_string(1000 + random() % 9000));
        PutText(b, "ZH");
        PutText(b, "");
    }
    b.resize(size);
    return b;
}

// A trip: stops with addresses and coordinates, then shape points along the route.
Bytes TripLike(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes b = Header(0xF1000284);
    // The stops take under 2 KB, so in a 64 KB body nearly everything is shape points of 8 bytes
    // each.
    for (int s = 0; s < 20; ++s) {
        PutText(b, "Stop " + std::to_string(s));
        PutText(b, std::to_string(s * 7 + 1) + " Industriestrasse");
        PutText(b, "Winterthur");
        PutText(b, "ZH");
        PutText(b, "8400");
        PutText(b, "");
        Put32(b, 8700000 + s * 1000);
        Put32(b, 47500000 + s * 700);
    }
    int32_t x = 8700000, y = 47500000;
    while (b.size() < size) {
        // The cast comes before the subtraction so that a step can be negative. x moves by -100 to
        // 199 and so drifts upward, y by -150 to 149 and so stays near its start.
        x += int32_t(random() % 300) - 100;
        y += int32_t(random() % 300) - 150;
        Put32(b, uint32_t(x));
        Put32(b, uint32_t(y));
    }
    b.resize(size);
    return b;
}

// Evenly spread bytes cannot pack into three quarters, so this body exercises the refused path,
// where the plain message is what counts.
Bytes RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes b = Header(0xF1000122);
    while (b.size() < size)
        b.push_back(uint8_t(random()));
    return b;
}

// Built on first use and shared by the benchmarks and the ratios. The benchmarks index it by their
// argument, so a body added here also needs the DenseRange bounds raised.
std::vector<Body>& Bodies() {
    static std::vector<Body> bodies = {
        {"3 KB rows", ResultRows(3 * 1024, 1)},
        {"6 KB rows", ResultRows(6 * 1024, 2)},
        {"64 KB trip", TripLike(64 * 1024, 3)},
        {"4 KB random", RandomBytes(4 * 1024, 4)},
    };
    return bodies;
}

// The streams live across calls and are only reset, which keeps zlib's set-up allocations out of
// the timings. zlib's state points back at its z_stream, so this object must not be copied or
// moved.
struct Zlib {
    z_stream deflater{};
    z_stream inflater{};
    Zlib() {
        deflateInit2(&deflater, kZlibLevel, Z_DEFLATED, kRawWindowBits, kZlibMemLevel, Z_DEFAULT_STRATEGY);
        inflateInit2(&inflater, kRawWindowBits);
    }
    ~Zlib() {
        deflateEnd(&deflater);
        inflateEnd(&inflater);
    }
    // The stream's length, or 0 when it does not fit the capacity.
    uint32_t Compress(const uint8_t* in, uint32_t n, uint8_t* out, uint32_t capacity) {
        deflateReset(&deflater);
        deflater.next_in = const_cast<uint8_t*>(in);
        deflater.avail_in = n;
        deflater.next_out = out;
        deflater.avail_out = capacity;
        // With Z_FINISH a single call ends the stream only if all the output fitted; otherwise
        // deflate returns another code and the result is 0. Even an empty input gives a stream of
        // some bytes, so 0 cannot be mistaken for a length.
        return deflate(&deflater, Z_FINISH) == Z_STREAM_END ? uint32_t(deflater.total_out) : 0;
    }
    bool Inflate(const uint8_t* in, uint32_t n, uint8_t* out, uint32_t capacity) {
        inflateReset(&inflater);
        inflater.next_in = const_cast<uint8_t*>(in);
        inflater.avail_in = n;
        inflater.next_out = out;
        inflater.avail_out = capacity;
        return inflate(&inflater, Z_FINISH) == Z_STREAM_END;
    }
};

Zlib& TheZlib() {
    static Zlib z;
    return z;
}

void BM_SdkCompressOurs(benchmark::State& state) {
    Body& body = Bodies()[size_t(state.range(0))];
    for (auto _ : state) {
        // The copy is made inside the timed loop, so its cost is part of our figure.
        Bytes m = body.message;
        uint32_t n = uint32_t(m.size());
        // n goes in as the length of the whole message, header included, and comes back as the
        // packed length. A null result means the body was refused.
        uint8_t* packed = CompressMessage(m.data(), &n);
        benchmark::DoNotOptimize(packed);
        ProgramFree(packed);
    }
    state.SetLabel(body.name);
}
void BM_SdkCompressZlib(benchmark::State& state) {
    Body& body = Bodies()[size_t(state.range(0))];
    // zlib is given the body alone, without the header.
    const uint32_t plainBody = uint32_t(body.message.size()) - kMsgHeaderBytes;
    Bytes out(MsgCompressCapacity(uint32_t(body.message.size())));
    for (auto _ : state)
        benchmark::DoNotOptimize(TheZlib().Compress(body.message.data() + kMsgHeaderBytes, plainBody,
                                                    out.data(), uint32_t(out.size())));
    state.SetLabel(body.name);
}
BENCHMARK(BM_SdkCompressOurs)->DenseRange(0, 3);
BENCHMARK(BM_SdkCompressZlib)->DenseRange(0, 3);

// By turns: compress ours, compress zlib, decompress ours, decompress zlib, for each body.
void PrintRatios() {
    double compressOurs = 0, compressZlib = 0, inflateOurs = 0, inflateZlib = 0;
    double sizeOurs = 0, sizeZlib = 0;
    for (Body& body : Bodies()) {
        const uint32_t length = uint32_t(body.message.size());
        const uint32_t plainBody = length - kMsgHeaderBytes;
        const uint32_t capacity = MsgCompressCapacity(length);
        Bytes work = body.message;
        uint32_t packedLength = length;
        uint8_t* packed = CompressMessage(work.data(), &packedLength);
        Bytes zOut(capacity);
        // The framing is taken off the room zlib gets, so both sides face the same limit; the test
        // keeps the unsigned subtraction from wrapping.
        const uint32_t zCapacity = capacity > kFramingBytes ? capacity - kFramingBytes : 0;
        const uint32_t zLength =
            TheZlib().Compress(body.message.data() + kMsgHeaderBytes, plainBody, zOut.data(), zCapacity);
        // As sent: refused bodies travel plain.
        sizeOurs += packed ? packedLength : length;
        // The bare stream is charged for the prefix and framing it would travel with: a 1000-byte
        // stream counts as 1006 plus the prefix.
        sizeZlib += zLength ? kMsgCompressedPrefixBytes + kFramingBytes + zLength : length;
        Bytes plain(plainBody);
        double best[4] = {bench::kNoTime, bench::kNoTime, bench::kNoTime, bench::kNoTime};
        for (int turn = 0; turn < kTurns; ++turn) {
            bench::TakeTurn(4, size_t(turn), best, [&](size_t c) {
                if (c == 0) {
                    Bytes m = body.message;
                    uint32_t n = length;
                    ProgramFree(CompressMessage(m.data(), &n));
                } else if (c == 1) {
                    // This rewrites zOut, which the inflate turn reads. The same input, settings
                    // and capacity give the same stream, so zLength stays right.
                    benchmark::DoNotOptimize(TheZlib().Compress(body.message.data() + kMsgHeaderBytes,
                                                                plainBody, zOut.data(), zCapacity));
                } else if (c == 2 && packed) {
                    // The length is passed by pointer, so each turn starts from a fresh copy;
                    // packed itself is reused by every turn.
                    uint32_t n = packedLength;
                    ProgramFree(DecompressMessage(packed, &n));
                } else if (c == 3 && zLength) {
                    TheZlib().Inflate(zOut.data(), zLength, plain.data(), plainBody);
                }
            });
        }
        std::printf(
            "%-12s %7u bytes: ours %7.0f zlib %7.0f as sent; compress %.2f us / %.2f us, restore %.2f us / "
            "%.2f us\n",
            body.name, length, double(packed ? packedLength : length),
            double(zLength ? kMsgCompressedPrefixBytes + kFramingBytes + zLength : length), best[0] * 1e6,
            best[1] * 1e6, packed ? best[2] * 1e6 : 0.0, zLength ? best[3] * 1e6 : 0.0);
        // Compress time counts for refused bodies too, since the attempt is paid for either way.
        // Restore time is added only where something was packed, as the other turns did nothing.
        compressOurs += best[0];
        compressZlib += best[1];
        if (packed) inflateOurs += best[2];
        if (zLength) inflateZlib += best[3];
        ProgramFree(packed);
    }
    // Ratios of sums, so slow bodies weigh more: 2 and 20 us against 4 and 20 us give 22/24 =
    // 0.917, not the mean 0.75. Below 1 is in our favour.
    std::printf("compress time/zlib = %.3f\n", compressOurs / compressZlib);
    std::printf("size/zlib = %.4f\n", sizeOurs / sizeZlib);
    std::printf("decompress time/zlib = %.3f\n", inflateOurs / inflateZlib);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs outside the benchmark library, so a filter on the command line does not skip the
    // ratios.
    PrintRatios();
    return 0;
}
