/*
 * Runs the one ConfigModule of the process against a device tree that each test fills with files.
 * The fixture takes a reference, the first GetConfigStore call brings the module up, and the last
 * Release shuts it down, so a test that releases the module must take a reference again before it
 * ends. The tests change files behind the module's back or call the Config_ functions, then check
 * what the store, the data set object and the remembered login answer. Two of them keep reader
 * threads running while the main thread reloads settings or stores passwords.
 */
#include "config/ConfigModule.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include "DeviceTree.h"
#include "config/ConfigStore.h"
#include "config/DataSetInfo.h"
#include "testsupport/PassCount.h"

namespace {

using configtest::DeviceTree;
using configtest::SteppingClock;

// The program's own module, referenced for the length of a test and shut down at its end.
class ConfigModuleTest : public ::testing::Test {
protected:
    // The files must be in place before the first store request, because the data set is located
    // while the module initialises. AddRef only counts a reference; it does not initialise
    // anything yet.
    void SetUp() override {
        m_device.PutInfo("trovela");
        m_device.PutGrid("trovela/NA/data");
        ConfigModule::Instance().AddRef();
    }
    // Gives back exactly the one reference taken in SetUp, so the count must be balanced again
    // when a test body ends.
    void TearDown() override { ConfigModule::Instance().Release(); }

    // Reads the raw setting through the store, so a password comes back as its cipher text and not
    // as the remembered plain text.
    std::string Stored(const char* key) {
        char text[ConfigModule::kCipherTextBytes];
        GetConfigStore()->GetString(ConfigModule::kLoginSection, key, text, sizeof text);
        return text;
    }
    // Asks for the password alone by passing no name buffer. The size given is one less than the
    // zero-filled array, so the last byte stays zero and the text is terminated whatever the call
    // writes.
    std::string Password() {
        char password[33] = {};
        Config_GetLogin(nullptr, 0, password, sizeof password - 1);
        return password;
    }
    // Fetches both parts and drops the password; an empty result means that no name is stored.
    std::string Name() {
        char name[33] = {};
        char password[33] = {};
        Config_GetLogin(name, sizeof name, password, sizeof password - 1);
        return name;
    }
    static CWideString Text(const char16_t* text) {
        CWideString s;
        s.Assign(text);
        return s;
    }

    // Members are destroyed in reverse order, so the clock outlives the device tree, and both
    // outlive the Release in TearDown.
    SteppingClock m_clock;
    DeviceTree m_device;
};

TEST_F(ConfigModuleTest, TheFirstStoreRequestBringsTheModuleUpWithTheDataSet) {
    ConfigModule& module = ConfigModule::Instance();
    // The reference from SetUp alone has not started the module.
    EXPECT_FALSE(module.IsInitialised());
    ConfigStore* store = GetConfigStore();
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(module.IsInitialised());
    DataSetInfo* info = module.GetDataSetInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GridState(), DataSetInfo::kGridInMainMemory) << "the data set was located during Init";
    char grid[64];
    store->GetDirectory("LRGridDir", grid, sizeof grid, false);
    EXPECT_STREQ(grid, "trovela\\NA\\data\\");
    EXPECT_NE(module.GetResultList(), nullptr);
    // A second request gives the same result list, not a new one.
    EXPECT_EQ(module.GetResultList(), module.GetResultList());

    // This drops the only reference, so the module shuts down here and not in TearDown.
    module.Release();
    EXPECT_TRUE(module.IsShutDown());
    EXPECT_EQ(GetConfigStore(), nullptr) << "not brought up again once shut down";
    EXPECT_EQ(module.GetDataSetInfo(), nullptr);
    module.AddRef(); // for TearDown
}

TEST_F(ConfigModuleTest, ResetReadsEverySettingAgain) {
    ConfigModule& module = ConfigModule::Instance();
    // The setter writes user.cfg at once, which the next check reads back from the device.
    ASSERT_EQ(Config_SetUserInt("GPS", "Trail", 42), 1);
    EXPECT_NE(m_device.ReadProgram("user.cfg").find("\"Trail\"=42"), std::string::npos)
        << "the settings files are in the program's folder on the host";
    // Replaces the file without telling the store, which goes on answering 42 from memory until a
    // reset.
    m_device.PutProgram("user.cfg", "[GPS]\n\"Trail\"=7\n");
    EXPECT_EQ(GetConfigStore()->GetInt("GPS", "Trail"), 42) << "read once";
    EXPECT_EQ(module.Reset(true, true), 1);
    EXPECT_EQ(GetConfigStore()->GetInt("GPS", "Trail"), 7);
    EXPECT_NE(module.GetDataSetInfo(), nullptr);
    // Each part can also be made anew on its own; afterwards both must be there again.
    module.RecreateStore();
    module.RecreateDataSetInfo();
    EXPECT_NE(GetConfigStore(), nullptr);
    EXPECT_NE(module.GetDataSetInfo(), nullptr);
}

