/*
 * Tests the data streams behind a registry entry: which kind each policy makes, what reads answer
 * at and past the end of a file, and how streams behave when files are re-opened, replaced or held
 * back. Most tests put cities.dat on the device, set its policy, register the files and open the
 * entry, which hands out one stream with a use that the test gives back. The last tests run
 * readers and openers on several threads, one of them on a fake clock so that its waiting is
 * exact.
 */
#include "data/DataStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <latch>
#include <thread>
#include <vector>

#include "DataTestDevice.h"
#include "data/DataFileRegistry.h"
#include "testsupport/FakeClock.h"

namespace {

using datatest::Pattern;
using datatest::TestDevice;

constexpr int32_t kCities = DataFileId::kCities; // cities.dat, CitiesDir
constexpr const char* kCitiesName = "cities.dat";
// Differs from zero and from the pattern bytes at the places where it is checked, so a byte that a
// read has written or cleared shows.
constexpr uint8_t kUntouched = 0xAA;

class DataStreamTest : public ::testing::Test {
protected:
    // The cities file under the policy, registered afresh, with one use held.
    DataStream* OpenCities(int32_t policy, const std::string& bytes) {
        // File and policy are in place before the entry is registered and opened. The caller owes
        // one ReleaseUse for a stream that is not null.
        m_device.Put(kCitiesName, bytes);
        m_device.SetPolicy(kCitiesName, policy);
        m_registry.RegisterFixedFiles();
        DataFileEntry* entry = m_registry.GetEntry(kCities);
        return entry ? entry->Open() : nullptr;
    }

