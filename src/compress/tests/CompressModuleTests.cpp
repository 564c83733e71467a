/*
 * Exercises the buffer functions and the module object that owns a compressor and a decompressor.
 * The buffer tests go from exact bytes to round trips, where the length returned by compression
 * trims the buffer handed to decompression. Areas are filled beforehand with a marker value where
 * untouched bytes matter. The module tests then check reference counting on a local object and, on
 * the shared instance, that the two directions lock separately.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "TestData.h"
#include "compress/Compress.h"
#include "compress/api/CompressBuffer.h"
#include "dqorutil/DQorUtil.h"
#include "platform/kernel/WaitObjects.h"

using compresstest::Bytes;

namespace {

// The whole area counts as capacity, so it must hold at least 7 bytes; a result of 0 means
// failure.
uint32_t CompressInto(const Bytes& in, Bytes& area) {
    return Comp_CompressBuffer(area.data(), static_cast<uint32_t>(area.size()), in.data(),
                               static_cast<uint32_t>(in.size()));
}

} // namespace

TEST(CompressBuffer, KnownVectorsAndTooSmallArea) {
    Bytes area(64, 0xEE);
    // Even empty input yields a stream: 6 framing bytes plus the 2 bytes of an empty final block
    // give 8.
    ASSERT_EQ(CompressInto({}, area), 8u);
    // The four EE bytes are the prefill showing through: the compressor leaves the reserved bytes
    // unwritten.
    EXPECT_EQ(Bytes(area.begin(), area.begin() + 8), (Bytes{0x08, 0x00, 0xEE, 0xEE, 0xEE, 0xEE, 0x03, 0x00}));
    ASSERT_EQ(CompressInto(compresstest::FromString("abc"), area), 11u);
    EXPECT_EQ(Bytes(area.begin() + 6, area.begin() + 11), (Bytes{0x4B, 0x4C, 0x4A, 0x06, 0x00}));

    // Random bytes do not shrink, so 4000 of them cannot fit 2000. The stated capacity ends 32
    // bytes before the real end, and those bytes must keep their fill.
    const Bytes random = compresstest::RandomBytes(4000, 3);
    Bytes guarded(2000 + 32, 0x5C);
    EXPECT_EQ(Comp_CompressBuffer(guarded.data(), 2000, random.data(), 4000), 0u);
    EXPECT_EQ(Bytes(guarded.begin() + 2000, guarded.end()), Bytes(32, 0x5C));
}

TEST(CompressBuffer, RoundTripsSeparateAndInPlace) {
    const Bytes in = compresstest::TextLike(90000, 5);
    Bytes framed(in.size() + 1000);
    framed.resize(CompressInto(in, framed));
    ASSERT_GT(framed.size(), 6u);

    Bytes out(in.size());
    EXPECT_EQ(Comp_DecompressBuffer(out.data(), static_cast<uint32_t>(out.size()), framed.data(),
                                    static_cast<uint32_t>(framed.size()), 0),
              comp::kDecompressOk);
    EXPECT_EQ(out, in);

    // The area is exactly as long as the result, so the output, growing from the front, ends up
    // overwriting the compressed bytes at the back.
    Bytes area(in.size(), 0);
    std::copy(framed.begin(), framed.end(), area.end() - framed.size());
    EXPECT_EQ(Comp_DecompressBuffer(area.data(), static_cast<uint32_t>(area.size()),
                                    area.data() + area.size() - framed.size(),
                                    static_cast<uint32_t>(framed.size()), 1),
              comp::kDecompressOk);
    EXPECT_EQ(area, in);

    const Bytes stored = compresstest::Framed(1, {1, 2});
    EXPECT_EQ(Comp_DecompressBuffer(out.data(), 10, stored.data(), static_cast<uint32_t>(stored.size()), 0),
              comp::kDecompressFailed);
}

// The counted form tells how much a stream filled, so that a stream ending early shows.
TEST(CompressBuffer, TheCountedFormTellsTheBytesProduced) {
    const Bytes in = compresstest::TextLike(5000, 7);
    Bytes framed(in.size() + 1000);
    framed.resize(CompressInto(in, framed));
    // With 100 bytes to spare, a count of 5000 cannot be confused with the capacity of 5100.
    Bytes out(in.size() + 100);
    uint32_t produced = 99;
    EXPECT_EQ(Comp_DecompressBufferCounted(out.data(), static_cast<uint32_t>(out.size()), framed.data(),
                                           static_cast<uint32_t>(framed.size()), 0, &produced),
              comp::kDecompressOk);
    EXPECT_EQ(produced, in.size());
    const Bytes stored = compresstest::Framed(0, {1, 2, 3});
    EXPECT_EQ(Comp_DecompressBufferCounted(out.data(), 10, stored.data(), static_cast<uint32_t>(stored.size()), 0,
                                           &produced),
              comp::kDecompressOk);
    EXPECT_EQ(produced, 3u);
    const Bytes bad = compresstest::Framed(1, {1, 2});
    EXPECT_EQ(Comp_DecompressBufferCounted(out.data(), 10, bad.data(), static_cast<uint32_t>(bad.size()), 0,
                                           &produced),
              comp::kDecompressFailed);
    // The variable still held 3 from the call before, so 0 proves that a failure resets it.
    EXPECT_EQ(produced, 0u);
}

// A module of our own: the first accessor creates both objects, the last release destroys them and
// a shut-down module hands out nothing.
TEST(CompressModule, LifeCycle) {
    Compress module;
    EXPECT_STREQ(module.GetName(), "Compress");
    // Other holders may have references too, so only the difference from this starting count is
    // checked.
    const int utilityRefs = DQorUtil::Instance().RefCount();
    module.AddRef();
    EXPECT_EQ(DQorUtil::Instance().RefCount(), utilityRefs + 1) << "the utility module is its dependency";
    ASSERT_NE(module.GetDeflater(), nullptr);
    ASSERT_NE(module.GetInflater(), nullptr);
    EXPECT_NE(module.GetInflater()->inflater, nullptr);
    module.Release();
    EXPECT_EQ(DQorUtil::Instance().RefCount(), utilityRefs);
    EXPECT_EQ(module.GetDeflater(), nullptr);
    EXPECT_EQ(module.GetInflater(), nullptr);
}

// Compression and decompression have locks of their own: one does not wait for the other.
TEST(CompressModuleConcurrent, CompressionDoesNotWaitForDecompression) {
    Compress& module = Compress::Instance();
    // Has the objects created before the lock is taken, so the thread below only has to compress.
    ASSERT_NE(module.GetDeflater(), nullptr);
    platform::KernelEvent done(true, false);
    std::atomic<uint32_t> result{0};
    // Declared outside the block so that the join comes after the lock is released. If compression
    // did need that lock, the wait would time out after 30 seconds and the test would fail instead
    // of hanging.
    std::thread compressor;
    {
        CLockGuard decompressing(module.DecompressionLock());
        compressor = std::thread([&] {
            Bytes area(64);
            result = CompressInto(compresstest::FromString("abc"), area);
            done.Set();
        });
        // Must not be an ASSERT: returning early would destroy a thread that is still joinable,
        // which terminates the program.
        EXPECT_EQ(platform::WaitForSingleObject(&done, 30000), platform::kWaitObject0);
    }
    compressor.join();
    EXPECT_EQ(result.load(), 11u);
}
