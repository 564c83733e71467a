// Our DEFLATE beside zlib and libdeflate (the fastest whole-buffer DEFLATE) on the same inputs:
// compression at level 6 and decompression of the same stream. After the runs it prints, per input,
// our time over each reference's and our compressed size over each one's (below 1.0 is better for us).
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ByTurns.h"
#include "PairedRatios.h"
#include "compress/Deflater.h"
#include "compress/Inflater.h"
#include "testsupport/SampleBytes.h"

namespace {

using testsupport::Bytes;

// Times compression and decompression by three libraries over a few generated inputs, then prints
// the ratios and a comparison on files found on the machine. The deflate benchmarks leave their
// streams in the shared Inputs() table; the inflate benchmarks all decode our stream from it,
// making it first if no deflate run did. A reporter gathers CPU times under the benchmark's name
// and input index, and main divides them once the runs are over. Our buffers start with
// Deflater::kHeaderBytes of framing, which is skipped or subtracted wherever the raw stream is
// meant.
constexpr size_t kInputBytes = 1 << 20;
constexpr int kZlibLevel = 6;
// A negative window size makes zlib read and write raw DEFLATE, without its own header and
// checksum, over a 32 KiB window. That is the same form as our stream after its header and as
// libdeflate's, so the sizes compare like for like.
constexpr int kRawWindowBits = -15;
constexpr int kZlibMemLevel = 8;

Bytes Text(uint32_t seed) {
    return testsupport::TextLike(kInputBytes, seed);
}

Bytes MapLike(uint32_t seed) {
    return testsupport::MapLike(kInputBytes, seed);
}

Bytes Random(uint32_t seed) {
    return testsupport::RandomBytes(kInputBytes, seed);
}

// One test input with the stream each library made of it. The streams start empty and are filled
// by the deflate benchmarks, so an empty one means that benchmark has not run.
struct Input {
    std::string name;
    Bytes data;
    Bytes ours;       // our framed buffer
    Bytes zlib;       // zlib's raw stream
    Bytes libdeflate; // libdeflate's raw stream
};

// Built at the first call and handed out by reference, so that what one benchmark stores the next
// ones and main can read. The position in the vector is the benchmark's argument: 0 is text, 1
// maplike, 2 random. Changing the number of inputs means changing the DenseRange calls below as
// well.
std::vector<Input>& Inputs() {
    static std::vector<Input> inputs = [] {
        std::vector<Input> v;
        v.push_back({"text", Text(1), {}, {}, {}});
        v.push_back({"maplike", MapLike(2), {}, {}, {}});
        v.push_back({"random", Random(3), {}, {}, {}});
        return v;
    }();
    return inputs;
}

// One compressor serves the whole program, so its construction is not paid again on each call.
Deflater& OurDeflater() {
    static auto d = std::make_unique<Deflater>();
    return *d;
}

Inflater& OurInflater() {
    static Inflater* i = Inflater::Create();
    return *i;
}

// Returns the length of our framed stream, or 0 if the compressor reports no positive length. The
// buffer stays at its full capacity: callers must cut it to the returned length themselves.
size_t OurDeflate(const Bytes& in, Bytes& out) {
    // Room for data that does not shrink: an eighth more than the input plus 64 bytes, so 1048576
    // bytes of input get 1179712. With a buffer used again for the same input the resize changes
    // nothing, so it allocates once and not on every timed call.
    out.resize(in.size() + in.size() / 8 + 64);
    const int32_t n = OurDeflater().CompressBuffer(out.data(), static_cast<uint32_t>(out.size()), in.data(),
                                                   static_cast<uint32_t>(in.size()));
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// Needs a stream already set up with deflateInit2. As in OurDeflate, the buffer is left at the
// bound's size and the return value tells how much of it is the stream.
size_t ZlibDeflate(z_stream& z, const Bytes& in, Bytes& out) {
    // The reset keeps the allocated state and the level but clears the counters, so setup is not
    // timed and total_out below counts this stream alone.
    deflateReset(&z);
    out.resize(deflateBound(&z, in.size()));
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // One call is enough: with deflateBound bytes of room, Z_FINISH can write the whole stream at
    // once.
    deflate(&z, Z_FINISH);
    return z.total_out;
}

void BM_DeflateOurs(benchmark::State& state) {
    Input& in = Inputs()[state.range(0)];
    Bytes out;
    size_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(n = OurDeflate(in.data, out));
    // The buffer is larger than the stream, so just its first n bytes are kept for the inflate
    // benchmarks and the size column. The function runs several times, for calibration and
    // repetitions, and each run replaces the copy.
    in.ours.assign(out.begin(), out.begin() + n);
    state.SetBytesProcessed(state.iterations() * in.data.size());
    state.SetLabel(in.name);
    // The header is taken off so that this counter is comparable with the raw stream sizes of the
    // other two.
    state.counters["compressed"] = static_cast<double>(n - Deflater::kHeaderBytes);
}

void BM_DeflateZlib(benchmark::State& state) {
    Input& in = Inputs()[state.range(0)];
    z_stream z{};
    // Set up once outside the timed loop; ZlibDeflate resets the state between iterations.
    deflateInit2(&z, kZlibLevel, Z_DEFLATED, kRawWindowBits, kZlibMemLevel, Z_DEFAULT_STRATEGY);
    Bytes out;
    size_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(n = ZlibDeflate(z, in.data, out));
    deflateEnd(&z);
    in.zlib.assign(out.begin(), out.begin() + n);
    state.SetBytesProcessed(state.iterations() * in.data.size());
    state.SetLabel(in.name);
    state.counters["compressed"] = static_cast<double>(n);
}

void BM_DeflateLibdeflate(benchmark::State& state) {
    Input& in = Inputs()[state.range(0)];
    libdeflate_compressor* c = libdeflate_alloc_compressor(kZlibLevel);
    // Sized for the worst case before timing starts, since libdeflate returns 0 instead of a
    // partial stream when the output does not fit.
    Bytes out(libdeflate_deflate_compress_bound(c, in.data.size()));
    size_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(n = libdeflate_deflate_compress(c, in.data.data(), in.data.size(), out.data(), out.size()));
    libdeflate_free_compressor(c);
    if (n == 0) state.SkipWithError("libdeflate failed");
    in.libdeflate.assign(out.begin(), out.begin() + n);
    state.SetBytesProcessed(state.iterations() * in.data.size());
    state.SetLabel(in.name);
    state.counters["compressed"] = static_cast<double>(n);
}

void BM_InflateOurs(benchmark::State& state) {
    Input& in = Inputs()[state.range(0)];
    // Needed when a filter leaves BM_DeflateOurs out. The inner call grows the buffer and fills
    // it, then the outer resize trims it to the returned length.
    if (in.ours.empty()) in.ours.resize(OurDeflate(in.data, in.ours));
    Bytes out(in.data.size());
    for (auto _ : state) {
        const int r =
            OurInflater().DecompressBuffer(out.data(), static_cast<uint32_t>(out.size()), in.ours.data(),
                                           static_cast<uint32_t>(in.ours.size()), false);
        if (r != Inflater::kOk) state.SkipWithError("our inflater failed");
    }
    // Compared after the loop, so the check costs no measured time; it sees the output of the last
    // iteration.
    if (out != in.data) state.SkipWithError("our inflater gave other bytes");
    state.SetBytesProcessed(state.iterations() * in.data.size());
    state.SetLabel(in.name);
}

// zlib inflates our own stream too, so both decoders do exactly the same work.
void BM_InflateZlib(benchmark::State& state) {
    Input& in = Inputs()[state.range(0)];
    if (in.ours.empty()) in.ours.resize(OurDeflate(in.data, in.ours));
    z_stream z{};
    inflateInit2(&z, kRawWindowBits);
    Bytes out(in.data.size());
    for (auto _ : state) {
        inflateReset(&z);
        // zlib was set up for raw DEFLATE and would take our header for stream data, so both the
        // pointer and the length step over it.
        z.next_in = in.ours.data() + Deflater::kHeaderBytes;
        z.avail_in = static_cast<uInt>(in.ours.size() - Deflater::kHeaderBytes);
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        // With the whole input given and room for the whole output, Z_FINISH must reach the end of
        // the stream in one call; any other result is an error here.
        if (inflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("zlib failed");
    }
    inflateEnd(&z);
    state.SetBytesProcessed(state.iterations() * in.data.size());
    state.SetLabel(in.name);
}

// libdeflate inflates our own stream too.
void BM_InflateLibdeflate(benchmark::State& state) {
    Input& in = Inputs()[state.range(0)];
    if (in.ours.empty()) in.ours.resize(OurDeflate(in.data, in.ours));
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    Bytes out(in.data.size());
    for (auto _ : state) {
        size_t n = 0;
        // Because a place for the output length is passed, libdeflate also reports success for a
        // stream that ends early. The comparison of n with the buffer's size catches that case.
        if (libdeflate_deflate_decompress(d, in.ours.data() + Deflater::kHeaderBytes,
                                          in.ours.size() - Deflater::kHeaderBytes, out.data(), out.size(),
                                          &n) != LIBDEFLATE_SUCCESS ||
            n != out.size())
            state.SkipWithError("libdeflate failed");
    }
    libdeflate_free_decompressor(d);
    state.SetBytesProcessed(state.iterations() * in.data.size());
    state.SetLabel(in.name);
}

// Repeated, and the medians compared, because a shared machine's load comes and goes.
constexpr int kRepetitions = 5;
// The range yields the arguments 0, 1 and 2, the indexes into Inputs(). With aggregates only, the
// reporter receives the mean, median and so on instead of the single repetitions.
BENCHMARK(BM_DeflateOurs)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly();
BENCHMARK(BM_DeflateZlib)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly();
BENCHMARK(BM_DeflateLibdeflate)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly();
BENCHMARK(BM_InflateOurs)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly();
BENCHMARK(BM_InflateZlib)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly();
BENCHMARK(BM_InflateLibdeflate)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly();

// Keeps each benchmark's CPU time per iteration (the median of the repetitions) for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Prints as the console reporter does, then files the times under keys such as
    // "BM_DeflateOurs/0", which main builds again from the function name and the input's index.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // A failed run leaves no entry, so its ratio is later printed as 0.
            if (r.error_occurred) continue;
            const std::string key = r.run_name.function_name + "/" + r.run_name.args;
            // A single run counts just until a median arrives: it never replaces an existing
            // entry, while the median below overwrites whatever is there.
            if (r.run_type == Run::RT_Iteration && times.count(key) == 0) times[key] = r.GetAdjustedCPUTime();
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                times[key] = r.GetAdjustedCPUTime();
        }
    }
    std::map<std::string, double> times;
};