    // Declared before the registry, so the streams the registry holds go before the device does.
    TestDevice m_device;
    DataFileRegistry m_registry;
};

TEST_F(DataStreamTest, EachPolicyMakesItsKindOfStream) {
    struct Case {
        int32_t setting;
        bool memory, file, onDemand;
    };
    // Setting 2 is expected to pass both casts, because the on-demand stream is also a file
    // stream. Setting 4 behaves like 1, and the values outside 0, 1, 2 and 4 give no stream.
    const Case cases[] = {
        {0, true, false, false},   {1, false, true, false},  {2, false, true, true},
        {4, false, true, false},   {3, false, false, false}, {5, false, false, false},
        {-1, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        // A new registry for each case: an id can be registered only once, so a used one would
        // keep the entry of the case before.
        DataFileRegistry registry;
        m_device.Put(kCitiesName, "0123456789");
        m_device.SetPolicy(kCitiesName, c.setting);
        registry.RegisterFixedFiles();
        DataStream* stream = registry.GetEntry(kCities)->Open();
        EXPECT_EQ(dynamic_cast<MemoryDataStream*>(stream) != nullptr, c.memory);
        EXPECT_EQ(dynamic_cast<FileDataStream*>(stream) != nullptr, c.file);
        EXPECT_EQ(dynamic_cast<OnDemandDataStream*>(stream) != nullptr, c.onDemand);
        // The casts above have already answered null for a null stream, and there is nothing to
        // read or give back.
        if (stream == nullptr) continue;
        char bytes[4] = {};
        EXPECT_EQ(stream->ReadAt(6, bytes, 4), 4u);
        EXPECT_EQ(std::string(bytes, 4), "6789");
        stream->ReleaseUse();
    }
}

TEST_F(DataStreamTest, ReadsNearTheEndAnswerTheBytesThatAreThere) {
    // Memory streams zero what lies past the end; file streams leave the caller's bytes alone.
    for (int32_t policy : {DataFilePolicy::kMemory, DataFilePolicy::kFile, DataFilePolicy::kOnDemand}) {
        SCOPED_TRACE(policy);
        DataFileRegistry registry;
        m_device.Put(kCitiesName, Pattern(100));
        m_device.SetPolicy(kCitiesName, policy);
        registry.RegisterFixedFiles();
        DataStream* stream = registry.GetEntry(kCities)->Open();
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->GetSize(), 100u);
        uint8_t buffer[8];
        std::memset(buffer, kUntouched, sizeof buffer);
        // Bytes 97 to 104 are asked for and the file ends after 99, so three are there.
        ASSERT_EQ(stream->ReadAt(97, buffer, 8), 3u);
        EXPECT_EQ(buffer[0], 97);
        EXPECT_EQ(buffer[2], 99);
        uint8_t rest = policy == DataFilePolicy::kMemory ? 0 : kUntouched;
        for (int i = 3; i < 8; ++i)
            EXPECT_EQ(buffer[i], rest) << i;
        EXPECT_EQ(stream->ReadAt(100, buffer, 8), 0u);
        // Adding the length to this offset would wrap round to 7, so an end check made by plain
        // addition would let the read through.
        EXPECT_EQ(stream->ReadAt(UINT64_MAX, buffer, 8), 0u);
        EXPECT_EQ(stream->ReadAt(0, nullptr, 8), 0u);
        stream->ReleaseUse();
    }
}

TEST_F(DataStreamTest, AMissingFileGivesAnEmptyStream) {
    for (int32_t policy : {DataFilePolicy::kMemory, DataFilePolicy::kFile, DataFilePolicy::kOnDemand}) {
        SCOPED_TRACE(policy);
        DataFileRegistry registry;
        // Only the policy is set and no file is put. The stream must exist all the same: a null
        // from Open is the answer of a policy without stream, not of a missing file.
        m_device.SetPolicy(kCitiesName, policy);
        registry.RegisterFixedFiles();
        DataStream* stream = registry.GetEntry(kCities)->Open();
        ASSERT_NE(stream, nullptr) << "the stream exists, the file does not";
        EXPECT_EQ(stream->GetSize(), 0u);
        char buffer[4];
        EXPECT_EQ(stream->ReadAt(0, buffer, 4), 0u);
        stream->ReleaseUse();
    }
}

TEST_F(DataStreamTest, AFileCutShortUnderAReaderAnswersWhatItStillHolds) {
    // Larger than the C library's read-ahead, so that the reads past the cut reach the file.
    constexpr uint32_t kSize = 64 * 1024;
    constexpr uint32_t kCut = 40010;
    DataStream* stream = OpenCities(DataFilePolicy::kFile, Pattern(kSize));
    ASSERT_NE(stream, nullptr);
    // Cuts the file from outside while the stream has it open and still knows the old size.
    std::filesystem::resize_file(m_device.HostPath(kCitiesName), kCut);
    uint8_t buffer[20];
    std::memset(buffer, kUntouched, sizeof buffer);
    // Asks for bytes 40000 to 40019; the cut file ends after 40009, so ten arrive.
    EXPECT_EQ(stream->ReadAt(kCut - 10, buffer, 20), 10u);
    // Pattern repeats every 251 bytes, so byte 40009 holds 100.
    EXPECT_EQ(buffer[9], (kCut - 1) % 251);
    EXPECT_EQ(buffer[10], kUntouched);
    EXPECT_EQ(stream->GetSize(), kCut) << "the short read opened the file again";
    EXPECT_EQ(stream->ReadAt(kCut, buffer, 8), 0u);
    stream->ReleaseUse();
}

TEST_F(DataStreamTest, AnOnDemandFileIsOpenWhileItIsUsed) {
    // Open has already taken one use. The file has to stay open while the count goes from 1 to 2
    // and back, and close when it reaches 0.
    auto* stream = dynamic_cast<OnDemandDataStream*>(OpenCities(DataFilePolicy::kOnDemand, Pattern(64)));
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->IsFileOpen());
    DataFileEntry* entry = m_registry.GetEntry(kCities);
    EXPECT_EQ(entry->Open(), stream);
    EXPECT_EQ(stream->UseCount(), 2);
    EXPECT_EQ(stream->RefCount(), 3) << "the registry's reference and two uses";
    stream->ReleaseUse();
    EXPECT_TRUE(stream->IsFileOpen());
    stream->ReleaseUse();
    EXPECT_FALSE(stream->IsFileOpen());
    EXPECT_EQ(stream->GetSize(), 64u) << "the size stays while the file is closed";
    m_registry.ReopenAll();
    EXPECT_FALSE(stream->IsFileOpen()) << "a re-open leaves an unused file closed";

