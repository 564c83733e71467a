// The destination another program hands over through the registry: the values read from a registry
// file the test writes (limits, types, bytes that are not UTF-8), the stop they fill (name, state from
// the region tables), and the clarifying step over a scripted match, with the address wizard's own
// documents walked by the wizard manager on a GUI root that draws nowhere.
#include "app_windows/destinations/RegistryDestination.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/AppEventHandler.h"
#include "app/DataSourceMgr.h"
#include "app/UiThreadState.h"
#include "app/WizMgr.h"
#include "app/tests/AppFixture.h"
#include "app_windows/destinations/AddressSources.h"
#include "app_windows/destinations/AddressWizard.h"
#include "app_windows/destinations/DataSourceFactory.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "platform/registry/Registry.h"
#include "region/RegionCodes.h"
#include "region/RegionTables.h"
#include "region/tests/RegionTestFiles.h"
#include "testsupport/TempDir.h"
#include "widgets/tests/GuiRootFixture.h"

namespace {

using uitest::Narrow;
using uitest::W;
namespace reg = platform::registry;

// A path that cannot be opened gives an empty string and no error, so a moved document shows up
// later, as a page that fails to build or to match, and not here.
std::string Source(const std::string& path) {
    std::ifstream in(std::string(TROVELA_SOURCE_DIR) + "/" + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A document holding nothing but a rectangle, for the pages whose contents no test looks at.
std::string Page() {
    return "[this]\n\"rect\"=\"0 0 400 240\"\n";
}

std::string Text(const char16_t* field) {
    return Narrow(W(field));
}

// The registry in a file of the test's own, given back to an empty one of its own at the end.
class RegistryFile {
public:
    // Starting from an empty file means the key does not exist until a test writes it, which is
    // the state the reading test checks first.
    RegistryFile() { Write(""); }
    // The destructor body runs before m_dir is destroyed, so the directory path can still be used
    // here. The name differs from the one Write uses, so values a test has set do not reach the
    // next test.
    ~RegistryFile() { reg::UseFile(m_dir.File("after.registry")); }
    // The stream is a temporary that closes at the end of its statement, so the text is on disk
    // before UseFile reads it. Binary mode keeps bytes such as 0xFF and the line ends exactly as
    // the test spells them.
    void Write(const std::string& text) {
        std::ofstream(m_dir.File("test.registry"), std::ios::binary) << text;
        EXPECT_TRUE(reg::UseFile(m_dir.File("test.registry")));
    }
    // This goes through the registry calls to the file UseFile selected last, not through an
    // object, so a RegistryFile has to be alive in the test that calls it.
    static void Set(const char* name, const std::string& value) {
        EXPECT_TRUE(reg::SetString(reg::kLocalMachine, RegistryDestination::kKey, name, value));
    }

private:
    testsupport::TempDir m_dir;
};

// The match, scripted: what it was given, the answer, and the stop it leaves (the city "Matched").
class ScriptedMatch final : public AddressSearchSteps {
public:
    StopRecord* WorkingStop() override { return nullptr; }
    void PrepareCitySearch(const CWideString&) override {}
    void PrepareStreetSearch(bool, bool) override {}
    bool PrepareHouseNumbers() override { return true; }
    void StartSearch(uint32_t, const CWideString&) override {}
    void CancelSearch(uint32_t) override {}
    void DiscardLastStreetSearch() override {}
    int32_t SelectResult(uint32_t) override { return 0; }
    void ShowExactMatches() override {}
    bool FirstExactMatch(StopRecord*) override { return false; }
    StopRecord* SavedStop() override { return nullptr; }
    CResultList* List(uint32_t) override { return nullptr; }
    // The incoming stop is copied into given first, because the reset wipes it. The name is then
    // put back from a second copy, while street, postal code and state stay as the reset leaves
    // them; that is why the tests expect an empty state after a match. The city is copied without
    // a terminator and relies on the reset having cleared the field behind its seven units.
    int32_t ParseStop(StopRecord* stop) override {
        given.push_back(*stop);
        const StopRecord name = *stop;
        ResetStopRecord(stop);
        std::copy(name.Name, name.Name + StopRecord::kNameUnits, stop->Name);
        const std::u16string city = u"Matched";
        std::copy(city.begin(), city.end(), stop->City);
        stop->Latitude = 43728928;
        stop->Longitude = 7415387;
        return answer;
    }

    // What the match reports, as the tests use it: 0 asks for the city, 1 for the street, 2 for
    // the house number, and 5 means the address is complete.
    int32_t answer = 5;
    // Copies rather than pointers, since ParseStop overwrites the caller's record right after
    // storing it.
    std::vector<StopRecord> given;
};

// The hand-over is installed as a plain function pointer, which cannot carry the fixture, so its
// results live in globals. SetUp zeroes the count but not the arguments, so the arguments mean
// something only after a hand-over was counted.
int32_t g_handOvers = 0;
int32_t g_handOverArgs[2] = {-1, -1};
int32_t RecordHandOver(int32_t keepOut, int32_t insert) {
    ++g_handOvers;
    g_handOverArgs[0] = keepOut;
    g_handOverArgs[1] = insert;
    return 1;
}

// Two regions of the small world, and Monaco with its own region code, as a one-country data set has.
region::RegionTables* MakeTables(int32_t current) {
    // The caller owns the tables; the test below holds them in unique_ptrs that outlive its case
    // table.
    auto* tables = new region::RegionTables;
    const std::string regions = regiontest::SmallRegions() + regiontest::RegionLine("Monaco", "MC", 7, 1, 0);
    const std::string countries =
        regiontest::SmallCountries() +
        regiontest::CountryLine("Monaco", "MCO", 492, "MC", 140, "MC", "MC", 'R', 1, true, "MC", ' ', false);
    const std::string states = regiontest::SmallStates();
    tables->AddRegionData(regions.data(), regions.size());
    tables->AddCountryData(countries.data(), countries.size());
    // Each line is passed on with its newline, and the text has to end in one. Without it find
    // would return npos, npos + 1 would wrap to 0, and the loop would start again from the first
    // line.
    for (size_t at = 0; at < states.size();) {
        const size_t end = states.find('\n', at);
        tables->AddStateLine(states.substr(at, end - at + 1).c_str());
        at = end + 1;
    }
    tables->abbrevForm = region::kFormIso2;
    tables->ComputeMembers();
    // The current region is what sets the two data sets of the state test apart: both load the
    // same regions, countries and states, and differ only in being North America or region 7,
    // which is Monaco here.
    tables->currentRegion = current;
    return tables;
}

TEST(RegistryDestinationRead, EachValueReadsUpToItsLimitAndNoFurther) {
    RegistryFile file;
    struct Case {
        const char* value;
        // A pointer to member ties the registry name to the field it must arrive in, so one loop
        // checks the seven values and a value read into the wrong field fails.
        CWideString RegistryAddress::*field;
        size_t limit;
    };
    const Case cases[] = {
        {"Street", &RegistryAddress::street, 63},         {"City", &RegistryAddress::city, 31},
        {"PostalCode", &RegistryAddress::postalCode, 11}, {"State", &RegistryAddress::state, 3},
        {"Country", &RegistryAddress::country, 3},        {"FirstName", &RegistryAddress::firstName, 255},
        {"LastName", &RegistryAddress::lastName, 255},
    };
    for (const Case& c : cases) {
        RegistryFile::Set(c.value, std::string(c.limit, 'x'));
        EXPECT_EQ(Narrow(ReadRegistryAddress().*c.field), std::string(c.limit, 'x')) << c.value;
        // A text one unit too long is dropped whole, not cut: a street of 63 characters reads back
        // complete, and one of 64 reads back empty.
        RegistryFile::Set(c.value, std::string(c.limit + 1, 'x'));
        EXPECT_TRUE((ReadRegistryAddress().*c.field).IsEmpty()) << c.value << " over its limit";
        // The limit counts UTF-16 units: a character beyond the basic plane takes two.
        std::string wide;
        // Half the limit, rounded up, gives the character count. For the street that is 32
        // characters, or 64 units, which is over 63 although 32 characters alone would fit; for
        // the postal code it is 6 characters, or 12 units against 11. The limits in the table are
        // odd, so each ends up one unit over; the comparison below would also hold for an even
        // one.
        for (size_t i = 0; i < (c.limit + 1) / 2; ++i)
            wide += "\xF0\x9D\x84\x9E"; // U+1D11E
        RegistryFile::Set(c.value, wide);
        EXPECT_EQ((ReadRegistryAddress().*c.field).IsEmpty(), (c.limit + 1) / 2 * 2 > c.limit) << c.value;
    }
}

TEST(RegistryDestinationRead, AnyOtherProgramsValuesReadAsClearTexts) {
    RegistryFile file;
    // No key: every text empty.
    const RegistryAddress none = ReadRegistryAddress();
    // Name() is checked too, because it joins two texts: with both of them empty it must not leave
    // a lone blank.
    EXPECT_TRUE(none.street.IsEmpty() && none.city.IsEmpty() && none.Name().IsEmpty());
    // A number where a string belongs, an empty string, bytes that are no UTF-8 and a character cut
    // short at the end.
    file.Write("[HKLM\\SOFTWARE\\Navi\\Navigation]\n\"City\"=dword:00000007\n\"Street\"=\"\"\n"
               "\"FirstName\"=\"Mon\xFF\xC3(co\"\n\"LastName\"=\"ab\xE2\x82\"\n\"PostalCode\"=\"98000\"\n");
    const RegistryAddress a = ReadRegistryAddress();
    EXPECT_TRUE(a.city.IsEmpty()) << "not a string";
    EXPECT_TRUE(a.street.IsEmpty());
    // 0xFF cannot begin a UTF-8 sequence and becomes one replacement character. 0xC3 announces a
    // second byte, but "(" is not a continuation byte, so 0xC3 is replaced alone and the bracket
    // survives as text.
    EXPECT_EQ(std::u16string(a.firstName.GetBuffer()), u"Mon\uFFFD\uFFFD(co");
    // 0xE2 0x82 is the start of a three-byte character. Its two bytes are replaced one by one, so
    // the cut character gives two replacement characters and not a single one.
    EXPECT_EQ(std::u16string(a.lastName.GetBuffer()), u"ab\uFFFD\uFFFD");
    EXPECT_EQ(Narrow(a.postalCode), "98000");
    // The key and its values stay for the other program.
    EXPECT_TRUE(reg::KeyExists(reg::kLocalMachine, RegistryDestination::kKey));
}

TEST(RegistryDestinationFill, TheNameJoinsFirstAndLastWithOneBlank) {
    const struct {
        const char16_t* first;
        const char16_t* last;
        const char* name;
    } cases[] = {
        {u"", u"Grimaldi", "Grimaldi"}, {u"Anne", u"Grimaldi", "Anne Grimaldi"}, {u"Anne", u"", "Anne "}};
    // The blank goes with the first name: a missing first name leaves no leading blank, while a
    // missing last name leaves "Anne " with the blank at its end.
    for (const auto& c : cases) {
        RegistryAddress a;
        a.firstName = W(c.first);
        a.lastName = W(c.last);
        EXPECT_EQ(Narrow(a.Name()), c.name);
    }
}

TEST(RegistryDestinationFill, TheStateComesFromTheJurisdictionTheDataUses) {
    std::unique_ptr<region::RegionTables> america(MakeTables(region::kRegionNorthAmerica));
    std::unique_ptr<region::RegionTables> monaco(MakeTables(7));
    const struct {
        const region::RegionTables* tables;
        const char16_t* state;
        const char16_t* country;
        const char* expected;
    } cases[] = {
        // North American data: the state; its long name becomes the abbreviation.
        {america.get(), u"TX", u"MC", "TX"},
        {america.get(), u"Texas", u"MC", "TX"},
        {america.get(), u"", u"MC", ""},
        // Other data: the country, three characters or fewer as they are.
        {monaco.get(), u"TX", u"MC", "MC"},
        {monaco.get(), u"TX", u"MCO", "MCO"},
        {monaco.get(), u"TX", u"Monaco", "MC"},
        {monaco.get(), u"TX", u"Atlantis", ""},
        // No tables: the country, a long name has no abbreviation to become.
        {nullptr, u"TX", u"MC", "MC"},
        {nullptr, u"TX", u"Monaco", ""},
    };
    // For data outside North America the length of the country decides. "MCO" has three characters
    // and is copied, even though the tables could shorten it; "Monaco" has six and is looked up,
    // giving "MC"; "Atlantis" is looked up without success and leaves the state empty instead of
    // cut to three letters. In North American data an empty state stays empty and does not fall
    // back to the country.
    for (const auto& c : cases) {
        StopRecord stop;
        ResetStopRecord(&stop);
        FillStopFromAddress(&stop, W(u"Anne"), W(u"7 Avenue Albert II"), W(u"Monaco"), W(u"98000"),
                            W(c.state), W(c.country), c.tables);
        EXPECT_EQ(Text(stop.State), c.expected) << Narrow(W(c.state)) << "/" << Narrow(W(c.country));
        EXPECT_EQ(Text(stop.Address), "7 Avenue Albert II");
        EXPECT_EQ(Text(stop.City), "Monaco");
        EXPECT_EQ(Text(stop.Zip), "98000");
        EXPECT_EQ(Text(stop.Name), "Anne");
    }
}

class RegistryDestinationTest : public uitest::GuiRootTest {
protected:
    void SetUp() override {
        Root({{"wizmgr", Source("content/ui/wizmgr.cfg")},
              {"address_city", Source("content/ui/address_city.cfg")},
              {"address_street", Source("content/ui/address_street.cfg")},
              {"address_housenum", Source("content/ui/address_housenum.cfg")},
              {"keyboard", Source("content/ui/keyboard.cfg")},
              {"guimain", Source("content/ui/guimain.cfg")},
              {"guidata", Source("content/ui/guidata.cfg")},
              {"confirm_destination", Page()},
              {"address_davod", Page()},
              {"route_calc", Page()},
              {"route_go", Page()}});
        // The previous thread id is kept so that TearDown can restore it.
        m_outer = SetUiThreadId(std::this_thread::get_id());
        RegisterAppEventHandler();
        RegisterListDataSources(GetDataSourceMgr());
        // From here on ClarifyAddress reaches the scripted match through a global pointer to a
        // fixture member, which TearDown has to clear before the fixture is gone.
        SetAddressSearchSteps(&m_match);
        SetWizardStopHandOver(&RecordHandOver);
        g_handOvers = 0;
        uint32_t count = 0;
        const UIFunctionEntry* pages = AddressWizardFunctions(&count);
        SetOwnerUIFunctions(UIOwner::kAddressWizard, pages, count);
        BindUIHandlers(m_root, UIPass::kBase);
        BindUIHandlers(m_root, UIPass::kFull);
        m_wizards = WizMgr::Instance();
        // A failed assertion here skips the test body but not TearDown, which is why TearDown
        // tests m_wizards for null before it uses it.
        ASSERT_NE(m_wizards, nullptr);
    }
    void TearDown() override {
        // A wizard still running is cancelled while its pages and the root exist. Tests may
        // therefore end with one open, as the import test does.
        if (m_wizards != nullptr && m_wizards->IsRunning(CWideString())) m_wizards->Cancel();
        HeapDelete(m_root);
        // Cleared so that the base class's TearDown, which runs last, does not meet the deleted
        // root.
        m_root = nullptr;
        WizMgr::DeleteInstance();
        SetOwnerUIFunctions(UIOwner::kAddressWizard, nullptr, 0);
        SetWizardStopHandOver(nullptr);
        SetAddressSearchSteps(nullptr);
        DeleteDataSourceMgr();
        RemoveAppEventHandler();
        SetUiThreadId(m_outer);
        uitest::GuiRootTest::TearDown();
    }
    std::string TopName() {
        QorWidget* top = m_root->GetTopDialog(false);
        return top != nullptr ? Narrow(top->Name()) : "";
    }
    std::string EntryText() {
        QorWidget* top = m_root->GetTopDialog(false);
        QorWidget* entry = top != nullptr ? top->FindChild(W(u"AddressEntry"), true) : nullptr;
        // "?" marks a missing page or entry, so it cannot be mistaken for an entry that is there
        // but empty.
        return entry != nullptr ? Narrow(entry->Text()) : "?";
    }
    // The last parameter ends up in State by way of the country: it is passed as the country with
    // an empty state and no tables, and without tables a country of up to three characters is
    // copied as it is.
    static StopRecord Address(const char16_t* street, const char16_t* city = u"Monaco",
                              const char16_t* state = u"MC") {
        StopRecord stop;
        ResetStopRecord(&stop);
        FillStopFromAddress(&stop, W(u"Anne Grimaldi"), W(street), W(city), W(u"98000"), W(u""), W(state),
                            nullptr);
        return stop;
    }

    ScriptedMatch m_match;
    WizMgr* m_wizards = nullptr;
    std::thread::id m_outer;
};

TEST_F(RegistryDestinationTest, EachAnswerPreparesThePagesFromTheFirstOneToGive) {
    const struct {
        int32_t answer;
        const char* city; // the stop's after the step
        const char* state;
        const char* street; // the wizard's prefill texts
        const char* number;
    } cases[] = {
        // Nothing found: the kept city and state come back for the city page.
        {0, "Monaco", "MC", "Avenue Albert II", "7"},
        {1, "Matched", "", "Avenue Albert II", "7"},
        {2, "Matched", "", "", "7"},
        {5, "Matched", "", "", ""},
    };
    // The address "7 Avenue Albert II" is split into the number "7" and the street that follows. A
    // prefill is kept for the pages still to come: answers 0 and 1 need street and number, 2 needs
    // just the number, 5 needs neither. For 1, 2 and 5 the stop is the one the match left, so its
    // city is "Matched" and its state empty.
    for (const auto& c : cases) {
        m_wizards->Reset(nullptr);
        m_wizards->StartWizard_Internal(W(u"Address"), false, false);
        ASSERT_EQ(TopName(), "address_city");
        // The prefill texts of the previous round are wiped, so what is checked below was set by
        // this call, or left empty by it.
        m_wizards->ClarifyStreet = CWideString();
        m_wizards->ClarifyHouseNumber = CWideString();
        m_match.answer = c.answer;
        StopRecord stop = Address(u"7 Avenue Albert II");
        // Without advance no page moves.
        EXPECT_EQ(ClarifyAddress(&stop, false), c.answer);
        EXPECT_EQ(TopName(), "address_city") << c.answer;
        EXPECT_EQ(Text(m_wizards->Stop.City), c.city) << c.answer;
        EXPECT_EQ(Text(m_wizards->Stop.State), c.state) << c.answer;
        EXPECT_EQ(Text(m_wizards->Stop.Name), "Anne Grimaldi") << c.answer;
        EXPECT_EQ(Narrow(m_wizards->ClarifyStreet), c.street) << c.answer;
        EXPECT_EQ(Narrow(m_wizards->ClarifyHouseNumber), c.number) << c.answer;
        const WizardInstance* running = m_wizards->GetCurrent();
        ASSERT_NE(running, nullptr);
        if (c.answer == 5) {
            EXPECT_EQ(running->PageCount(), 1) << "fork none: no page after the current one";
        } else {
            EXPECT_EQ(m_wizards->ClarifyLevel, c.answer);
            EXPECT_GT(running->PageCount(), 1) << "fork clarifyaddress";
        }
        m_wizards->Cancel();
        // The flush carries out deletions the cancel left pending, so the next round does not
        // start with the old page still about.
        m_root->FlushDeletions();
    }
    // A street without a number clears the number text.
    m_wizards->Reset(nullptr);
    m_wizards->StartWizard_Internal(W(u"Address"), false, false);
    // The number is set beforehand so that a call which merely left it alone would fail. Answer 2
    // is used because that is the case in which a number in the address would be kept as prefill.
    m_wizards->ClarifyHouseNumber = W(u"12");
    m_match.answer = 2;
    StopRecord street = Address(u"Avenue Albert II");
    ClarifyAddress(&street, false);
    EXPECT_TRUE(m_wizards->ClarifyHouseNumber.IsEmpty());
}

TEST_F(RegistryDestinationTest, TheRunningWizardGoesOnWithTheForkWhenAdvanced) {
    // Incomplete: the pages before the first one to give skip themselves.
    m_wizards->StartWizard_Internal(W(u"Address"), false, false);
    m_match.answer = 1;
    StopRecord stop = Address(u"7 Avenue Albert II");
    ClarifyAddress(&stop, true);
    EXPECT_EQ(TopName(), "address_street");
    // The entry title-cases what it is given.
    EXPECT_EQ(EntryText(), "Avenue Albert Ii");
    m_wizards->Cancel();
    m_root->FlushDeletions();
    // Complete: the wizard finishes and hands its stop on.
    m_wizards->Reset(nullptr);
    m_wizards->StartWizard_Internal(W(u"Address"), false, false);
    m_match.answer = 5;
    stop = Address(u"7 Avenue Albert II");
    ClarifyAddress(&stop, true);
    EXPECT_FALSE(m_wizards->IsRunning(CWideString()));
    // Exactly one hand-over also shows that the incomplete run above, cancelled on its street
    // page, handed nothing on.
    EXPECT_EQ(g_handOvers, 1);
}

TEST_F(RegistryDestinationTest, WithoutAWizardTheDestinationIsRoutedOrFinishedInTheAddressWizard) {
    m_wizards->Purpose = 2; // left by an earlier favourite pick: the hand-over is a destination
    m_match.answer = 5;
    StopRecord stop = Address(u"7 Avenue Albert II");
    EXPECT_EQ(ClarifyAddress(&stop, true), 5);
    EXPECT_EQ(g_handOvers, 1) << "the route preview entry";
    EXPECT_EQ(g_handOverArgs[0], 0);
    EXPECT_EQ(g_handOverArgs[1], 0);
    EXPECT_EQ(m_wizards->Purpose, 0);
    // The coordinates are those ParseStop wrote, so the wizard manager holds the matched stop and
    // not the address as it was handed in.
    EXPECT_EQ(m_wizards->Stop.Latitude, 43728928);
    EXPECT_FALSE(m_wizards->IsRunning(CWideString()));

    const struct {
        int32_t answer;
        const char* page;
        const char* entry;
    } cases[] = {{0, "address_city", "Monaco, Mc"},
                 {1, "address_street", "Avenue Albert Ii"},
                 {2, "address_housenum", "7"}};
    // With no wizard running, an incomplete address starts the address wizard by itself and opens
    // it on the page the answer names. The city entry is filled with city and state joined by a
    // comma, so "Monaco" and "MC" appear as "Monaco, Mc" once title-cased.
    for (const auto& c : cases) {
        m_match.answer = c.answer;
        stop = Address(u"7 Avenue Albert II");
        ClarifyAddress(&stop, true);
        EXPECT_TRUE(m_wizards->IsRunning(W(u"Address"))) << c.answer;
        EXPECT_EQ(TopName(), c.page) << c.answer;
        EXPECT_EQ(EntryText(), c.entry) << c.answer << ": the entry title-cases its prefill";
        m_wizards->Cancel();
        m_root->FlushDeletions();
    }
    // Still the one from the complete address: neither opening the wizard on a page nor cancelling
    // it hands a stop over.
    EXPECT_EQ(g_handOvers, 1);
}

TEST_F(RegistryDestinationTest, AWizardOfAnotherKindGivesWayToTheDestination) {
    // The route preview of an earlier destination: finished with the fork, it would guide there.
    for (int32_t answer : {5, 1}) {
        m_wizards->Reset(nullptr);
        m_wizards->StartWizard_Internal(W(u"PreviewRoute"), false, false);
        ASSERT_TRUE(m_wizards->IsRunning(W(u"PreviewRoute")));
        // The count runs on across the rounds, so the complete case is measured against its value
        // before the call.
        const int32_t before = g_handOvers;
        m_match.answer = answer;
        StopRecord stop = Address(u"7 Avenue Albert II");
        ClarifyAddress(&stop, true);
        EXPECT_FALSE(m_wizards->IsRunning(W(u"PreviewRoute"))) << answer;
        if (answer == 5) {
            EXPECT_EQ(g_handOvers, before + 1);
        } else {
            EXPECT_TRUE(m_wizards->IsRunning(W(u"Address")));
            EXPECT_EQ(TopName(), "address_street");
        }
        // After answer 5 no wizard is left to cancel; after answer 1 the address wizard is still
        // open on its street page.
        if (m_wizards->IsRunning(CWideString())) m_wizards->Cancel();
        m_root->FlushDeletions();
    }
}

TEST_F(RegistryDestinationTest, TheImportFillsTheStopFromTheRegistryAndLeavesTheValues) {
    RegistryFile file;
    RegistryFile::Set("Street", "7 Avenue Albert II");
    RegistryFile::Set("City", "Monaco");
    RegistryFile::Set("PostalCode", "98000");
    RegistryFile::Set("Country", "MC");
    RegistryFile::Set("LastName", "Grimaldi");
    m_match.answer = 1;
    // The import returns the answer of the match. No first name was set, so the name is the last
    // name without a blank in front.
    EXPECT_EQ(ImportRegistryDestination(), 1);
    ASSERT_EQ(m_match.given.size(), 1u);
    const StopRecord& given = m_match.given[0];
    EXPECT_EQ(Text(given.Address), "7 Avenue Albert II");
    EXPECT_EQ(Text(given.City), "Monaco");
    EXPECT_EQ(Text(given.Zip), "98000");
    EXPECT_EQ(Text(given.Name), "Grimaldi");
    EXPECT_EQ(TopName(), "address_street");
    m_wizards->Cancel();
    m_root->FlushDeletions();
    // Five values were set above and five remain, so the import has neither removed nor added one.
    EXPECT_EQ(reg::ValueNames(reg::kLocalMachine, RegistryDestination::kKey).size(), 5u);

    // A street longer than its field is not read: the stop asks for the street.
    RegistryFile::Set("Street", std::string(70, 'x'));
    // Emptied so that the size and the first element below belong to the second import.
    m_match.given.clear();
    ImportRegistryDestination();
    ASSERT_EQ(m_match.given.size(), 1u);
    // 70 characters exceed the limit of 63, so the street arrives empty while the rest of the
    // address still goes to the match.
    EXPECT_EQ(Text(m_match.given[0].Address), "");
    m_wizards->Cancel();
    m_root->FlushDeletions();
    // Event 53's entry does the same; the next hand-over is taken while the first one's wizard runs.
    SetAppEventEntry(RegistryDestination::kEvent, nullptr);
    RegisterRegistryDestination();
    // The entry was set to null just before, so finding the handler here proves that the
    // registration put it there.
    EXPECT_EQ(GetAppEventEntry(RegistryDestination::kEvent), &OnRegistryDestinationEvent);
    m_match.given.clear();
    OnRegistryDestinationEvent(RegistryDestination::kEvent, nullptr);
    EXPECT_EQ(m_match.given.size(), 1u);
    EXPECT_EQ(TopName(), "address_street");
    // The event table outlives the fixture, so the handler is taken out again; the wizard this
    // event opened is cancelled by TearDown.
    SetAppEventEntry(RegistryDestination::kEvent, nullptr);
}

} // namespace