// Our inflater and libdeflate's called by turns on the same stream, the best time of each kept: less
// exposed than the medians to a shared machine's load coming and going between benchmarks. Who goes
// first changes every call, so that neither always runs in the other's wake (caches, the branch
// predictor, the moment a busy machine's other work comes back).
constexpr int kAlternatingCalls = 400;

// Returns our best time over libdeflate's: 2.0 ms against 2.5 ms gives 0.8. The caller must have
// filled in.ours, because both decoders read it.
double BestOfAlternating(const Input& in) {
    using Clock = std::chrono::steady_clock;
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    Bytes out(in.data.size());
    // Seconds, starting far above any real measurement so that the first call always replaces
    // them. Index 0 is ours, 1 libdeflate's.
    double best[2] = {1e30, 1e30};
    for (int call = 0; call < kAlternatingCalls; ++call) {
        for (int turn = 0; turn < 2; ++turn) {
            // Call 0 runs 0 then 1, call 1 runs 1 then 0, and so on. The index follows the decoder
            // and not the turn, so each time lands in its own slot whatever the order.
            const int who = (turn + call) % 2;
            const auto start = Clock::now();
            if (who == 0) {
                OurInflater().DecompressBuffer(out.data(), static_cast<uint32_t>(out.size()), in.ours.data(),
                                               static_cast<uint32_t>(in.ours.size()), false);
            } else {
                size_t n = 0;
                libdeflate_deflate_decompress(d, in.ours.data() + Deflater::kHeaderBytes,
                                              in.ours.size() - Deflater::kHeaderBytes, out.data(), out.size(), &n);
            }
            best[who] = std::min(best[who], std::chrono::duration<double>(Clock::now() - start).count());
        }
    }
    libdeflate_free_decompressor(d);
    return best[0] / best[1];
}