    // The file grows while the stream has it closed. The remembered size of 64 is replaced only
    // when the next use opens the file.
    m_device.Put(kCitiesName, Pattern(80));
    EXPECT_EQ(entry->Open(), stream);
    EXPECT_TRUE(stream->IsFileOpen());
    EXPECT_EQ(stream->GetSize(), 80u) << "opened afresh";
    stream->ReleaseUse();
}

TEST_F(DataStreamTest, ReopenAllReadsAReplacedFileAfresh) {
    for (int32_t policy : {DataFilePolicy::kMemory, DataFilePolicy::kFile}) {
        SCOPED_TRACE(policy);
        DataFileRegistry registry;
        m_device.Put(kCitiesName, "old!");
        m_device.SetPolicy(kCitiesName, policy);
        registry.RegisterFixedFiles();
        DataStream* stream = registry.GetEntry(kCities)->Open();
        ASSERT_NE(stream, nullptr);
        // Replaced by a new file (the open one keeps its old contents on this platform).
        std::filesystem::remove(m_device.HostPath(kCitiesName));
        m_device.Put(kCitiesName, "fresh");
        // All zero, so the text stays terminated. The first read asks for five bytes of a
        // four-byte file, and the fifth is zero whether the stream clears it or leaves it alone.
        char text[8] = {};
        stream->ReadAt(0, text, 5);
        EXPECT_STREQ(text, "old!");
        registry.ReopenAll();
        // The stream is the same object as before: a use taken before the re-open stays good and
        // sees the new contents.
        EXPECT_EQ(stream->GetSize(), 5u);
        EXPECT_EQ(stream->ReadAt(0, text, 5), 5u);
        EXPECT_STREQ(text, "fresh");
        stream->ReleaseUse();
    }
}

TEST_F(DataStreamTest, AStreamMadeWhileTheGateIsHeldWaitsToo) {
    m_device.Put(kCitiesName, "x");
    m_registry.RegisterFixedFiles();
    // The gate is closed before the stream exists, so the stream has to take over the registry's
    // present state when it is made. SetReady answers the state just set.
    EXPECT_EQ(m_registry.SetReady(DataStream::kHeld), DataStream::kHeld);
    DataStream* stream = m_registry.GetEntry(kCities)->Open();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Ready(), DataStream::kHeld);
    m_registry.SetReady(DataStream::kReady);
    EXPECT_EQ(stream->Ready(), DataStream::kReady);
    stream->ReleaseUse();
}

// ---- threads ----

TEST_F(DataStreamTest, ConcurrentHeldReadersWaitUntilTheGateOpens) {
    // Made before the reader thread starts, so that the reader's waits run on this clock, which
    // moves only through Advance.
    testsupport::FakeClock clock;
    DataStream* stream = OpenCities(DataFilePolicy::kFile, "abcd");
    ASSERT_NE(stream, nullptr);
    m_registry.SetReady(DataStream::kHeld);
    // Looked at while the reader is running, hence atomic. The text and the count are plain, since
    // they are read only after join.
    std::atomic<bool> done{false};
    char text[5] = {};
    uint32_t got = 0;
    std::thread reader([&] {
        got = stream->ReadAt(0, text, 4);
        done = true;
    });
    uint64_t firstLook = clock.NowMs() + DataStream::kReadyPollMs;
    // Time may move only once the reader is asleep. Advancing earlier would shift the moment its
    // sleep ends, and the next wait would look for the wrong time.
    ASSERT_TRUE(clock.WaitForSleeperUntil(firstLook));
    clock.Advance(DataStream::kReadyPollMs);
    // It looked, found the gate still held and went back to sleep.
    ASSERT_TRUE(clock.WaitForSleeperUntil(firstLook + DataStream::kReadyPollMs));
    EXPECT_FALSE(done);
    // Opened before the clock moves, so the reader finds the gate open at its very next look.
    m_registry.SetReady(DataStream::kReady);
    clock.Advance(DataStream::kReadyPollMs);
    reader.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(got, 4u);
    EXPECT_STREQ(text, "abcd");
    stream->ReleaseUse();
}

