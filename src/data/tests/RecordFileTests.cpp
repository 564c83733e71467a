#include "data/RecordFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "DataTestDevice.h"
#include "data/DataFileRegistry.h"

namespace {

using datatest::PutU16;
using datatest::PutU32;
using datatest::TestDevice;

// cities.dat is read through RecordFile<40>, cities.nms through the name window, tmc.idx through
// RecordFile12; in these tests every file is a watched memory stream.
constexpr int32_t kCities = DataFileId::kCities;
constexpr int32_t kNames = DataFileId::kCityNames;
constexpr int32_t kIndex = DataFileId::kTmcIndex;

class RecordFileTest : public ::testing::Test {
protected:
    void Register() { m_registry.RegisterFixedFiles(); }
    const datatest::WatchedStream::Log& Reads(const char* fileName) { return m_logs.Of(fileName); }

    TestDevice m_device;
    datatest::ReadLogs m_logs;
    DataFileRegistry m_registry{datatest::MakeWatchedStream, &m_logs};
};

// 12-byte index records of the given keys (grid id, link number), numbered in the last field.
std::string IndexFile(const std::vector<std::pair<uint32_t, uint16_t>>& keys) {
    std::string bytes;
    uint32_t n = 0;
    for (auto [grid, link] : keys) {
        PutU32(bytes, grid);
        PutU16(bytes, link);
        PutU16(bytes, 0xFFFF);
        PutU32(bytes, n++);
    }
    return bytes;
}

TEST_F(RecordFileTest, RecordsAreWholeOrAbsent) {
    // 100 bytes hold two 40-byte records and 20 bytes of a third that is cut short.
    m_device.Put("cities.dat", datatest::Pattern(100));
    Register();
    RecordFile<40> file(kCities, &m_registry);
    EXPECT_EQ(file.GetCount(), 2u);
    EXPECT_EQ(file.GetSizeBytes(), 100u);
    const uint8_t* record = file.Seek(1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record[0], 40);
    EXPECT_EQ(record[39], 79);
    EXPECT_EQ(file.Seek(2), nullptr) << "the cut record is no record";
    EXPECT_EQ(file.Current(), RecordFile<40>::kNoRecord);
    uint8_t buffer[3 * 40] = {};
    EXPECT_EQ(file.ReadOne(2, buffer), 0);
    EXPECT_EQ(file.ReadOne(1, buffer), 1);
    EXPECT_EQ(buffer[0], 40);
    EXPECT_EQ(file.Read(0, buffer, 3), 2u) << "whole records only";
    EXPECT_EQ(file.ReadFromStart(buffer, 1), 1u);
    EXPECT_EQ(file.Seek(3), nullptr);
}

TEST_F(RecordFileTest, TheCurrentRecordIsServedWithoutARead) {
    m_device.Put("cities.dat", datatest::Pattern(200));
    Register();
    RecordFile<40> file(kCities, &m_registry);
    ASSERT_NE(file.Seek(1), nullptr);
    ASSERT_NE(file.Seek(1), nullptr);
    EXPECT_EQ(Reads("cities.dat").size(), 1u);
    uint8_t buffer[40];
    file.ReadOne(3, buffer); // leaves the current record alone
    EXPECT_EQ(file.Current(), 1);
    ASSERT_NE(file.Seek(1), nullptr);
    EXPECT_EQ(Reads("cities.dat").size(), 2u);
    EXPECT_EQ(file.Seek(5), nullptr);
    EXPECT_EQ(file.Seek(5), nullptr);
    EXPECT_EQ(Reads("cities.dat").size(), 4u) << "a failed record is read again";
}

TEST_F(RecordFileTest, AFileWithoutStreamFailsEveryOperation) {
    m_device.SetPolicy("cities.dat", 3);
    Register();
    RecordFile<40> noStream(kCities, &m_registry);
    RecordFile<40> noFile(DataFileId::kNone, &m_registry);
    RecordFile<40> noEntry(24, &m_registry);
    for (RecordFile<40>* file : {&noStream, &noFile, &noEntry}) {
        uint8_t buffer[40];
        EXPECT_EQ(file->Seek(0), nullptr);
        EXPECT_EQ(file->GetCount(), 0u);
        EXPECT_EQ(file->Read(0, buffer, 1), 0u);
        EXPECT_EQ(file->ReadOne(0, buffer), 0);
        EXPECT_FALSE(file->Bind());
    }
}

TEST_F(RecordFileTest, TheFileIsBoundOnceAndItsUseGivenBack) {
    m_device.Put("cities.dat", datatest::Pattern(80));
    Register();
    DataStream* stream;
    {
        RecordFile<40> file(kCities, &m_registry);
        ASSERT_TRUE(file.Bind());
        stream = file.Stream();
        EXPECT_EQ(stream->RefCount(), 2);
        file.Seek(0);
        EXPECT_EQ(stream->RefCount(), 2);
        file.ReleaseStream();
        EXPECT_EQ(stream->RefCount(), 1);
        EXPECT_EQ(file.Current(), RecordFile<40>::kNoRecord) << "the record goes with its file";
        ASSERT_NE(file.Seek(0), nullptr) << "bound again";
    }
    EXPECT_EQ(stream->RefCount(), 1) << "the destructor gave the use back";
}

TEST_F(RecordFileTest, NamesAreReadThroughTheWindow) {
    // "Monaco" at 0, an 85-byte name at 7, "Eze" at the very end of the pool.
    std::string pool;
    pool += char(6);
    pool += "Monaco";
    pool += char(85);
    pool += std::string(85, 'n');
    size_t eze = pool.size();
    pool += char(3);
    pool += "Eze";
    m_device.Put("cities.nms", pool);
    Register();
    NameWindow names(kNames, &m_registry);
    uint32_t length = 99;
    const uint8_t* text = names.GetName(0, &length);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), length), "Monaco");
    EXPECT_EQ(Reads("cities.nms").size(), 1u) << "one read for a name that fits the window";

    text = names.GetName(7, &length);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(length, NameWindow::kWindowBytes) << "never beyond the window";
    EXPECT_EQ(text[0], 'n');

    text = names.GetName(uint32_t(eze), &length);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), length), "Eze");
    EXPECT_EQ(text[3], 0) << "past the end of the pool the window reads zeros";

    EXPECT_EQ(names.GetName(uint32_t(pool.size()), &length), nullptr);
    EXPECT_EQ(length, 0u);
}

