/*
 * Checks which file ids the registry knows, how an entry's path and policy follow from the
 * device's settings, and how the data module registers its files and lets them go. The registry
 * tests write their settings first, register the fixed files next and then ask the entries. The
 * module tests work on one shared instance, so every reference taken on it has to be given back
 * before the next test.
 */
#include "data/DataFileRegistry.h"

#include <gtest/gtest.h>

#include <string>

#include "DataTestDevice.h"
#include "data/DataModule.h"

namespace {

using datatest::TestDevice;

// Gives a std::string, so that comparing with a literal compares the characters and a failure
// prints them.
std::string Narrow(const CWideString& text) {
    return text.GetNarrowText();
}

class DataFileRegistryTest : public ::testing::Test {
protected:
    // Declared before the registry, so the device is still there when the registry is destroyed.
    TestDevice m_device;
    DataFileRegistry m_registry;
};

TEST_F(DataFileRegistryTest, TheFileTableNamesEachIdOnce) {
    m_registry.RegisterFixedFiles();
    struct Case {
        int32_t id;
        const char* name; // null: no file
    };
    const Case cases[] = {
        {0, "street.snm"},      {5, "cities.dat"},    {23, "citiesl_phonemes.nms"},
        {24, nullptr},          {25, nullptr},        {26, "splcs.dat"},
        {31, nullptr},          {32, nullptr},        {34, "poly0.cgd"},
        {44, "tmcevtcode.dat"}, {49, "00000000.hsh"}, {53, "30000000.cix"},
        {54, "00000000.cgd"},   {60, "60000000.cgd"}, {61, nullptr},
        {62, "80000000.cgd"},   {65, nullptr},        {68, "e0000000.cgd"},
        {69, nullptr},          {72, "tmc.idx"},      {73, nullptr},
        {-1, nullptr},          {1000, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        DataFileEntry* entry = m_registry.GetEntry(c.id);
        if (c.name == nullptr) {
            // A gap in the numbering, or an id outside it, must answer null rather than an entry
            // without a name.
            EXPECT_EQ(entry, nullptr);
            continue;
        }
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(Narrow(entry->FileName()), c.name);
    }
    int registered = 0;
    for (int32_t id = 0; id <= DataFileId::kLast; ++id)
        registered += m_registry.GetEntry(id) != nullptr;
    // Ids 0 to 72 are 73 numbers, and seven of them are gaps in the table above (24, 25, 31, 32,
    // 61, 65, 69), which leaves 66. A file gained or lost at an id that the table does not list
    // changes this sum.
    EXPECT_EQ(registered, 66);
}

TEST_F(DataFileRegistryTest, PathsJoinTheFolderOfTheirKeyAndTheName) {
    CWideString folder;
    // One folder is given without a closing backslash and the other with one; both paths below
    // must have exactly one separator before the name.
    folder.AssignNarrow("\\grid");
    m_device.Store()->SetUserDirectory("LRGridDir", folder);
    folder.AssignNarrow("\\poly\\");
    m_device.Store()->SetUserDirectory("PolyDir", folder);
    m_registry.RegisterFixedFiles();
    EXPECT_EQ(Narrow(m_registry.GetEntry(DataFileId::kTmcIndex)->Path()), "\\grid\\tmc.idx");
    EXPECT_EQ(Narrow(m_registry.GetEntry(34)->Path()), "\\poly\\poly0.cgd");
    // No folder was set for this key, so the device's own one, \data, answers.
    EXPECT_EQ(Narrow(m_registry.GetEntry(DataFileId::kCities)->Path()), "\\data\\cities.dat");
    EXPECT_EQ(Narrow(m_registry.GetEntry(44)->Path()), "\\data\\tmcevtcode.dat") << "LRInfoDir";
}

TEST_F(DataFileRegistryTest, PoliciesComeFromTheSettingsWithTheirDefaults) {
    // These four settings belong to ids 6, 7, 8 and 10 in the table below. The other three ids
    // have no setting here and show their built-in defaults.
    m_device.SetPolicy("cities.nms", 3);
    m_device.SetPolicy("cities.cni", 4);
    m_device.SetPolicy("cities.nst", 9);
    m_device.SetPolicy("cities.inx", -2);
    m_registry.RegisterFixedFiles();
    struct Case {
        int32_t id;
        int32_t policy;
    };
    const Case cases[] = {
        {0, DataFilePolicy::kMemory},                           // built-in default 0
        {5, DataFilePolicy::kFile},                             // built-in default 1
        {DataFileId::kTmcLocations, DataFilePolicy::kOnDemand}, // built-in default 2
        {6, DataFilePolicy::kNoStream},                         // 3
        {7, DataFilePolicy::kFileAlso},                         // 4 is kept, and reads as 1
        {8, DataFilePolicy::kNoStream},                         // 9
        {10, DataFilePolicy::kNoStream},                        // -2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(m_registry.GetEntry(c.id)->Policy(), c.policy);
    }
    DataFileEntry* absent = m_registry.GetEntry(6);
    EXPECT_EQ(absent->Open(), nullptr);
    EXPECT_TRUE(absent->Opened()) << "a policy without stream is not asked again";
    EXPECT_EQ(absent->Open(), nullptr);
}

TEST_F(DataFileRegistryTest, AnIdIsRegisteredOnce) {
    EXPECT_EQ(m_registry.Register(5, "CitiesDir", "cities.dat"), 1);
    // The refused call must not touch the entry, as the name checked next shows.
    EXPECT_EQ(m_registry.Register(5, "LRGridDir", "other.dat"), 0);
    EXPECT_EQ(Narrow(m_registry.GetEntry(5)->FileName()), "cities.dat");
    // Ids below 0 or above the last one are refused with the same 0 as a duplicate.
    EXPECT_EQ(m_registry.Register(-1, "CitiesDir", "x.dat"), 0);
    EXPECT_EQ(m_registry.Register(DataFileId::kLast + 1, "CitiesDir", "x.dat"), 0);
}

// ---- the module ----

class DataModuleTest : public ::testing::Test {
protected:
    void SetUp() override { DataModule::Instance().AddRef(); }
    // Runs before the fixture's members are destroyed, so the device still exists while the module
    // lets its files go.
    void TearDown() override { DataModule::Instance().Release(); }

    TestDevice m_device;
};

TEST_F(DataModuleTest, TheFirstLookUpRegistersTheFilesAndShutDownLetsUnheldStreamsGo) {
    DataModule& module = DataModule::Instance();
    m_device.Put("cities.dat", "held");
    m_device.Put("tmc.idx", "free");
    // Nothing is registered by taking a reference; the look-up on the next line does it.
    EXPECT_FALSE(module.IsInitialised());
    DataFileEntry* cities = module.GetEntry(DataFileId::kCities);
    ASSERT_NE(cities, nullptr);
    EXPECT_TRUE(module.IsInitialised());
    EXPECT_EQ(module.GetEntry(24), nullptr);
    DataStream* held = cities->Open();
    ASSERT_NE(held, nullptr);
    DataStream* free = module.GetEntry(DataFileId::kTmcIndex)->Open();
    ASSERT_NE(free, nullptr);
    free->ReleaseUse(); // only the registry holds it now

    // Gives back the reference taken in SetUp, which shuts the module down. The stream in "free"
    // had no other holder than the registry, so that pointer must not be used from here on.
    module.Release();
    EXPECT_TRUE(module.IsShutDown());
    EXPECT_EQ(module.GetEntry(DataFileId::kCities), nullptr);
    EXPECT_EQ(held->RefCount(), 1) << "the reader's use keeps the stream";
    char text[5] = {};
    EXPECT_EQ(held->ReadAt(0, text, 4), 4u);
    EXPECT_STREQ(text, "held");
    // This was the stream's last reference, so the pointer is dead afterwards.
    held->ReleaseUse();

    // Also makes up for the Release above, so that TearDown finds a reference to give back.
    module.AddRef(); // usable again, registered afresh
    EXPECT_NE(module.GetEntry(DataFileId::kCities), nullptr);
}

} // namespace
