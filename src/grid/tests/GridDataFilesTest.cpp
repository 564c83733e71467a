#include "grid/GridDataFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "GridFilesTestSupport.h"
#include "GridTestSupport.h"
#include "compress/Compress.h"
#include "compress/api/CompressBuffer.h"
#include "grid/GridIndex.h"

namespace {

using gridtest::Grid;
using gridtest::GridFolder;
using gridtest::ScriptedBox;

constexpr uint32_t kCompressible = 0x00000000; // level 0, north-west: deflates, decodes in place
constexpr uint32_t kNoisy = 0x00000001;        // south-west: stored, read into a buffer of its own
constexpr uint32_t kLayerOne = 0x10000000;     // layer 1 of the north-west cell only
constexpr const char* kPrompt =
    "Cannot find the data files at: \\NA\\data\\.  Please replace your data CD and retry.";

class GridDataFilesTest : public ::testing::Test {
public:
    void Write(MapSetStorage storage) {
        MapSetFileOptions options;
        options.storage = storage;
        m_grids = {Grid(kCompressible, 1, 20, 30000), Grid(kNoisy, 1, 3, 9000, true), Grid(kLayerOne, 1, 2)};
        ASSERT_EQ(m_folder.Write(m_grids, options), MapSetResult::kOk);
        m_set = std::make_unique<GridIndexSet>(GridFolder::kDeviceFolder, GridIndexSet::kWorld,
                                               GridIndexSources{4, &m_folder.Registry()});
    }
    GridDataFiles& Files() {
        if (!m_files)
            m_files =
                std::make_unique<GridDataFiles>(GridFolder::kDeviceFolder, m_folder.Sources(m_set.get()));
        return *m_files;
    }
    const std::vector<uint8_t>& Blob(uint32_t id) const {
        for (const MapSetGrid& g : m_grids)
            if (g.gridId == id) return g.blob;
        static const std::vector<uint8_t> none;
        return none;
    }
    // The bytes read, or empty for none; the buffer goes back to the heap.
    std::vector<uint8_t> Read(uint32_t id, bool compressed, uint32_t* size = nullptr) {
        uint32_t n = 0;
        uint8_t* p = compressed ? Files().GetCGD(id, &n) : Files().GetAGD(id, &n);
        if (size) *size = n;
        std::vector<uint8_t> bytes = p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
        Files().Heap().Free(p);
        return bytes;
    }
    uint32_t Number(uint32_t id) const { return uint32_t(m_set->FindGrid(id)); }
    uint16_t MethodOf(uint32_t id) {
        const uint32_t start = m_folder.ReadU32("00000000.cix", Number(id) * 8);
        return uint16_t(m_folder.ReadU32("00000000.cgd", start) & 0xFFFF);
    }

