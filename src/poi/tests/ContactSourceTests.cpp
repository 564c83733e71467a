// The contact source over a device's contacts folder of vCard files and its SIM folder: which contacts
// are listed, how the typed prefix filters them level by level, and what is fetched for an entry.
#include "poi/ContactSource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/fs/DeviceFiles.h"
#include "platform/registry/Registry.h"
#include "testsupport/TempDir.h"
#include "testsupport/UtilityModuleKeeper.h"

namespace {

CWideString W(const char* utf8) {
    CWideString text;
    text.AssignNarrow(utf8);
    return text;
}

std::string Utf8(const CWideString& text) {
    return text.GetNarrowText();
}

class ContactSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::KeepUtilityModuleUp();
        unsetenv(platform::contacts::kContactsFolderVariable);
        platform::fs::SetDeviceRoot(m_dir.Path());
        ASSERT_TRUE(platform::registry::UseFile(m_dir.File("registry")));
    }
    void TearDown() override { platform::fs::SetDeviceRoot(""); }

    void Card(const std::string& file, const std::string& lines) {
        m_dir.Write("Contacts/" + file, "BEGIN:VCARD\r\nVERSION:3.0\r\n" + lines + "END:VCARD\r\n");
    }
    // Zoë with a home address and a mobile number, Zed with a work address over two lines, a contact with
    // only an e-mail address, a SIM entry, and `others` contacts with an address only.
    void Fixture(int others) {
        Card("zoe.vcf", "FN:Zo\xC3\xAB Adams\r\nTEL;TYPE=cell:+377 6 12\r\nEMAIL:zoe@example.org\r\n"
                        "ADR;TYPE=home:;;Av. 1;Monaco;;98000;MC\r\n");
        Card("zed.vcf", "FN:Zed Lane\r\nADR;TYPE=work:;;1 High St\\nBack House;Leeds;;LS1;UK\r\n");
        Card("mail.vcf", "FN:Zara Mail\r\nEMAIL:zara@example.org\r\nTEL;TYPE=cell:call me\r\n");
        for (int i = 0; i < others; ++i)
            Card("p" + std::to_string(100 + i) + ".vcf", "FN:Person " + std::to_string(i) + "\r\nADR:;;;Town;;;\r\n");
        m_dir.Write("Contacts/SIM/1.vcf", "BEGIN:VCARD\nFN:Zim Sim\nTEL:555 01\nEND:VCARD\n");
        m_dir.Write("Contacts/SIM/2.vcf", "BEGIN:VCARD\nFN:Bad Sim\nTEL:n/a\nEND:VCARD\n");
    }
    std::string NamesOfLevel(const ContactSource& source) {
        std::string names;
        for (int32_t i = 0; i < source.Count(); ++i) names += Utf8(source.GetName(i)) + ";";
        return names;
    }

    testsupport::TempDir m_dir;
};

TEST_F(ContactSourceTest, EmptyFilterOffersFiftyAndEachLetterFiltersTheLevelBelow) {
    Fixture(60);
    ContactSource source;
    ASSERT_TRUE(source.IsAvailable());
    // 60 others, Zoë, Zed and the SIM entry: the empty text offers 50.
    EXPECT_EQ(source.Filter(W(""), 0, 7), 63);
    EXPECT_EQ(source.Count(), 50);
    EXPECT_TRUE(source.GetName(50).IsEmpty());
    // One letter: every match, past 50 as well.
    EXPECT_EQ(source.Filter(W("p"), 0, 7), 60);
    EXPECT_EQ(source.Count(), 60);
    EXPECT_EQ(source.Filter(W("z"), 0, 7), 3);
    const std::string oneLetter = NamesOfLevel(source);
    EXPECT_EQ(oneLetter, "Zed Lane;Zo\xC3\xAB Adams;Zim Sim;");
    // Case and accents folded.
    EXPECT_EQ(source.Filter(W("zoe"), 0, 7), 1);
    EXPECT_EQ(source.Filter(W("ZOË"), 0, 7), 1);
    EXPECT_EQ(source.Filter(W("zo"), 0, 7), 1);
    EXPECT_EQ(source.CurrentLevel(), 2);
    // Back to one letter: the level kept for it.
    EXPECT_EQ(source.Filter(W("z"), 0, 7), 3);
    EXPECT_EQ(NamesOfLevel(source), oneLetter);
    // A text that arrives whole filters as if typed.
    EXPECT_EQ(source.Filter(W("zed l"), 0, 7), 1);
    EXPECT_EQ(source.Filter(W("q"), 0, 7), 0);
    EXPECT_TRUE(source.GetName(0).IsEmpty());
}