// Speech, guidance and drawing threads read settings while the user interface reloads them: a full
// reset keeps the store they hold and every section they walk, and each read gives a whole value.
TEST_F(ConfigModuleTest, ConcurrentReadersKeepTheirStoreThroughAFullReset) {
    constexpr int kResets = 40;
    ConfigModule& module = ConfigModule::Instance();
    m_device.PutProgram("product.cfg", "[Walk]\n[Walk\\First]\n\"k\"=1\n[Walk\\Second]\n\"k\"=2\n");
    m_device.PutProgram("user.cfg", "[GPS]\n\"Trail\"=7\n");
    // Kept to prove at the end that the resets reread this object and did not replace it.
    ConfigStore* store = GetConfigStore();
    ASSERT_NE(store, nullptr);
    // Opened before any reset and left standing on "First", so that it has to survive all of them.
    CfgSectionCursor held("product");
    ASSERT_TRUE(held.Open("Walk"));

    std::atomic<bool> done{false};
    // Each reader writes only its own element, so no lock is needed; the sum is taken after the
    // threads are joined.
    std::vector<int> bad(2, 0);
    std::vector<std::thread> readers;
    testsupport::PassCount passes;
    for (int r = 0; r < 2; ++r) {
        readers.emplace_back([&, r] {
            while (!done.load()) {
                const int32_t trail = GetConfigStore()->GetInt("GPS", "Trail");
                // The file holds only 7 or 8 at any time, so another number means the read met a
                // store that was half reloaded.
                if (trail != 7 && trail != 8) ++bad[r];
                CfgSectionCursor walk("product");
                if (!walk.Open("Walk") || std::string(walk.CurrentName()) != "First") ++bad[r];
                passes.Add();
            }
        });
    }
    // Every reset comes after a read: the readers read between the resets, whatever the scheduler does.
    int seen = 0;
    int i = 0;
    // WaitPast holds each reset back until the readers have made a further pass; if they stop, the
    // loop ends early and the count check below fails.
    for (; i < kResets && passes.WaitPast(&seen); ++i) {
        // Even rounds write 8 and odd rounds 7. The last round is 39, so the store must end at 7.
        m_device.PutProgram("user.cfg", std::string("[GPS]\n\"Trail\"=") + (i % 2 ? "7" : "8") + "\n");
        EXPECT_EQ(module.Reset(true, true), 1);
    }
    done = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(i, kResets) << "the readers stopped reading";
    EXPECT_EQ(bad[0] + bad[1], 0);
    EXPECT_EQ(GetConfigStore(), store) << "the same object, read again";
    EXPECT_EQ(store->GetInt("GPS", "Trail"), 7);
    EXPECT_NE(module.GetDataSetInfo(), nullptr);
    // A walk begun before the resets still reads the sections it stood on.
    ASSERT_TRUE(held.Next());
    EXPECT_STREQ(held.CurrentName(), "Second");
}

TEST_F(ConfigModuleTest, AFullResetDeletesAUserLayerMarkedForResetAndSavesAgain) {
    ConfigModule& module = ConfigModule::Instance();
    ASSERT_EQ(Config_SetUserInt("Test", "Value", 42), 1);
    EXPECT_EQ(GetConfigStore()->GetInt("Test", "Value"), 42);
    // The mark alone deletes nothing; the next full reset acts on it. Autosave is switched off as
    // well, to show that the reset turns it on again.
    GetConfigStore()->MarkUserLayerForReset();
    GetConfigStore()->SetAutoSave(false);
    module.Reset(true, true);
    EXPECT_EQ(GetConfigStore()->GetInt("Test", "Value"), 0) << "the user's settings are gone";
    EXPECT_TRUE(GetConfigStore()->IsAutoSave()) << "as a store made anew";
    // This value must outlive the second reset, which it does only if it was saved and the mark
    // was cleared by the first.
    ASSERT_EQ(Config_SetUserInt("Test", "Value", 5), 1);
    module.Reset(true, true);
    EXPECT_EQ(GetConfigStore()->GetInt("Test", "Value"), 5) << "the mark was used once";
}

