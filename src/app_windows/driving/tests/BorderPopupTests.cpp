// The map data's country information as the border welcome reads it (what it keeps of each entry, bad
// files), the welcome popup of the content over a country file on a device, and the driving documents'
// speed-limit panel in the signs of its region.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "DrivingFixture.h"
#include "app_windows/driving/BorderPopup.h"
#include "app_windows/driving/CountryInfo.h"
#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "platform/fs/DeviceFiles.h"
#include "widgets/GuiRoot.h"

using drivingtest::DrivingTest;
using drivingtest::SteadyTick;
using uitest::W;

namespace {

// The values go in as ready markup, not escaped text, so a caller can leave elements out or write
// them malformed. The code is a string rather than a number so that the cases can hold codes such
// as " +4 apart" or "two".
std::string Entry(const std::string& code, const std::string& values) {
    return "<CountryInfo><Code>" + code + "</Code>" + values + "</CountryInfo>";
}

// The arguments follow the order in which Fields prints them, so an entry and its expected line
// can be compared by eye. Side, units and signs are the raw codes of the file, not the words the
// reader turns them into.
std::string Values(const char* name, const char* side, const char* currency, const char* units, const char* iso,
                   const char* signs) {
    return std::string("<Name>") + name + "</Name><Side>" + side + "</Side><Currency>" + currency +
           "</Currency><Units>" + units + "</Units><Iso>" + iso + "</Iso><Signs>" + signs + "</Signs>";
}

// A string without text may answer a null pointer, which std::string must not be built from; it
// counts as empty here.
std::string Narrow(const CWideString& text) {
    return text.GetNarrowText() != nullptr ? text.GetNarrowText() : "";
}

// All six members go into one line, so a single comparison also shows which ones stayed empty:
// "kept|||||" is a name and five empty members.
std::string Fields(const CountryInfo& c) {
    return Narrow(c.name) + "|" + Narrow(c.drivingSide) + "|" + Narrow(c.currency) + "|" + Narrow(c.units) + "|" +
           Narrow(c.fifth) + "|" + Narrow(c.signStyle);
}

// The result is 1 when the code was found and the record filled, 0 when not. The length is passed
// along, so the text is not measured by a terminator.
int32_t Read(const std::string& xml, CountryInfo* record, int32_t code) {
    return ReadCountryInfoText(xml.data(), xml.size(), record, code);
}

TEST(CountryInfoReader, SidesUnitsTheFirstOfACodeAndCodeZero) {
    // The entry under "Other" comes first and has code 3 as well, so a reader that took entries
    // from anywhere would answer "Outside" instead of "Alpha".
    const std::string xml =
        "<?xml version=\"1.0\"?><Data><Other><CountryInfo><Code>3</Code><Name>Outside</Name></CountryInfo></Other>"
        "<Countries>" +
        Entry("0", Values("Nowhere", "R", "-", "1", "ZZ", "EU")) +
        Entry("3", Values("Alpha", "L", "AAA", "0", "AL", "EU")) +
        Entry(" +4 apart", Values("Beta", "x", "BBB", "2", "BE", "NA")) +
        Entry("5", Values("Gamma", "R", "CCC", "1", "GA", "EU")) +
        Entry("5", Values("Second", "L", "DDD", "0", "SE", "NA")) + "</Countries></Data>";
    // Only "R" reads as right: "L" and the unknown "x" both give left. Only units "1" give km: "0"
    // and "2" both give miles. The code " +4 apart" is found as 4, so the blank and the plus
    // before the number and the text after it do no harm. Code 5 stands twice and the first entry
    // wins.
    const struct {
        int32_t code;
        const char* fields;
    } cases[] = {{3, "Alpha|left|AAA|miles|AL|EU"},
                 {4, "Beta|left|BBB|miles|BE|NA"},
                 {5, "Gamma|right|CCC|km|GA|EU"}};
    for (const auto& c : cases) {
        CountryInfo record;
        ASSERT_EQ(Read(xml, &record, c.code), 1) << c.code;
        EXPECT_EQ(Fields(record), c.fields) << "entries outside \"Countries\" are not read; " << c.code;
    }
    CountryInfo record;
    // A name set beforehand shows that a failed search leaves the record alone instead of clearing
    // it.
    record.name.Assign(u"kept");
    // The file does hold an entry with code 0, so this answer comes from the code being refused
    // and not from a missing entry.
    EXPECT_EQ(Read(xml, &record, 0), 0) << "code 0 is never found";
    EXPECT_EQ(Read(xml, &record, 6), 0);
    EXPECT_EQ(Fields(record), "kept|||||");
}

// Bad files answer 0 and leave the record, or give the values they hold.
TEST(CountryInfoReader, BadFilesLeaveTheRecordOrGiveWhatTheyHold) {
    // The blanks alone are one byte over the reader's limit, before the tags around them are
    // added.
    const std::string big(kCountryInfoMaxBytes + 1, ' ');
    // Each row is searched for code 2. An element that is empty or absent leaves its member empty:
    // "<Side/>" gives no side, although an unknown letter would give left. The control character
    // in the name comes out as "X"; its literal is split in two because "\x01B" would be read as
    // one longer escape.
    const struct {
        std::string xml;
        int32_t found;
        const char* fields;
    } cases[] = {
        {"", 0, "kept|||||"},
        {"not XML at all", 0, "kept|||||"},
        {"<Countries><CountryInfo><Code>2</Code>", 0, "kept|||||"},
        {"<Lands>" + Entry("2", Values("A", "R", "E", "1", "I", "EU")) + "</Lands>", 0, "kept|||||"},
        {"<Countries>" + Entry("two", Values("A", "R", "E", "1", "I", "EU")) + "</Countries>", 0, "kept|||||"},
        {"<Countries>" + Entry("99999999999999999999", "<Name>Wrapped</Name>") + "</Countries>", 0, "kept|||||"},
        {"<Countries>" + Entry("2", "<Name>Only</Name><Side/><Currency>EUR</Currency>") + "</Countries>", 1,
         "Only||EUR|||"},
        {"<Countries>" + Entry("2", Values("A\x01" "B", "R", "E", "1", "I", "EU")) + "</Countries>", 1,
         "AXB|right|E|km|I|EU"},
        {"<Countries>" + big + "</Countries>", 0, "kept|||||"},
    };
    for (const auto& c : cases) {
        CountryInfo record;
        // Each row starts from a record of its own, so "kept" in a result means that this very
        // read did not touch it.
        record.name.Assign(u"kept");
        // The cut keeps the oversized row from filling the log when it fails.
        EXPECT_EQ(Read(c.xml, &record, 2), c.found) << c.xml.substr(0, 80);
        EXPECT_EQ(Fields(record), c.fields) << c.xml.substr(0, 80);
    }
}

// Lets the popup read a real file: a test writes the country file, sets the jurisdiction in the
// fake engines and shows the popup, then looks at the widgets and at the messages the engines
// collected.
class BorderPopupTest : public DrivingTest {
protected:
    // The fixture's device (its documents live there too) gets the info folder.
    BorderPopupTest() {
        // The folder has to exist first, because an output stream creates a file but no
        // directories.
        std::filesystem::create_directories(std::filesystem::path(platform::fs::DeviceRoot()) / "info");
        CWideString info;
        // The setting takes the path as the device sees it, rooted and with backslashes; it stands
        // for the "info" folder created under the device root.
        info.Assign(u"\\info\\");
        GetConfigStore()->SetUserDirectory("LRInfoDir", info);
    }
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before a popup reads it. A second call replaces the content.
    void WriteCountries(const std::string& xml) {
        std::ofstream(std::filesystem::path(platform::fs::DeviceRoot()) / "info" / "countryinfo.xml") << xml;
    }
    // The root is built on the first call only, with the handlers bound before the document is
    // shown; later calls show the popup again on the same root. The popup may close itself while
    // opening, so tests ask Open() instead of relying on the returned widget.
    QorWidget* ShowPopup() {
        if (!m_built) {
            RootWith({{"popup_countryborder", drivingtest::ReadSource("content/ui/popup_countryborder.cfg")},
                      {"guimain", drivingtest::ReadSource("content/ui/guimain.cfg")}});
            BindBorderPopupHandlers(m_root);
            m_built = true;
        }
        return m_root->ShowDialog(W(u"popup_countryborder"), false);
    }
    bool Open() { return Top() == "popup_countryborder"; }
    // Searches the top dialog, so the popup must be open and the widget must exist: TextOf and
    // Shown use the result directly. Tests therefore assert Open() first.
    QorWidget* In(const char16_t* name) { return m_root->GetTopDialog(true)->FindChild(W(name), true); }
    std::string TextOf(const char16_t* name) { return Narrow(In(name)->Text()); }
    bool Shown(const char16_t* name) { return In(name)->TestState(WidgetState::kVisible, false); }

