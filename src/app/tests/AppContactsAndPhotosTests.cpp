// The hub's contacts and photo-library rows as the program registers them: made on first use over the
// device's folders, the contacts' address flags those of the source's entries, both let go with the hub.
#include "app/AppContactsAndPhotos.h"

#include <gtest/gtest.h>

#include "dqorutil/DQorUtil.h"
#include "platform/fs/DeviceFiles.h"
#include "platform/registry/Registry.h"
#include "testsupport/TempDir.h"

namespace {

class AppContactsAndPhotosTest : public ::testing::Test {
protected:
    void SetUp() override {
        DQorUtil::Instance().AddRef();
        unsetenv(platform::contacts::kContactsFolderVariable);
        platform::fs::SetDeviceRoot(m_dir.Path());
        ASSERT_TRUE(platform::registry::UseFile(m_dir.File("registry")));
        RegisterContactsAndPhotos();
    }
    void TearDown() override {
        AppHub::RegisterMaker(HubRow::kContacts, nullptr);
        AppHub::RegisterMaker(HubRow::kPhotoLibrary, nullptr);
        platform::fs::SetDeviceRoot("");
        DQorUtil::Instance().Release();
    }
    testsupport::TempDir m_dir;
};

TEST_F(AppContactsAndPhotosTest, RowsAreMadeOnFirstUseAndAnswerForTheirSources) {
    m_dir.Write("Contacts/a.vcf", "BEGIN:VCARD\nFN:Ann\nADR;TYPE=work:;;1 Rd;Town;;1;\nEND:VCARD\n");
    m_dir.Write("Contacts/b.vcf", "BEGIN:VCARD\nFN:Bob\nADR;TYPE=home:;;2 Rd;Town;;1;\nTEL;TYPE=cell:1\nEND:VCARD\n");
    auto hub = std::make_unique<AppHub>();
    ContactsSource* contacts = hub->GetContacts();
    ASSERT_NE(contacts, nullptr);
    EXPECT_EQ(hub->GetContacts(), contacts);
    ContactSource* source = AppHub_GetContactSource(hub.get());
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->Filter(CWideString(), 0, ContactSource::kInitialFlags), 2);
    // Kind 0 is the home address (flag 2), kind 2 the work address (flag 8).
    EXPECT_TRUE(ContactsSource::HasAddressKind(contacts, 0, 2));
    EXPECT_FALSE(ContactsSource::HasAddressKind(contacts, 0, 0));
    EXPECT_TRUE(ContactsSource::HasAddressKind(contacts, 1, 0));
    EXPECT_EQ(contacts->AddressFlags(2), 0u);
    // A reference another holder keeps outlives the hub's.
    contacts->AddRef();

    AppPhotoLibrary* photos = AppHub_GetPhotoLibrary(hub.get());
    ASSERT_NE(photos, nullptr);
    EXPECT_EQ(photos->library.PhotoCount(), 0);
    EXPECT_EQ(photos->ShowOnMap(0), 0);
    hub.reset();
    EXPECT_EQ(contacts->Release(), 0);
}

} // namespace