TEST_F(ConfigModuleTest, TheLoginPasswordIsStoredOnlyEnciphered) {
    ASSERT_NE(Config_SetLogin(Text(u"driver"), Text(u"s3cret pass"), false), 0);
    std::string cipher = Stored(ConfigModule::kLoginPasswordKey);
    EXPECT_EQ(cipher.find("s3cret"), std::string::npos);
    // Each byte takes two hexadecimal digits, so one 32-byte block gives 64 characters.
    EXPECT_EQ(cipher.size() % 64, 0u) << "whole 32-byte blocks as hexadecimal";
    for (char c : cipher)
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f')) << cipher;
    EXPECT_EQ(m_device.ReadProgram("user.cfg").find("s3cret"), std::string::npos);

    EXPECT_EQ(Name(), "driver");
    EXPECT_EQ(Password(), "s3cret pass");
    // A new start deciphers the stored text again.
    ConfigModule::Instance().Release();
    // The release shut the module down and dropped the remembered plain text, so the next read has
    // to start from the cipher text in the store.
    ConfigModule::Instance().AddRef();
    EXPECT_EQ(Password(), "s3cret pass");

    // A name alone keeps the password; a new password replaces the remembered one.
    EXPECT_EQ(Config_SetLogin(Text(u"other"), CWideString(), false), 0);
    // The cipher text is unchanged to the character: a call without a password leaves the stored
    // one alone and answers 0.
    EXPECT_EQ(Stored(ConfigModule::kLoginPasswordKey), cipher);
    EXPECT_EQ(Password(), "s3cret pass");
    ASSERT_NE(Config_SetLogin(CWideString(), Text(u"new one"), false), 0);
    EXPECT_EQ(Password(), "new one");
    EXPECT_EQ(Name(), "other");

    // With the last argument true, empty texts clear the name and the password; with false, as
    // above, an empty text means "leave as it is".
    EXPECT_EQ(Config_SetLogin(CWideString(), CWideString(), true), 0);
    EXPECT_EQ(Name(), "");
    EXPECT_EQ(Password(), "");
    EXPECT_EQ(Stored(ConfigModule::kLoginPasswordKey), "");
}

// Readers copy the remembered password while another thread stores new ones (which frees it): each
// read must give one of the stored passwords whole.
TEST_F(ConfigModuleTest, ConcurrentReadersSeeWholePasswordsWhileANewOneIsStored) {
    constexpr int kStores = 50;
    const std::string kFirst = "first password";
    const std::string kSecond = "second password";
    // Stored before the readers start, since an empty password would count as a bad read.
    ASSERT_NE(Config_SetLogin(CWideString(), Text(u"first password"), false), 0);
    std::vector<std::thread> readers;
    std::vector<int> bad(2, 0);
    std::atomic<bool> done{false};
    testsupport::PassCount passes;
    for (int r = 0; r < 2; ++r) {
        readers.emplace_back([&, r] {
            while (!done.load()) {
                std::string p = Password();
                // A mixture of both texts, a cut one or an empty one all count as bad.
                if (p != kFirst && p != kSecond) ++bad[r];
                passes.Add();
            }
        });
    }
    // Each new password is stored after a read, so that reads and stores interleave.
    int seen = 0;
    int i = 0;
    // Even rounds store the second password and odd rounds the first, so every store changes the
    // value.
    for (; i < kStores && passes.WaitPast(&seen); ++i)
        Config_SetLogin(CWideString(), Text(i % 2 ? u"first password" : u"second password"), false);
    done = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(i, kStores) << "the readers stopped reading";
    EXPECT_EQ(bad[0] + bad[1], 0);
}