TEST_F(DataStreamTest, ConcurrentOpenersOfOneFileShareOneStream) {
    constexpr int kThreads = 8;
    for (int32_t policy : {DataFilePolicy::kMemory, DataFilePolicy::kFile, DataFilePolicy::kOnDemand}) {
        SCOPED_TRACE(policy);
        DataFileRegistry registry;
        m_device.Put(kCitiesName, Pattern(32));
        m_device.SetPolicy(kCitiesName, policy);
        registry.RegisterFixedFiles();
        DataFileEntry* entry = registry.GetEntry(kCities);
        DataStream* got[kThreads] = {};
        // Holds every thread back until all eight have arrived, so that their Open calls fall
        // together.
        std::latch start(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                // Each thread writes its own slot and the slots are read after the joins, so no
                // lock is needed.
                got[i] = entry->Open();
            });
        for (std::thread& t : threads)
            t.join();
        ASSERT_NE(got[0], nullptr);
        for (DataStream* stream : got)
            EXPECT_EQ(stream, got[0]);
        // Eight uses and the registry's own reference make nine.
        EXPECT_EQ(got[0]->RefCount(), kThreads + 1) << "the losers' streams are gone, not counted";
        for (DataStream* stream : got)
            stream->ReleaseUse();
    }
}

TEST_F(DataStreamTest, ConcurrentReadersSeeWholeDataWhileFilesAreReopened) {
    constexpr int kReaders = 4;
    constexpr int kReadsEach = 400;
    constexpr int kReopens = 50;
    constexpr uint32_t kSize = 4096;
    const std::string bytes = Pattern(kSize);
    for (int32_t policy : {DataFilePolicy::kMemory, DataFilePolicy::kFile, DataFilePolicy::kOnDemand}) {
        SCOPED_TRACE(policy);
        DataFileRegistry registry;
        // The contents stay the same through all the re-opens, so any differing byte means that a
        // read was disturbed by one.
        m_device.Put(kCitiesName, bytes);
        m_device.SetPolicy(kCitiesName, policy);
        registry.RegisterFixedFiles();
        DataFileEntry* entry = registry.GetEntry(kCities);
        // The readers only count their failures; the total is checked once they have all been
        // joined.
        std::atomic<int> bad{0};
        std::vector<std::thread> readers;
        for (int r = 0; r < kReaders; ++r)
            readers.emplace_back([&, r] {
                DataStream* stream = entry->Open();
                if (stream == nullptr) {
                    ++bad;
                    return;
                }
                for (int i = 0; i < kReadsEach; ++i) {
                    // Spreads the readers over the file, each on its own course. The remainder is
                    // at most 4079, so sixteen bytes always fit into the 4096. Reader 1 in round
                    // 30 has 977 + 3930 = 4907, which gives offset 827.
                    uint32_t offset = uint32_t((r * 977 + i * 131) % (kSize - 16));
                    char buffer[16];
                    // A short read counts as bad as well, even when the bytes that did arrive are
                    // right.
                    if (stream->ReadAt(offset, buffer, 16) != 16 ||
                        std::memcmp(buffer, bytes.data() + offset, 16) != 0)
                        ++bad;
                }
                stream->ReleaseUse();
            });
        for (int i = 0; i < kReopens; ++i)
            registry.ReopenAll();
        for (std::thread& t : readers)
            t.join();
        EXPECT_EQ(bad.load(), 0);
    }
}

} // namespace