// The same for compression: our level 6 and libdeflate's by turns on the same input, best of each, who
// goes first changing every call as for inflation. Both streams are first inflated back (by
// libdeflate) and must give the input again; a stream that does not is reported and the ratio is not
// taken (-1).
constexpr int kAlternatingDeflates = 30;

// Takes a raw stream, so our header must already be skipped. The length is checked as well as the
// bytes: back starts out zeroed, and a stream stopping short of an input that ends in zeros would
// otherwise compare equal.
bool InflatesBack(libdeflate_decompressor* d, const uint8_t* stream, size_t bytes, const Bytes& input) {
    Bytes back(input.size());
    size_t n = 0;
    return libdeflate_deflate_decompress(d, stream, bytes, back.data(), back.size(), &n) == LIBDEFLATE_SUCCESS &&
           n == input.size() && back == input;
}

double BestOfAlternatingDeflate(const Input& in) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(kZlibLevel);
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    Bytes ours, theirs(libdeflate_deflate_compress_bound(c, in.data.size()));
    // These first, untimed calls give the streams to verify and also bring the output buffer to
    // its full size before the timing starts.
    const size_t oursBytes = OurDeflate(in.data, ours);
    const size_t theirsBytes = libdeflate_deflate_compress(c, in.data.data(), in.data.size(), theirs.data(), theirs.size());
    // The length test comes first because the subtraction is unsigned: a result of 0 bytes would
    // wrap to a huge length.
    const bool oursBack = oursBytes > Deflater::kHeaderBytes &&
                          InflatesBack(d, ours.data() + Deflater::kHeaderBytes, oursBytes - Deflater::kHeaderBytes, in.data);
    const bool theirsBack = theirsBytes > 0 && InflatesBack(d, theirs.data(), theirsBytes, in.data);
    libdeflate_free_decompressor(d);
    // The decompressor is already released here, so this early way out has just the compressor
    // left to free. If both streams fail, the message names ours.
    if (!oursBack || !theirsBack) {
        std::fprintf(stderr, "deflate of %s: %s stream does not inflate back to the input: not compared\n",
                     in.name.c_str(), oursBack ? "libdeflate's" : "our");
        libdeflate_free_compressor(c);
        return -1.0;
    }
    double best[2] = {bench::kNoTime, bench::kNoTime};
    for (int call = 0; call < kAlternatingDeflates; ++call)
        bench::TakeTurn(2, size_t(call), best, [&](size_t who) {
            if (who == 0)
                benchmark::DoNotOptimize(OurDeflate(in.data, ours));
            else
                benchmark::DoNotOptimize(
                    libdeflate_deflate_compress(c, in.data.data(), in.data.size(), theirs.data(), theirs.size()));
        });
    libdeflate_free_compressor(c);
    return best[0] / best[1];
}

