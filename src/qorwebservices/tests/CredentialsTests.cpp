// The service passwords in the settings: enciphered at rest, in clear only in the header of a call.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "SoapTestContext.h"
#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/DQorUtil.h"
#include "platform/fs/DeviceFiles.h"
#include "qorwebservices/QorServiceCredentials.h"
#include "testsupport/TempDir.h"

using qorwebservices_test::SoapContextTest;

namespace {

class CredentialsTest : public SoapContextTest {
protected:
    CredentialsTest() {
        DQorUtil::Instance().AddRef();
        // The settings files live in the program's folder on the device, here the test's folder.
        platform::fs::SetDeviceRoot(m_dir.Path());
        std::filesystem::create_directories(m_dir.File("program"));
        ConfigDefaults::RegisterAll(m_defaults);
        m_store = std::make_unique<ConfigStore>(&m_defaults, "\\program");
        InstallConfigStoreIfNone(m_store.get());
    }
    ~CredentialsTest() override {
        UninstallConfigStore(m_store.get());
        m_store.reset();
        ConfigDefaults::DestroyAll(m_defaults);
        platform::fs::SetDeviceRoot("");
        DQorUtil::Instance().Release();
    }
    // Every byte of every file the settings wrote.
    std::string AllSettingsFiles() const {
        std::string all;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir.Path())) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            all += bytes.str();
        }
        return all;
    }
    std::string Stored(const char* section) {
        char text[1100] = {};
        m_store->GetString(section, kServicePasswordKey, text, sizeof text);
        return text;
    }

    testsupport::TempDir m_dir;
    ConfigDefaults::Tables m_defaults;
    std::unique_ptr<ConfigStore> m_store;
};

TEST_F(CredentialsTest, APasswordIsStoredEncipheredAndInClearOnlyInTheHeader) {
    ASSERT_EQ(Config_SetUserString(kLiveServiceSection, kServiceUsernameKey, "driver"), 1);
    ASSERT_EQ(QorService_StorePassword(kLiveServiceSection, "s3cret pass"), 1);
    EXPECT_EQ(Stored(kLiveServiceSection).find("s3cret"), std::string::npos);
    EXPECT_EQ(Stored(kLiveServiceSection).size() % 64, 0u);

    QorServiceCredentials credentials;
    ASSERT_EQ(credentials.Load(kLiveServiceSection), 1);
    EXPECT_STREQ(credentials.Username(), "driver");
    EXPECT_STREQ(credentials.Password(), "s3cret pass");

    qor3__AuthHeader live;
    live.soap_default(&m_soap);
    credentials.Fill(&live);
    soap_header(&m_soap);
    m_soap.header->qor3__AuthHeader_ = &live;
    _qor3__TrafficFlowTakeSnapshot request;
    request.soap_default(&m_soap);
    ASSERT_EQ(soap_send___qor3__TrafficFlowTakeSnapshot(&m_soap, "http://127.0.0.1:1/", nullptr, &request),
              SOAP_OK);
    EXPECT_NE(SentHeaderPart().find("<qor3:Password>s3cret pass</qor3:Password>"), std::string::npos);
    EXPECT_NE(AllSettingsFiles().find("driver"), std::string::npos) << "the files were written";
    EXPECT_EQ(AllSettingsFiles().find("s3cret"), std::string::npos);

    // The store's account is its own; an absent one leaves both header elements out.
    QorServiceCredentials store;
    EXPECT_EQ(store.Load(kStoreServiceSection), 0);
    qor1__AuthHeader shop;
    shop.soap_default(&m_soap);
    store.Fill(&shop);
    EXPECT_EQ(shop.Username, nullptr);
    EXPECT_EQ(shop.Password, nullptr);
}

TEST_F(CredentialsTest, APasswordFoundInClearIsUsedAndEncipheredAtOnce) {
    ASSERT_EQ(Config_SetUserString(kStoreServiceSection, kServicePasswordKey, "typed by hand"), 1);
    QorServiceCredentials credentials;
    ASSERT_EQ(credentials.Load(kStoreServiceSection), 1);
    EXPECT_STREQ(credentials.Password(), "typed by hand");
    EXPECT_EQ(Stored(kStoreServiceSection).find("typed"), std::string::npos);
    EXPECT_EQ(AllSettingsFiles().find("typed by hand"), std::string::npos);
    QorServiceCredentials again;
    ASSERT_EQ(again.Load(kStoreServiceSection), 1);
    EXPECT_STREQ(again.Password(), "typed by hand");

    // Cipher text that does not decipher gives no password rather than the cipher text itself.
    ASSERT_EQ(Config_SetUserString(kStoreServiceSection, kServicePasswordKey, std::string(64, 'a').c_str()),
              1);
    ASSERT_EQ(again.Load(kStoreServiceSection), 0);
    EXPECT_EQ(again.Password(), nullptr);
}

} // namespace