    GridFolder m_folder;
    gridtest::RecordingSink m_sink;
    ScriptedBox m_box;
    std::vector<MapSetGrid> m_grids;
    std::unique_ptr<GridIndexSet> m_set;
    std::unique_ptr<GridDataFiles> m_files;
};

TEST_F(GridDataFilesTest, CompressedGridsDecodeInPlaceAndIntoASeparateBuffer) {
    Write(MapSetStorage::kCompressed);
    EXPECT_EQ(MethodOf(kCompressible), 8) << "smaller than the blob: decoded in place";
    EXPECT_EQ(MethodOf(kNoisy), 0) << "stored: larger than the blob, read beside it";
    for (uint32_t id : {kCompressible, kNoisy, kLayerOne})
        EXPECT_EQ(Read(id, true), Blob(id)) << id;
    uint32_t size = 0;
    EXPECT_TRUE(Read(kCompressible, false, &size).empty()) << "no plain files";
    EXPECT_TRUE(m_sink.fatal.empty());
    EXPECT_TRUE(m_box.texts.empty());
}

TEST_F(GridDataFilesTest, ADeflatedBlockLargerThanItsGridIsReadBesideIt) {
    Write(MapSetStorage::kCompressed);
    // Noise deflated anyway: stored DEFLATE blocks make the block a little larger than the blob.
    const std::vector<uint8_t>& blob = Blob(kNoisy);
    std::vector<uint8_t> block(blob.size() + 64);
    DepHolder compressor;
    compressor.Hold(Compress::Instance());
    const uint32_t length =
        Comp_CompressBuffer(block.data(), uint32_t(block.size()), blob.data(), uint32_t(blob.size()));
    ASSERT_GT(length, blob.size());
    block.resize(length);
    std::ofstream(m_folder.Host("00000000.cgd"), std::ios::binary)
        .write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
    std::vector<uint8_t> index;
    const uint32_t k = Number(kNoisy);
    for (uint32_t i = 0; i <= k + 1; ++i) {
        gridtest::PutU32(index, i <= k ? 0 : length);
        gridtest::PutU32(index, i == k ? uint32_t(blob.size()) : 0);
    }
    std::ofstream(m_folder.Host("00000000.cix"), std::ios::binary)
        .write(reinterpret_cast<const char*>(index.data()), std::streamsize(index.size()));
    EXPECT_EQ(Read(kNoisy, true), blob);
    EXPECT_TRUE(m_sink.fatal.empty());
}

TEST_F(GridDataFilesTest, PlainGridsReadFromTheirOffsets) {
    Write(MapSetStorage::kPlain);
    for (uint32_t id : {kCompressible, kNoisy, kLayerOne}) {
        EXPECT_EQ(Read(id, false), Blob(id)) << id;
        EXPECT_EQ(Files().GetAGDSize(id), Blob(id).size());
    }
    EXPECT_TRUE(Read(kCompressible, true).empty()) << "no compressed files";
    EXPECT_TRUE(m_sink.fatal.empty());
}

TEST_F(GridDataFilesTest, ACellWithoutAGridOnALayerGivesNothingSilently) {
    Write(MapSetStorage::kBoth);
    const uint32_t missing = 0x10000001; // layer 1 of the south-west cell
    uint32_t size = 1;
    EXPECT_TRUE(Read(missing, false, &size).empty());
    EXPECT_EQ(size, 0u) << "equal offsets";
    EXPECT_TRUE(Read(missing, true, &size).empty());
    EXPECT_EQ(size, 0u) << "uncompressed size 0";
    EXPECT_TRUE(Read(0x00000003, true).empty()) << "not in the index";
    EXPECT_TRUE(m_sink.fatal.empty());
    EXPECT_TRUE(m_box.texts.empty());
}

TEST_F(GridDataFilesTest, BrokenBlocksAndIndexEntriesAreFatalMessages) {
    struct Case {
        const char* what;
        std::function<void(GridDataFilesTest&)> damage;
        std::string message;
    };
    const Case cases[] = {
        {"the next entry starts where this one does",
         [](GridDataFilesTest& t) {
             const uint32_t k = t.Number(kCompressible);
             t.m_folder.PatchU32("00000000.cix", (k + 1) * 8, t.m_folder.ReadU32("00000000.cix", k * 8));
         },
         "GetCGD: gridSize>0 but cgdsize=0 or s,e<0"},
        {"method 5",
         [](GridDataFilesTest& t) {
             const uint32_t start = t.m_folder.ReadU32("00000000.cix", t.Number(kCompressible) * 8);
             t.m_folder.Patch("00000000.cgd", start, {5, 0});
         },
         "Error decompressing data: 2"},
        {"a stream that ends before the size",
         [](GridDataFilesTest& t) {
             const uint32_t k = t.Number(kCompressible);
             t.m_folder.PatchU32("00000000.cix", k * 8 + 4,
                                 t.m_folder.ReadU32("00000000.cix", k * 8 + 4) + 4);
         },
         "Error decompressing data: 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_files.reset();
        m_sink.fatal.clear();
        Write(MapSetStorage::kCompressed);
        c.damage(*this);
        EXPECT_TRUE(Read(kCompressible, true).empty());
        ASSERT_EQ(m_sink.fatal.size(), 1u);
        EXPECT_EQ(m_sink.fatal[0], c.message);
    }
}

TEST_F(GridDataFilesTest, OffsetsPastThePlainFileGiveNothingWithoutAPrompt) {
    Write(MapSetStorage::kPlain);
    const uint32_t k = Number(kNoisy);
    m_folder.PatchU32("00000000.aix", (k + 1) * 4, m_folder.ReadU32("00000000.aix", (k + 1) * 4) + 100000);
    EXPECT_TRUE(Read(kNoisy, false).empty());
    EXPECT_TRUE(m_box.texts.empty());
}

TEST_F(GridDataFilesTest, AReadThatFailsOnceAsksForTheMediumAndRetries) {
    for (MapSetStorage storage : {MapSetStorage::kPlain, MapSetStorage::kCompressed}) {
        const bool compressed = storage == MapSetStorage::kCompressed;
        SCOPED_TRACE(compressed);
        m_files.reset();
        m_box.texts.clear();
        Write(storage);
        Files();
        m_folder.Script().failingFile = compressed ? "00000000.cgd" : "00000000.agd";
        m_folder.Script().failuresLeft = 1;
        EXPECT_EQ(Read(kNoisy, compressed), Blob(kNoisy));
        ASSERT_EQ(m_box.texts.size(), 1u);
        EXPECT_EQ(m_box.texts[0], kPrompt);
        EXPECT_EQ(m_box.titles[0], "Message");
        EXPECT_EQ(m_box.types[0], GridDataFiles::kPromptType);
    }
}

// Before the mend both read on for as long as the box answered Retry: the script cancels after many
// Retries so that the old behaviour shows as prompts and an exit rather than a hang.
TEST_F(GridDataFilesTest, AFileThatShrankIsBrokenAndAMissingMediumIsAskedForAFewTimes) {
    gridtest::ExitWatch exits;
    m_box.answers = std::vector<int>(50, ScriptedBox::kRetry);
    m_box.answers.push_back(ScriptedBox::kCancel);

    // A plain file cut short after the reader opened it: a broken grid, no prompt.
    Write(MapSetStorage::kPlain);
    GridDataFiles::Sources sources = m_folder.Sources(m_set.get());
    sources.plainFiles = nullptr; // a real file stream, which measures the file again when it reopens
    m_files = std::make_unique<GridDataFiles>(GridFolder::kDeviceFolder, sources);
    const uint32_t k = Number(kNoisy);
    std::filesystem::resize_file(m_folder.Host("00000000.agd"), m_folder.ReadU32("00000000.aix", k * 4) + 10);
    EXPECT_TRUE(Read(kNoisy, false).empty());
    EXPECT_TRUE(m_box.texts.empty());
    EXPECT_EQ(gridtest::ExitWatch::calls.load(), 0);

    // A compressed file whose reads keep failing with its size unchanged: the medium is away.
    m_files.reset();
    Write(MapSetStorage::kCompressed);
    Files();
    m_folder.Script().failingFile = "00000000.cgd";
    m_folder.Script().failuresLeft = 1000;
    EXPECT_TRUE(Read(kCompressible, true).empty());
    EXPECT_EQ(m_box.texts.size(), GridDataFiles::kMediumPrompts);
    EXPECT_EQ(gridtest::ExitWatch::calls.load(), 0);
}

TEST_F(GridDataFilesTest, CancelEndsTheProgram) {
    gridtest::ExitWatch exits;
    Write(MapSetStorage::kCompressed);
    Files();
    m_folder.Script().failingFile = "00000000.cgd";
    m_folder.Script().failuresLeft = 3;
    m_box.answers = {ScriptedBox::kRetry, ScriptedBox::kCancel};
    EXPECT_TRUE(Read(kCompressible, true).empty());
    EXPECT_EQ(m_box.texts.size(), 2u);
    EXPECT_EQ(gridtest::ExitWatch::calls.load(), 1);
    EXPECT_EQ(gridtest::ExitWatch::lastCode.load(), -1);
}

} // namespace
