// The vCard reader over the forms address-book programs write, and over the user's damaged files; the
// store and the SIM phonebook over folders of such files.
#include "platform/contacts/ContactStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/fs/DeviceFiles.h"
#include "platform/registry/Registry.h"
#include "testsupport/TempDir.h"

namespace pc = platform::contacts;

namespace {

pc::ContactCard Parse(const std::string& text) {
    pc::ContactCard card;
    EXPECT_TRUE(pc::ParseVCard(text.data(), text.size(), &card)) << text;
    return card;
}

TEST(VCardReader, ReadsTheFieldsOfEachVersion) {
    struct Case {
        const char* what;
        const char* text;
        const char* name;
        const char* mobile;
        const char* email;
        int kind;
        const char* street;
        const char* city;
        const char* postalCode;
    };
    const Case cases[] = {
        {"2.1 bare types", "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Muster;Hans\r\nFN:Hans Muster\r\nTEL;CELL;VOICE:+41 79 123\r\n"
                           "EMAIL;INTERNET:hans@example.org\r\nADR;HOME:;;Hauptstr. 1;Vaduz;;9490;Liechtenstein\r\nEND:VCARD\r\n",
         "Hans Muster", "+41 79 123", "hans@example.org", 0, "Hauptstr. 1", "Vaduz", "9490"},
        {"3.0 TYPE lists", "BEGIN:VCARD\nVERSION:3.0\nFN:Ann Lee\nTEL;TYPE=work,voice:555 1\nTEL;TYPE=CELL:555 2\n"
                           "ADR;TYPE=WORK,pref:;;1 Main St;Springfield;IL;62701;USA\nEND:VCARD\n",
         "Ann Lee", "555 2", "", 2, "1 Main St", "Springfield", "62701"},
        {"4.0 quoted types and tel URI", "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Bo\r\nTEL;VALUE=uri;TYPE=\"cell,voice\":tel:+1-555-0100\r\n"
                                         "ADR;TYPE=\"postal\";LABEL=\"a: b\":;;Rue 2;Monaco;;98000;MC\r\nEND:VCARD\r\n",
         "Bo", "+1-555-0100", "", 1, "Rue 2", "Monaco", "98000"},
        {"group prefix, no FN", "BEGIN:VCARD\nVERSION:3.0\nitem1.N:Doe;Jane;;;\nitem1.TEL;type=CELL:123\nEND:VCARD\n",
         "Jane Doe", "123", "", 0, "", "", ""},
        {"escaped separators", "BEGIN:VCARD\nVERSION:3.0\nFN:A\\, B\nADR:;;Flat 2\\; Tower\\nHigh St;Town;;1;\nEND:VCARD\n",
         "A, B", "", "", 1, "Flat 2; Tower\nHigh St", "Town", "1"},
    };
    for (const Case& c : cases) {
        const pc::ContactCard card = Parse(c.text);
        EXPECT_EQ(card.name, c.name) << c.what;
        EXPECT_EQ(card.mobile, c.mobile) << c.what;
        EXPECT_EQ(card.email, c.email) << c.what;
        EXPECT_EQ(card.addresses[c.kind].street, c.street) << c.what;
        EXPECT_EQ(card.addresses[c.kind].city, c.city) << c.what;
        EXPECT_EQ(card.addresses[c.kind].postalCode, c.postalCode) << c.what;
    }
}

TEST(VCardReader, UnfoldsLinesAndDecodesQuotedPrintable) {
    // A folded line goes on after its leading blank; a soft break of quoted-printable after its '='.
    const pc::ContactCard card =
        Parse("BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Zo\r\n \xC3\xAB Smith\r\n"
              "ADR;HOME;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:;;Stra=C3=9Fe 1=0D=0A=\r\nHinterhaus;Wien;;1010;\r\n"
              "NOTE;QUOTED-PRINTABLE:broken =G1 and =\r\nEND:VCARD\r\n");
    EXPECT_EQ(card.name, "Zo\xC3\xAB Smith");
    EXPECT_EQ(card.addresses[0].street, "Stra\xC3\x9F" "e 1\r\nHinterhaus");
    EXPECT_EQ(card.addresses[0].city, "Wien");
}

TEST(VCardReader, DamagedInputStaysWithinBoundsAndValid) {
    // Invalid UTF-8 and a Latin-1 charset come out as valid UTF-8.
    pc::ContactCard card = Parse("BEGIN:VCARD\nFN:\xFF\xC0\x80ok\xED\xA0\x80\nEND:VCARD\n");
    EXPECT_EQ(card.name, "???ok???");
    card = Parse("BEGIN:VCARD\nFN;CHARSET=ISO-8859-1:Jos\xE9\nEND:VCARD\n");
    EXPECT_EQ(card.name, "Jos\xC3\xA9");

    // A photo's data over a 100 KB line and 10^5 lines of it are read past; the value kept is cut.
    std::string big = "BEGIN:VCARD\nVERSION:3.0\nPHOTO;ENCODING=b;TYPE=JPEG:" + std::string(100000, 'A') + "\n";
    for (int i = 0; i < 100000; ++i) big += " QUFB\n";
    big += "FN:" + std::string(2 * pc::kMaxValueBytes, 'n') + "\nTEL;TYPE=cell:1\nEND:VCARD\n";
    card = Parse(big);
    EXPECT_LE(card.name.size(), pc::kMaxValueBytes);
    EXPECT_EQ(card.mobile, "1");

    // Without BEGIN:VCARD there is no card; without END the card is what was read.
    const std::string none = "FN:x\nTEL:1\n";
    EXPECT_FALSE(pc::ParseVCard(none.data(), none.size(), &card));
    card = Parse("BEGIN:VCARD\nFN:Cut");
    EXPECT_EQ(card.name, "Cut");
    // An ADR of fewer components than seven leaves the rest empty.
    card = Parse("BEGIN:VCARD\nADR;TYPE=home:;;Only\nEND:VCARD\n");
    EXPECT_EQ(card.addresses[0].street, "Only");
    EXPECT_EQ(card.addresses[0].city, "");
}

// A device root with a contacts folder; TROVELA_CONTACTS_DIR unset meanwhile.
class ContactFolders : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv(pc::kContactsFolderVariable);
        platform::fs::SetDeviceRoot(m_dir.Path());
        ASSERT_TRUE(platform::registry::UseFile(m_dir.File("registry")));
    }
    void TearDown() override {
        unsetenv(pc::kContactsFolderVariable);
        platform::fs::SetDeviceRoot("");
    }
    void Card(const std::string& file, const std::string& fn, const std::string& tel) {
        m_dir.Write(file, "BEGIN:VCARD\nVERSION:3.0\nFN:" + fn + "\nTEL;TYPE=cell:" + tel + "\nEND:VCARD\n");
    }
    testsupport::TempDir m_dir;
};