// Real files of this machine, read where they are (nothing is copied into the repository): documents,
// manual pages (gzip, inflated first), PDFs (text objects between compressed streams) and binaries.
// A file that is not there is left out and said so.
const char* const kCorpus[] = {
    "/usr/share/common-licenses/GPL-3",
    "/usr/share/man/man1/bash.1.gz",
    "/usr/share/man/man1/git-config.1.gz",
    "/usr/share/doc/xserver-common/changelog.gz",
    "/usr/share/doc/libtasn1-doc/libtasn1.pdf",
    "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf",
    "/usr/bin/ninja",
    "/usr/bin/git",
    "/usr/lib/x86_64-linux-gnu/libstdc++.so.6",
};

// Gives the file's bytes, unpacked if the name ends in .gz. A file that cannot be opened and a
// gzip stream that does not reach its end both come back empty, which PrintCorpus reports as not
// there.
Bytes ReadWhole(const char* path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return {};
    Bytes raw((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const std::string name(path);
    // The length test guards the subtraction: for a name under three characters the start position
    // would wrap and compare would throw.
    if (name.size() < 3 || name.compare(name.size() - 3, 3, ".gz") != 0) return raw;
    z_stream z{};
    inflateInit2(&z, 16 + 15); // gzip wrapper
    Bytes out;
    uint8_t chunk[1 << 16];
    z.next_in = raw.data();
    z.avail_in = static_cast<uInt>(raw.size());
    int r = Z_OK;
    // Unpacks in pieces of 64 KiB, because the final size is not known beforehand. What a round
    // produced is the chunk's size less the room left: 100000 bytes arrive as 65536 and then
    // 34464. A truncated file runs out of input, inflate stops returning Z_OK, and the partial
    // result is dropped below.
    do {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        r = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
    } while (r == Z_OK);
    inflateEnd(&z);
    return r == Z_STREAM_END ? out : Bytes{};
}

// Per file: our level-6 bytes over zlib's, and our deflate time over zlib's and libdeflate's (best of a
// few calls by turns). The totals weigh every file by its bytes.
constexpr int kCorpusCalls = 7;

// One zlib state and one libdeflate compressor serve all files, so their setup stays out of the
// times.
void PrintCorpus() {
    using Clock = std::chrono::steady_clock;
    z_stream z{};
    deflateInit2(&z, kZlibLevel, Z_DEFLATED, kRawWindowBits, kZlibMemLevel, Z_DEFAULT_STRATEGY);
    libdeflate_compressor* c = libdeflate_alloc_compressor(kZlibLevel);
    std::printf("\n%-58s %9s %9s %9s %8s %8s\n", "real file (level 6)", "bytes", "ours", "zlib", "size",
                "time z/ld");
    double sumOurs = 0, sumZlib = 0, sumIn = 0, tOurs = 0, tZlib = 0, tLd = 0;
    for (const char* path : kCorpus) {
        const Bytes data = ReadWhole(path);
        if (data.empty()) {
            std::printf("%-58s not on this machine, left out\n", path);
            continue;
        }
        Bytes ours, theirs, ld(libdeflate_deflate_compress_bound(c, data.size()));
        size_t nOurs = 0, nZlib = 0;
        double best[3] = {1e30, 1e30, 1e30};
        for (int call = 0; call < kCorpusCalls; ++call) {
            // Four time stamps bound three calls, each stamp ending one measurement and starting
            // the next. The slots of best are ours, zlib and libdeflate, in that order.
            auto t0 = Clock::now();
            // Counted without the header, to match zlib's raw size; the round-trip check adds it
            // back because our inflater wants the framed buffer.
            nOurs = OurDeflate(data, ours) - Deflater::kHeaderBytes;
            auto t1 = Clock::now();
            nZlib = ZlibDeflate(z, data, theirs);
            auto t2 = Clock::now();
            benchmark::DoNotOptimize(libdeflate_deflate_compress(c, data.data(), data.size(), ld.data(), ld.size()));
            auto t3 = Clock::now();
            best[0] = std::min(best[0], std::chrono::duration<double>(t1 - t0).count());
            best[1] = std::min(best[1], std::chrono::duration<double>(t2 - t1).count());
            best[2] = std::min(best[2], std::chrono::duration<double>(t3 - t2).count());
        }
        // The stream must give the input back, or its size means nothing.
        Bytes back(data.size());
        if (OurInflater().DecompressBuffer(back.data(), static_cast<uint32_t>(back.size()), ours.data(),
                                           static_cast<uint32_t>(nOurs + Deflater::kHeaderBytes), false) !=
                Inflater::kOk ||
            back != data)
            std::printf("%-58s OUR STREAM DOES NOT ROUND-TRIP\n", path);
        std::printf("%-58s %9zu %9zu %9zu %8.4f %4.2f/%4.2f\n", path, data.size(), nOurs, nZlib,
                    static_cast<double>(nOurs) / nZlib, best[0] / best[1], best[0] / best[2]);
        // The last row divides sums and does not average the ratios. Files of 100 against 100 and
        // 900 against 1000 bytes give 1000/1100, about 0.909, where the mean of the ratios would
        // be 0.95.
        sumOurs += nOurs;
        sumZlib += nZlib;
        sumIn += data.size();
        tOurs += best[0];
        tZlib += best[1];
        tLd += best[2];
    }
    // With no file read the sums are zero, so the row is left out and nothing is divided by zero.
    if (sumZlib > 0)
        std::printf("%-58s %9.0f %9.0f %9.0f %8.4f %4.2f/%4.2f\n", "all", sumIn, sumOurs, sumZlib,
                    sumOurs / sumZlib, tOurs / tZlib, tOurs / tLd);
    libdeflate_free_compressor(c);
    deflateEnd(&z);
}

} // namespace

// The order matters: the benchmarks fill both the reporter's times and the streams in Inputs(),
// and the tables are made from those. The comparisons by turns and the corpus run last, on their
// own clocks.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-8s %-10s %14s %14s %14s\n", "input", "against", "deflate time", "deflate size",
                "inflate time");
    for (size_t i = 0; i < Inputs().size(); ++i) {
        const Input& in = Inputs()[i];
        char arg[32];
        std::snprintf(arg, sizeof arg, "/%zu", i);
        // Either reference can be the second name, despite the parameter's own. A benchmark that
        // was filtered out or failed has no entry, and the ratio is then 0.
        auto ratio = [&](const char* ours, const char* zlib) {
            const auto a = reporter.times.find(std::string(ours) + arg);
            const auto b = reporter.times.find(std::string(zlib) + arg);
            return a != reporter.times.end() && b != reporter.times.end() && b->second > 0
                       ? a->second / b->second
                       : 0.0;
        };
        // Also 0 when either stream is missing; testing for that first keeps the header
        // subtraction and the division valid.
        auto size = [&](const Bytes& theirs) {
            return theirs.empty() || in.ours.empty()
                       ? 0.0
                       : static_cast<double>(in.ours.size() - Deflater::kHeaderBytes) / theirs.size();
        };
        std::printf("%-8s %-10s %14.3f %14.4f %14.3f\n", in.name.c_str(), "zlib",
                    ratio("BM_DeflateOurs", "BM_DeflateZlib"), size(in.zlib), ratio("BM_InflateOurs", "BM_InflateZlib"));
        std::printf("%-8s %-10s %14.3f %14.4f %14.3f\n", in.name.c_str(), "libdeflate",
                    ratio("BM_DeflateOurs", "BM_DeflateLibdeflate"), size(in.libdeflate),
                    ratio("BM_InflateOurs", "BM_InflateLibdeflate"));
    }
    std::printf("(ours / the reference at level 6; below 1 is better for us)\n");
    for (size_t i = 0; i < Inputs().size(); ++i)
        if (Inputs()[i].name == "random") {
            const auto a = reporter.times.find("BM_DeflateOurs/" + std::to_string(i));
            const auto b = reporter.times.find("BM_DeflateLibdeflate/" + std::to_string(i));
            const double r = a != reporter.times.end() && b != reporter.times.end() && b->second > 0
                                 ? a->second / b->second
                                 : 0.0;
            bench::PrintGoal("deflate level 6, random data / libdeflate", r, bench::Goal::kAtMost, 1.5, " x");
        }
    std::printf("inflate, best of %d calls by turns, ours / libdeflate:", kAlternatingCalls);
    for (Input& in : Inputs()) {
        // BestOfAlternating reads our stream without making it, so it is made here if a filter
        // skipped the benchmarks that do.
        if (in.ours.empty()) in.ours.resize(OurDeflate(in.data, in.ours));
        std::printf(" %s %.3f", in.name.c_str(), BestOfAlternating(in));
    }
    std::printf("\n");
    std::printf("deflate, best of %d calls by turns, ours / libdeflate:", kAlternatingDeflates);
    // An input whose stream failed the check shows as -1.000 here, with the reason on stderr.
    for (const Input& in : Inputs())
        std::printf(" %s %.3f", in.name.c_str(), BestOfAlternatingDeflate(in));
    std::printf("\n");
    PrintCorpus();
    benchmark::Shutdown();
    return 0;
}