TEST_F(ContactSourceTest, FlagsChooseTheListsAndNewFlagsRebuildTheLevel) {
    Fixture(0);
    ContactSource source;
    // The load lists each contact once, in store order then the SIM's; numbers that are no phone numbers
    // and e-mail-only contacts are left out.
    EXPECT_EQ(source.Filter(W(""), 0, 7), 3);
    EXPECT_EQ(source.Filter(W(""), 0, ContactSource::kWithAddress), 2);
    EXPECT_EQ(NamesOfLevel(source), "Zed Lane;Zo\xC3\xAB Adams;");
    EXPECT_EQ(source.Filter(W(""), 0, ContactSource::kWithPhone), 2);
    EXPECT_EQ(NamesOfLevel(source), "Zo\xC3\xAB Adams;Zim Sim;");
    // Both: Zoë twice, once for the address and once for the number.
    EXPECT_EQ(source.Filter(W(""), 0, ContactSource::kWithAddress | ContactSource::kWithPhone), 4);
    EXPECT_EQ(NamesOfLevel(source), "Zed Lane;Zo\xC3\xAB Adams;Zo\xC3\xAB Adams;Zim Sim;");
    EXPECT_EQ(source.Filter(W("zo"), 0, 3), 2);
    EXPECT_EQ(source.Filter(W("zo"), 0, ContactSource::kWithAddress), 1);
    EXPECT_EQ(source.Filter(W("zara"), 0, 3), 0);
}

TEST_F(ContactSourceTest, EntriesGiveTheirAddressNumberAndMail) {
    Fixture(0);
    ContactSource source;
    ASSERT_EQ(source.Filter(W("z"), 0, 3), 4);
    // Zed: the work address, its street on one line.
    uint32_t bits = 0;
    ASSERT_TRUE(source.GetAddressKinds(0, &bits));
    EXPECT_EQ(bits, ContactSource::kKind2Bit);
    CWideString street, city, state, code, country;
    ASSERT_EQ(source.GetAddress(0, 2, street, city, state, code, country), 1);
    EXPECT_EQ(Utf8(street), "1 High St Back House");
    EXPECT_EQ(Utf8(city), "Leeds");
    EXPECT_EQ(Utf8(code), "LS1");
    EXPECT_EQ(Utf8(country), "UK");
    // Zoë: the home address, the mobile number and the mail.
    ASSERT_TRUE(source.GetAddressKinds(1, &bits));
    EXPECT_EQ(bits, ContactSource::kKind0Bit);
    uint8_t sim = 9;
    EXPECT_EQ(Utf8(source.GetPhone(1, &sim)), "+377 6 12");
    EXPECT_EQ(sim, 0);
    EXPECT_EQ(Utf8(source.GetEmail(1)), "zoe@example.org");
    // The SIM entry: its number read again from the card, no address.
    EXPECT_EQ(Utf8(source.GetPhone(3, &sim)), "555 01");
    EXPECT_EQ(sim, 1);
    ASSERT_TRUE(source.GetAddressKinds(3, &bits));
    EXPECT_EQ(bits, 0u);
    EXPECT_EQ(source.GetAddress(3, 0, street, city, state, code, country), 0);
    // Out of the level.
    EXPECT_FALSE(source.GetAddressKinds(4, &bits));
    EXPECT_EQ(source.GetAddress(-1, 0, street, city, state, code, country), 0);
    EXPECT_TRUE(source.GetEmail(4).IsEmpty());
    EXPECT_TRUE(source.GetPhone(4, &sim).IsEmpty());
}

TEST_F(ContactSourceTest, WithoutEitherFolderTheSourceIsNotAvailable) {
    ContactSource source;
    EXPECT_FALSE(source.IsAvailable());
    EXPECT_EQ(source.Filter(W(""), 0, 7), 0);
    EXPECT_EQ(source.Count(), 0);
    // A contacts folder without a SIM folder is enough.
    Card("a.vcf", "FN:A\r\nTEL;TYPE=cell:1\r\n");
    ContactSource storeOnly;
    EXPECT_TRUE(storeOnly.IsAvailable());
    EXPECT_EQ(storeOnly.Filter(W("a"), 0, 7), 1);
}

} // namespace