TEST_F(ContactFolders, StoreAndSimNumberTheirCardsInNameOrder) {
    pc::ContactStore store;
    pc::SimPhonebook sim;
    EXPECT_FALSE(store.LogOn());
    EXPECT_FALSE(sim.Open());

    Card("Contacts/b.vcf", "Bea", "2");
    Card("Contacts/a.VCF", "Al", "1");
    m_dir.Write("Contacts/notes.txt", "BEGIN:VCARD\nFN:no\nEND:VCARD\n");
    ASSERT_TRUE(store.LogOn());
    EXPECT_FALSE(sim.Open());
    ASSERT_EQ(store.ItemCount(), 2);
    pc::ContactCard card;
    EXPECT_FALSE(store.GetItem(0, &card));
    EXPECT_FALSE(store.GetItem(3, &card));
    ASSERT_TRUE(store.GetItem(1, &card));
    EXPECT_EQ(card.name, "Al");

    for (int i = 0; i < 4; ++i) Card("Contacts/SIM/" + std::to_string(i) + ".vcf", "S" + std::to_string(i), "9");
    ASSERT_TRUE(platform::registry::SetDword(platform::registry::kLocalMachine, pc::kSimSizeKey, pc::kSimSizeValue, 3));
    ASSERT_TRUE(sim.Open());
    uint32_t used = 0, total = 0;
    ASSERT_TRUE(sim.GetStatus(&used, &total));
    EXPECT_EQ(used, 3u);
    EXPECT_EQ(total, 3u);
    pc::SimEntry entry;
    ASSERT_TRUE(sim.ReadEntry(3, &entry));
    EXPECT_EQ(entry.text, "S2");
    EXPECT_EQ(entry.number, "9");
    EXPECT_FALSE(sim.ReadEntry(4, &entry));

    // The host folder of the variable stands in for the device's.
    testsupport::TempDir other;
    other.Write("x.vcf", "BEGIN:VCARD\nFN:X\nEND:VCARD\n");
    setenv(pc::kContactsFolderVariable, other.Path().c_str(), 1);
    ASSERT_TRUE(store.LogOn());
    ASSERT_EQ(store.ItemCount(), 1);
    ASSERT_TRUE(store.GetItem(1, &card));
    EXPECT_EQ(card.name, "X");
}

} // namespace
