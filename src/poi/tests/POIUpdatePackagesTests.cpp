/*
 * Writes small update files into a temporary device's save folders and checks which of them the
 * set manager lists, how it names them and which it deletes. The fixture points the two folder
 * settings at those folders, and a test may register sets whose data versions decide the fate of a
 * versioned file. A listing is then walked package by package and compared as "name|version"
 * strings. Cleanup is tested by marking some listed files as applied before the update is
 * finished, while the naming rules are tested on bare paths without any files.
 */
#include "poi/POIUpdatePackages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "POITestSupport.h"
#include "dqorutil/CHeap.h"
#include "poi/MainPOISet.h"
#include "poi/POISetManager.h"

namespace {

using poitest::U;
using poitest::W;

class UpdatePackagesTest : public poitest::PlacesFixture {
protected:
    // The base goes first because it creates the settings store that SetText writes to. The
    // settings take device paths, while the folders themselves are made through the host's path:
    // \save is Host("save").
    void SetUp() override {
        PlacesFixture::SetUp();
        SetText("Directories", "LRSaveDir", "\\save");
        SetText("Directories", "LRGlobalSaveDir", "\\global");
        std::filesystem::create_directories(Host("save"));
        std::filesystem::create_directories(Host("global"));
    }

    // The argument must not begin with a slash: joining an absolute path would drop the temporary
    // folder in front of it.
    std::filesystem::path Host(const std::string& relative) const {
        return std::filesystem::path(m_dir.Path()) / relative;
    }
    // The folder must exist already, as a stream that cannot open its file writes nothing and
    // reports nothing. The temporary stream closes at the end of the statement, so the file is
    // complete on return.
    void Put(const std::string& relative, const std::string& bytes = "name,lat,lon\nA,43.7,7.4\n") const {
        std::ofstream(Host(relative), std::ios::binary) << bytes;
    }
    bool Exists(const std::string& relative) const { return std::filesystem::exists(Host(relative)); }

    // A main set of that display name at that data version, registered.
    void AddSet(const char16_t* name, const char16_t* version) { AddSetTo(m_manager, name, version); }
    static void AddSetTo(POISetManager& manager, const char16_t* name, const char16_t* version) {
        std::u16string folder = u"\\sets\\";
        folder += name;
        POISet* set = CreateMainPOISet(W(name), manager.TakeSetId(), W(folder.c_str()), &manager);
        ASSERT_NE(set, nullptr);
        set->SetDisplayName(W(name));
        set->SetDataVersion(W(version));
        set->SetState(kPOISetOpen);
        ASSERT_GE(manager.RegisterSet(set), 0);
        // Read back after registration, so a version that was not kept fails here and not as a
        // puzzling listing later.
        ASSERT_EQ(U(set->GetDataVersion()), version);
    }

    std::vector<std::u16string> Listed() { return ListedBy(m_manager); }
    // A fresh listing stands before its first package, at index -1, so each read needs an advance
    // ahead of it. The checks are EXPECTs because a gtest ASSERT cannot be used in a function that
    // returns a value.
    static std::vector<std::u16string> ListedBy(POISetManager& manager) {
        std::vector<std::u16string> out;
        const int32_t count = manager.FindUpdatePackages();
        EXPECT_EQ(manager.PackageIndex(), -1);
        for (int32_t i = 0; i < count; ++i) {
            manager.AdvancePackage();
            UpdatePackage package;
            EXPECT_TRUE(manager.CurrentPackage(package));
            out.push_back(U(package.setName) + u"|" + U(package.dataVersion));
        }
        return out;
    }

    POISetManager m_manager;
};

TEST_F(UpdatePackagesTest, VersionAgainstTheSetSkipsListsOrDeletes) {
    // The file is at version 2.1 throughout. A set at 2.1 already has it, so it is skipped and
    // stays; a set at 2.0 is older, so it is listed; a set at 2.2 is newer, so the file is
    // deleted.
    const struct {
        const char16_t* setVersion;
        bool listed;
        bool fileStays;
    } cases[] = {{u"2.1", false, true}, {u"2.0", true, true}, {u"2.2", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setVersion, c.setVersion + 3));
        POISetManager manager;
        AddSetTo(manager, u"POI_Fuel", c.setVersion);
        // Written anew in each round, so no case depends on what the one before did to the file.
        Put("save/POI_Fuel_2.1.csv");
        // Making a main set reads the installed data set, which sets the folders again.
        SetText("Directories", "LRSaveDir", "\\save");
        SetText("Directories", "LRGlobalSaveDir", "\\global");
        const std::vector<std::u16string> listed = ListedBy(manager);
        EXPECT_EQ(listed.size(), c.listed ? 1u : 0u);
        if (c.listed && !listed.empty()) EXPECT_EQ(listed[0], u"POI_Fuel|2.1");
        EXPECT_EQ(Exists("save/POI_Fuel_2.1.csv"), c.fileStays);
    }
}