    bool m_built = false;
};

TEST_F(BorderPopupTest, TheWelcomeShowsTheCountryAndItsSignAndTellsTheClients) {
    WriteCountries("<Countries>" + Entry("1", Values("France", "R", "EUR", "1", "FR", "EU")) +
                   Entry("7", Values("Texas", "R", "USD", "2", "US", "NA")) + "</Countries>");
    Config_SetUserInt("User Settings", "ShowCountryBorderWarning", 1);
    // The jurisdiction is the code looked up in the country file, here France's 1.
    engines.jurisdiction = 1;
    ShowPopup();
    ASSERT_TRUE(Open());
    EXPECT_EQ(TextOf(u"MsgDescription"), "Welcome to <<France>>");
    EXPECT_EQ(TextOf(u"Country"), "France");
    EXPECT_EQ(TextOf(u"Driving"), "right");
    EXPECT_EQ(TextOf(u"Units"), "km");
    EXPECT_EQ(TextOf(u"Currency"), "EUR");
    EXPECT_TRUE(Shown(u"SpeedLimit_EU"));
    EXPECT_FALSE(Shown(u"SpeedSign_NA"));
    // The sample limit on the sign goes with the units: 100 for km here, 50 for Texas below, whose
    // units "2" read as miles.
    EXPECT_EQ(TextOf(u"speed_circle_white_center"), "100");
    ASSERT_EQ(engines.borderMessages.size(), 1u);
    // The message carries name, welcome text, side, units and currency, with the same words as the
    // widgets.
    EXPECT_EQ(engines.borderMessages[0], "France|Welcome to <<France>>|right|km|EUR");

    // The first popup must be gone, or the lookups in the top dialog could meet the old one.
    m_root->GetTopDialog(true)->Close(1, 1);
    engines.jurisdiction = 7;
    ShowPopup();
    ASSERT_TRUE(Open());
    EXPECT_TRUE(Shown(u"SpeedSign_NA"));
    EXPECT_FALSE(Shown(u"SpeedLimit_EU"));
    EXPECT_EQ(TextOf(u"SpeedLimit"), "50") << "miles";
}

TEST_F(BorderPopupTest, WithTheWarningOffOrNoCountryThePopupClosesAndOnlyAKnownCountryIsTold) {
    WriteCountries("<Countries>" + Entry("2", Values("Monaco", "R", "EUR", "1", "MC", "EU")) + "</Countries>");
    Config_SetUserInt("User Settings", "ShowCountryBorderWarning", 0);
    engines.jurisdiction = 2;
    ShowPopup();
    EXPECT_FALSE(Open());
    // The setting silences only the popup; the clients still get their message.
    ASSERT_EQ(engines.borderMessages.size(), 1u);
    EXPECT_EQ(engines.borderMessages[0], "Monaco|Welcome to <<Monaco>>|right|km|EUR");

    Config_SetUserInt("User Settings", "ShowCountryBorderWarning", 1);
    // Code 3 is not in the file. The count below still includes the message for Monaco, so staying
    // at 1 means nothing new was sent.
    engines.jurisdiction = 3;
    ShowPopup();
    EXPECT_FALSE(Open()) << "no country information";
    EXPECT_EQ(engines.borderMessages.size(), 1u) << "nothing sent for a country the file does not know";
}

// The panel of the driving documents: its signs are the region's, and it shows the posted limit in
// the trip's units.
class SpeedLimitPanelTest : public DrivingTest {};

TEST_F(SpeedLimitPanelTest, TheSpeedLimitPanelTakesTheSignsOfTheRegion) {
    Config_SetUserInt("User Settings", "DefaultMapView", 1);
    DrivingRoot();
    Config_SetUserInt("Speed Warnings", "DisplaySpeedLimit", 1);
    const struct {
        int32_t region;
        const char* signs;
    } regions[] = {{3, "speedsign_eu"}, {4, "speedsign_na_board"}};
    for (const auto& r : regions) {
        // The region is set before a new dialog object is made and its document shown, so the
        // signs are chosen afresh in each round.
        engines.region = r.region;
        NavDlg::DeleteInstance();
        NavDlg* dlg = NavDlg::GetInstance();
        dlg->BindDialog(m_root->ShowDialog(W(u"navdlg_2d"), false));
        QorWidget* panel = dlg->Dialog()->FindChild(W(u"notify_speedwarning"), true);
        ASSERT_NE(panel, nullptr);
        QorWidget* limit = panel->FindChild(W(u"SpeedLimit"), true);
        ASSERT_NE(limit, nullptr);
        EXPECT_EQ(Narrow(limit->DrawType()), r.signs) << r.region;
        // The dialog's own widget table must lead to the same objects as a search by name, since
        // the tick updates the panel through the dialog.
        EXPECT_EQ(dlg->Widget(DrivingWidget::SpeedLimit), limit);
        EXPECT_EQ(dlg->Widget(DrivingWidget::NotifySpeedWarning), panel);
        // The posted limit comes in miles per hour: 31 x 1.609 is 49.9, shown as 50 in kilometres.
        // 255 is not printed as a number; the limit is hidden and "SpeedUnlimited" appears in its
        // place.
        const struct {
            int32_t mph;
            bool km;
            const char* text;
        } cases[] = {{31, true, "50"}, {31, false, "31"}, {255, false, ""}};
        for (const auto& c : cases) {
            engines.speedLimit = c.mph;
            engines.kilometres = c.km;
            // Cleared so that a text left by the previous case cannot pass for a fresh one.
            limit->SetText(W(u""));
            GuidanceTick tick = SteadyTick();
            tick.fixRegained = 1;
            engines.script = {tick};
            dlg->OnTick();
            EXPECT_EQ(Narrow(limit->Text()), c.text) << r.region << " " << c.mph;
            EXPECT_EQ(limit->TestState(WidgetState::kVisible, false), c.mph != 255);
            EXPECT_EQ(panel->FindChild(W(u"SpeedUnlimited"), true)->TestState(WidgetState::kVisible, false),
                      c.mph == 255);
            // The panel stays up in all three cases; only the widgets inside it change places.
            EXPECT_TRUE(panel->TestState(WidgetState::kVisible, false));
        }
        m_root->GetTopDialog(true)->Close(1, 1);
    }
}

} // namespace