TEST_F(ConfigModuleTest, APasswordIsCutToTheCallersBufferAndBadCipherTextReadsEmpty) {
    ASSERT_NE(Config_SetLogin(CWideString(), Text(u"abcdefgh"), false), 0);
    char small[5] = {};
    // A size of 4 lets "abcd" through, and the fifth byte is still zero from the initialiser. The
    // answer is nonzero although the text was cut.
    EXPECT_NE(Config_GetLogin(nullptr, 0, small, sizeof small - 1), 0) << "deciphered";
    EXPECT_STREQ(small, "abcd");
    EXPECT_EQ(Password(), "abcdefgh") << "remembered whole";

    // Without this the next read would answer from the remembered password and never look at the
    // bad cipher text.
    ConfigModule::Instance().ForgetLoginPassword();
    ASSERT_EQ(Config_SetUserString(ConfigModule::kLoginSection, ConfigModule::kLoginPasswordKey, "0badc0de"),
              1);
    char password[33] = {};
    // Eight digits do not make a whole block, so nothing is deciphered: the answer is 0 and the
    // buffer stays empty.
    EXPECT_EQ(Config_GetLogin(nullptr, 0, password, sizeof password - 1), 0);
    EXPECT_STREQ(password, "");
}

TEST_F(ConfigModuleTest, TheFirstRunLastsTheWholeRun) {
    EXPECT_TRUE(Config_IsOutOfBoxFirstRun());
    EXPECT_TRUE(Config_IsOutOfBoxFirstRun());
    // The setting already reads 0 while the question is still answered with true, so the answer
    // for this run does not come from the setting.
    EXPECT_EQ(GetConfigStore()->GetInt("User Settings", "TrovelaOutOfBoxFirstRun"), 0);
    ConfigModule::Instance().RecreateDataSetInfo(); // the next run
    EXPECT_FALSE(Config_IsOutOfBoxFirstRun());
}

TEST_F(ConfigModuleTest, VersionFieldsAndCardFolderThroughTheModule) {
    m_device.Put("trovela/NA/data/version.dat", "Data Version: 2024.2\nData Format: 8.0\n");
    CWideString version;
    CWideString folder;
    folder.Assign(u"trovela\\NA\\data");
    Config_GetVersionField(version, folder, "Data Version:");
    EXPECT_TRUE(version.EqualsText(u"2024.2"));
    // A label that is not in the file empties the result, which still held "2024.2" from the call
    // before.
    Config_GetVersionField(version, folder, "Unknown:");
    EXPECT_TRUE(version.IsEmpty());
    EXPECT_STREQ(DataSetInfo::GetActiveVersionField(DataSetInfo::kDataVersion).GetBuffer(), "2024.2");
    EXPECT_TRUE(Config_GetStorageCardDir(true).IsEmpty());
    // Any file below it makes the card folder exist; until then the answer is empty.
    m_device.Put("Storage Card/x", "");
    EXPECT_TRUE(Config_GetStorageCardDir(true).EqualsText(u"\\Storage Card\\"));
}

// Callers keep what they derive from the active fields (the route graph's vendor rules) while the stamp
// stays: it must move whenever the fields may have been read anew, and only then.
TEST_F(ConfigModuleTest, TheVersionStampMovesWheneverTheActiveFieldsAreReadAgain) {
    m_device.Put("trovela/NA/data/version.dat", "Data Version: 2024.2\nData Format: 8.0\n");
    ConfigModule& module = ConfigModule::Instance();
    ASSERT_STREQ(DataSetInfo::GetActiveVersionField(DataSetInfo::kDataVersion).GetBuffer(), "2024.2");
    const uint32_t first = DataSetInfo::ActiveVersionStamp();
    // Another field is read on purpose: it must not move the stamp either.
    DataSetInfo::GetActiveVersionField(DataSetInfo::kProductName);
    EXPECT_EQ(DataSetInfo::ActiveVersionStamp(), first) << "reading the fields changes nothing";

    m_device.Put("trovela/NA/data/version.dat", "Data Version: 2025.1\nData Format: 8.0\n");
    ASSERT_NE(module.GetDataSetInfo(), nullptr);
    // The changed file alone is not noticed; this rescan makes the module read it again.
    module.GetDataSetInfo()->Setup(false, true);
    const uint32_t rescanned = DataSetInfo::ActiveVersionStamp();
    EXPECT_NE(rescanned, first) << "a rescan reads the version file again";

    module.RecreateDataSetInfo();
    EXPECT_STREQ(DataSetInfo::GetActiveVersionField(DataSetInfo::kDataVersion).GetBuffer(), "2025.1");
    EXPECT_NE(DataSetInfo::ActiveVersionStamp(), rescanned) << "a new object";
}

} // namespace
