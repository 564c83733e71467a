/*
 * Checks the synonym table that rewrites whole words of a street text, one file row at a time. A
 * row holds the canonical word first and its alternatives after it, parted by slashes. Most tests
 * load rows straight from memory through LoadText and collect the results with Variants. The
 * fixture at the end sets up a config store and a temporary device root to test loading from a
 * file.
 */
#include "geocode/address/WordSynonyms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/DQorUtil.h"
#include "platform/fs/DeviceFiles.h"
#include "testsupport/TempDir.h"

namespace {

// Every variant of a text, in row order.
std::vector<std::string> Variants(const WordSynonyms& table, const std::string& text) {
    CWideString in;
    in.AssignNarrow(text.c_str());
    std::vector<std::string> out;
    // NextVariant moves the cursor past the rows it has tried, so when it returns false the cursor
    // must stand at the row count.
    int32_t cursor = 0;
    CWideString variant;
    while (table.NextVariant(in, variant, &cursor))
        out.push_back(variant.GetNarrowText());
    EXPECT_EQ(cursor, table.RowCount());
    return out;
}

// The size is passed along with the bytes, so a zero byte inside the text does not end it early.
int LoadText(WordSynonyms& table, const std::string& text) {
    return table.LoadImage(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The text comes back in upper case, but the inserted word keeps the spelling of its row. In "st.
// louis" the full stop belongs to the word, so only the alternative "St." matches and the ST of
// the first row does not.
TEST(WordSynonyms, AnAlternativeThatIsAWholeWordIsReplaced) {
    WordSynonyms table;
    ASSERT_EQ(LoadText(table, "STREET/ST/STR\nSaint/St./Snt\n"), WordSynonymsResult::kLoaded);
    EXPECT_EQ(table.RowCount(), 2);
    struct {
        const char* text;
        std::vector<std::string> variants;
    } cases[] = {
        {"Main St", {"MAIN STREET"}},
        {"East Main St", {"EAST MAIN STREET"}}, // the ST inside EAST is no word
        {"St Louis Ave", {"STREET LOUIS AVE"}},
        {"Main St,Springfield", {"MAIN STREET ,SPRINGFIELD"}}, // the comma ends the word before it
        {"Springfield,Main St", {}},                           // only the word before the comma counts
        {"st. louis", {"Saint LOUIS"}},                        // the canonical text as the file spells it
        {"Strasse", {}},
    };
    for (auto& c : cases)
        EXPECT_EQ(Variants(table, c.text), c.variants) << c.text;
}

// The alternative has 17 letters and only its first 14, A to N, are compared. The text's word must
// also end there, so the full 17 letters do not match.
TEST(WordSynonyms, AlternativesCountForFourteenCharacters) {
    WordSynonyms table;
    ASSERT_EQ(LoadText(table, "SHORT/ABCDEFGHIJKLMNOPQ"), WordSynonymsResult::kLoaded);
    EXPECT_EQ(Variants(table, "x abcdefghijklmn y"), std::vector<std::string>{"X SHORT Y"});
    EXPECT_EQ(Variants(table, "x abcdefghijklmnopq y"), std::vector<std::string>{}) << "not a word of 14";
}

TEST(WordSynonyms, RowsKeepEveryByteOfTheFile) {
    WordSynonyms table;
    ASSERT_EQ(LoadText(table, "A/B\nCC/D"), WordSynonymsResult::kLoaded);
    EXPECT_STREQ(table.Row(1), "CC/D") << "a last line without its line end keeps its last character";
    EXPECT_EQ(table.RowWidth(), 4);
    ASSERT_EQ(LoadText(table, "A/B\r\n"), WordSynonymsResult::kLoaded);
    EXPECT_EQ(table.RowCount(), 1) << "the final line end is no row";
    // The length of 6 counts the zero byte, which then ends the row when it is read as a C string.
    ASSERT_EQ(LoadText(table, std::string("A/B\0C\n", 6)), WordSynonymsResult::kLoaded);
    EXPECT_STREQ(table.Row(0), "A/B");
    EXPECT_EQ(LoadText(table, ""), WordSynonymsResult::kEmpty);
    EXPECT_EQ(table.RowCount(), 0);
    // One row more than the limit. The load fails and leaves no rows behind, not even those that
    // would have fitted.
    EXPECT_EQ(LoadText(table, std::string(WordSynonyms::kMaxRows, '\n') + "x"), WordSynonymsResult::kTooManyRows);
    EXPECT_EQ(table.Row(0), nullptr);
    ASSERT_EQ(LoadText(table, "//\n/"), WordSynonymsResult::kLoaded);
    EXPECT_EQ(Variants(table, "a b"), std::vector<std::string>{}) << "empty alternatives match nothing";
}

class WordSynonymsFile : public ::testing::Test {
protected:
    // m_defaults is declared before m_registered and m_store because both use it while they are
    // being initialised.
    WordSynonymsFile() : m_registered(ConfigDefaults::RegisterAll(m_defaults) == 1), m_store(&m_defaults, "/") {
        DQorUtil::Instance().AddRef();
        platform::fs::SetDeviceRoot(m_dir.Path());
        m_store.SetAutoSave(false);
        SetConfigStoreInstance(&m_store);
        CWideString folder;
        folder.AssignNarrow("\\data\\");
        m_store.SetUserDirectory("LRGridDir", folder);
    }
    ~WordSynonymsFile() override {
        // The global pointer is cleared first, since the store it refers to is a member about to
        // be destroyed. The defaults are destroyed only if this fixture registered them.
        SetConfigStoreInstance(nullptr);
        platform::fs::SetDeviceRoot("");
        if (m_registered) ConfigDefaults::DestroyAll(m_defaults);
    }

    testsupport::TempDir m_dir;
    ConfigDefaults::Tables m_defaults;
    bool m_registered;
    ConfigStore m_store;
};

TEST_F(WordSynonymsFile, LoadResults) {
    WordSynonyms table;
    // A missing file also returns kLoaded, so only Loaded() tells it from a table that was read.
    EXPECT_EQ(table.Load(), WordSynonymsResult::kLoaded) << "no file: the geocoder works without";
    EXPECT_FALSE(table.Loaded());
    m_dir.Write("data/synonym.tab", "");
    EXPECT_EQ(table.Load(), WordSynonymsResult::kEmpty);
    m_dir.Write("data/synonym.tab", "STREET/ST\n");
    EXPECT_EQ(table.Load(), WordSynonymsResult::kLoaded);
    EXPECT_TRUE(table.Loaded());
    EXPECT_EQ(table.RowCount(), 1);
}

} // namespace
