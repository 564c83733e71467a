// Our SHA-1 beside OpenSSL's on 1 MB buffers, on the SHA instructions where the processor has them
// and in portable code; prints how many times longer ours takes, after checking both digests agree.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "PairedRatios.h"
#include "dqorutil/Sha1.h"

namespace {

constexpr size_t kBufferBytes = 1 << 20;

const std::vector<uint8_t>& Buffer() {
    static const std::vector<uint8_t> buffer = [] {
        std::vector<uint8_t> b(kBufferBytes);
        uint32_t x = 2463534242u;
        for (uint8_t& v : b) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            v = static_cast<uint8_t>(x);
        }
        return b;
    }();
    return buffer;
}

// Our digest of the buffer equals OpenSSL's.
bool SameDigestAsOpenSsl(const std::vector<uint8_t>& data) {
    uint8_t ours[kSha1DigestBytes];
    Sha1Context ctx;
    Sha1Init(&ctx);
    Sha1Update(&ctx, data.data(), static_cast<uint32_t>(data.size()));
    Sha1Final(&ctx, ours);
    uint8_t theirs[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    return EVP_Digest(data.data(), data.size(), theirs, &n, EVP_sha1(), nullptr) == 1 && n == kSha1DigestBytes &&
           std::memcmp(ours, theirs, kSha1DigestBytes) == 0;
}

void BM_Sha1Ours(benchmark::State& state) {
    Sha1UseHardware(state.range(0) != 0);
    const std::vector<uint8_t>& data = Buffer();
    if (!SameDigestAsOpenSsl(data)) {
        Sha1UseHardware(true);
        state.SkipWithError("the digest differs from OpenSSL's: not compared");
        return;
    }
    uint8_t digest[kSha1DigestBytes];
    for (auto _ : state) {
        Sha1Context ctx;
        Sha1Init(&ctx);
        Sha1Update(&ctx, data.data(), static_cast<uint32_t>(data.size()));
        Sha1Final(&ctx, digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
    Sha1UseHardware(true);
}

void BM_Sha1OpenSsl(benchmark::State& state) {
    const std::vector<uint8_t>& data = Buffer();
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    for (auto _ : state) {
        EVP_Digest(data.data(), data.size(), digest, &n, EVP_sha1(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

// 1: the SHA instructions where present; 0: the portable code.
BENCHMARK(BM_Sha1Ours)->Arg(1)->Arg(0);
BENCHMARK(BM_Sha1OpenSsl);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    PairedRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto theirs = reporter.times.find("BM_Sha1OpenSsl");
    for (const auto& [name, label] : {std::pair{"BM_Sha1Ours/1", Sha1HardwareAvailable() ? "SHA instructions" : "portable (no SHA instructions)"},
                                      std::pair{"BM_Sha1Ours/0", "portable"}}) {
        auto ours = reporter.times.find(name);
        if (ours != reporter.times.end() && theirs != reporter.times.end() && theirs->second > 0)
            std::printf("SHA-1 on 1 MB, %s: ours / OpenSSL time ratio = %.2f\n", label, ours->second / theirs->second);
    }
    return 0;
}