TEST_F(RecordFileTest, ALengthBeyondThePoolIsCutToTheBytesThere) {
    std::string pool = "xx";
    pool += char(200);
    pool += "short";
    m_device.Put("cities.nms", pool);
    Register();
    NameWindow names(kNames, &m_registry);
    uint32_t length = 0;
    const uint8_t* text = names.GetName(2, &length);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), length), "short");
    EXPECT_EQ(names.Seek(0)[0], 'x') << "the window is addressed by byte offset";
}

TEST_F(RecordFileTest, FindFirstFindsTheFirstOfARun) {
    using Keys = std::vector<std::pair<uint32_t, uint16_t>>;
    struct Case {
        Keys keys;
        uint32_t grid;
        uint16_t link;
        int64_t first; // -1: not found
    };
    const Case cases[] = {
        {{{5, 1}}, 5, 1, 0},
        {{{5, 1}}, 5, 2, -1},
        {{{5, 1}, {5, 1}}, 5, 1, 0},
        {{{4, 9}, {5, 1}}, 5, 1, 1},
        {{{5, 1}, {5, 1}, {5, 1}}, 5, 1, 0},
        {{{5, 0}, {5, 1}, {5, 1}}, 5, 1, 1},
        {{{5, 1}, {5, 1}, {6, 0}, {7, 0}}, 5, 1, 0},
        {{{1, 0}, {5, 1}, {5, 1}, {5, 1}}, 5, 1, 1},
        {{{1, 0}, {2, 0}, {3, 0}, {5, 1}}, 5, 1, 3},
        {{{1, 0}, {2, 0}, {3, 0}, {5, 1}}, 0, 7, -1},             // smaller than every record
        {{{1, 0}, {2, 0}, {3, 0}, {5, 1}}, 9, 0, -1},             // greater than every record
        {{{1, 0}, {2, 0}, {3, 0}, {5, 1}}, 4, 0, -1},             // between two
        {{{1, 0xFFFF}, {2, 0}}, 2, 0, 1},                         // the link number compares unsigned
        {{{0x7FFFFFFF, 0}, {0x80000000u, 0}}, 0x80000000u, 0, 1}, // so does the grid id
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.keys.size() << " records, key " << c.grid << "/" << c.link);
        DataFileRegistry registry;
        m_device.Put("tmc.idx", IndexFile(c.keys));
        registry.RegisterFixedFiles();
        RecordFile12 index(kIndex, &registry);
        uint32_t at = 99;
        bool found = index.FindFirst(c.grid, c.link, index.GetCount(), &at);
        EXPECT_EQ(found, c.first >= 0);
        if (found) {
            EXPECT_EQ(at, uint32_t(c.first));
        }
    }
    RecordFile12 empty(kIndex, &m_registry);
    uint32_t at = 0;
    EXPECT_FALSE(empty.FindFirst(5, 1, 0, &at));
}

TEST_F(RecordFileTest, FindFirstAgreesWithAScanOverLargerFiles) {
    std::mt19937 rng(24);
    for (size_t size : {5u, 17u, 64u, 301u}) {
        std::vector<std::pair<uint32_t, uint16_t>> keys;
        for (size_t i = 0; i < size; ++i)
            keys.emplace_back(rng() % 12, uint16_t(rng() % 3));
        std::sort(keys.begin(), keys.end());
        DataFileRegistry registry;
        m_device.Put("tmc.idx", IndexFile(keys));
        registry.RegisterFixedFiles();
        RecordFile12 index(kIndex, &registry);
        for (uint32_t grid = 0; grid < 13; ++grid)
            for (uint16_t link = 0; link < 4; ++link) {
                auto it = std::lower_bound(keys.begin(), keys.end(), std::make_pair(grid, link));
                bool present = it != keys.end() && *it == std::make_pair(grid, link);
                uint32_t at = 0;
                ASSERT_EQ(index.FindFirst(grid, link, index.GetCount(), &at), present)
                    << size << " " << grid << "/" << link;
                if (present) {
                    EXPECT_EQ(at, uint32_t(it - keys.begin()));
                }
            }
    }
}

} // namespace