TEST_F(UpdatePackagesTest, ExtensionsCountLetterCaseAndAPathComesOnce) {
    Put("save/places.csv");
    Put("save/SHOUT.CSV");
    Put("save/notes.txt");
    Put("global/more.tsv");
    // Both save settings naming one folder: its files are still listed once.
    SetText("Directories", "LRGlobalSaveDir", "\\save");
    // The setting has moved away from the global folder, so more.tsv is out of reach, and
    // SHOUT.CSV and notes.txt do not count.
    EXPECT_EQ(Listed(), (std::vector<std::u16string>{u"places|"}));
    SetText("Directories", "LRGlobalSaveDir", "\\global");
    const std::vector<std::u16string> both = Listed();
    EXPECT_EQ(both.size(), 2u);
}

TEST_F(UpdatePackagesTest, OddNamesAndEmptyFilesAreStillTheirOwnPackages) {
    Put("save/_x_1.csv");
    Put("save/a__2.csv", "");
    Put("save/a_b_c_d.csv", "no coordinates here\n");
    std::vector<std::u16string> listed = Listed();
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::u16string>{u"_x_1|", u"a__2|", u"a_b_c_d|"}));
}

TEST_F(UpdatePackagesTest, AnEzpThatDoesNotUnscrambleIsItsOwnPackageAndABadPzpNone) {
    Put("save/broken.ezp", "xx");
    Put("save/broken.pzp", "not a pack");
    // Both files have the stem "broken", so a listed pzp would show up as a second entry.
    EXPECT_EQ(Listed(), (std::vector<std::u16string>{u"broken|"}));
    EXPECT_TRUE(Exists("save/broken.pzp"));
}

TEST(UpdatePackageNames, DeriveNames) {
    const struct {
        const char16_t* file;
        const char16_t* name;
        const char16_t* version;
    } cases[] = {
        {u"\\save\\LMK_Town_3.csv", u"LMK_Town_3", u"0.0.0.1"},
        {u"\\save\\POI_Fuel_2.1.csv", u"POI_Fuel", u"2.1"},
        {u"\\save\\poi_Fuel_2.1.png", u"poi_Fuel", u"2.1"},
        {u"\\save\\POI__2.csv", u"POI__2", u"0.0.0.1"},
        {u"\\save\\POI_Fuel_.csv", u"POI_Fuel_", u"0.0.0.1"},
        {u"Kiosks.png", u"Kiosks", u"0.0.0.1"},
        {u"/save/a.b.c", u"a.b", u"0.0.0.1"},
    };
    // Only the last dot starts the extension, so POI_Fuel_2.1.csv keeps 2.1. The version is split
    // off after a POI_ prefix in either case, and only when the name and the version are both
    // non-empty: POI__2 and POI_Fuel_ stay whole.
    for (const auto& c : cases) {
        CWideString name, version;
        UpdatePackage::DeriveNames(W(c.file), name, version);
        EXPECT_EQ(U(name), c.name) << U(W(c.file)).size();
        EXPECT_EQ(U(version), c.version);
    }
}

TEST_F(UpdatePackagesTest, FinishDeletesOnlyTheUnversionedFilesWhoseImportCompleted) {
    Put("save/done.csv");
    Put("save/cancelled.csv");
    Put("save/POI_Kept_1.0.csv");
    ASSERT_EQ(m_manager.FindUpdatePackages(), 3);
    // Made after the listing, so the listing cannot be what removes it.
    std::filesystem::create_directories(Host("global/tmp"));
    Put("global/tmp/left.csv");
    // One marked file has no version and the other has one; cancelled.csv is left unmarked. Only
    // done.csv meets both conditions for deletion.
    for (const char* file : {"done.csv", "POI_Kept_1.0.csv"}) {
        CWideString path;
        path.AssignNarrow((std::string("\\save\\") + file).c_str());
        m_manager.MarkPackageApplied(path);
    }
    m_manager.FinishUpdates();
    EXPECT_FALSE(Exists("save/done.csv"));
    EXPECT_TRUE(Exists("save/cancelled.csv"));
    EXPECT_TRUE(Exists("save/POI_Kept_1.0.csv"));
    EXPECT_FALSE(Exists("global/tmp"));
    EXPECT_EQ(m_manager.PackageIndex(), POISetManager::kPackageIndexIdle);
    EXPECT_EQ(m_manager.PackageCount(), 0);
}

} // namespace
