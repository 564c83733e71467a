// The handler registry: the two passes over the root's table, the first binding of a name kept, the
// tables' names and groups, and the stand-ins of owners not in the program yet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "app/UIHandlers.h"
#include "app/UiStartUp.h"
#include "app/WizMgr.h"
#include "app_windows/settings/BoundPages.h"
#include "app_windows/settings/CancelScreen.h"
#include "app_windows/settings/CommonPages.h"
#include "app_windows/settings/DataRegionPages.h"
#include "app_windows/settings/FirstRunPages.h"
#include "app_windows/settings/LivePages.h"
#include "app_windows/settings/MainMenu.h"
#include "app_windows/settings/MenuPages.h"
#include "app_windows/settings/RoutingProfilePages.h"
#include "app_windows/settings/SettingsMenu.h"
#include "app_windows/settings/TripOptionPages.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "app_windows/settings/VoicePages.h"
#include "app_windows/settings/WarningPages.h"
#include "widgets/tests/GuiRootFixture.h"

namespace {

using uitest::W;

// Names are UTF-16 in the tables and std::string here, so that the tests can keep them in sets and
// print them in failure messages.
std::string Narrow(const char16_t* text) {
    return W(text).GetNarrowText();
}

// A function with an address of its own: the tests compare the pointer that a lookup gives with it
// and do not call it, so the 42 plays no part in them.
int32_t Marker(QorWidget*, QorWidget*) {
    return 42;
}

// No owner's hand-over: another test of the process (or the screens it set up) may have left one.
void ClearOwners() {
    // The hand-over belongs to the process and not to a root, so each owner from 0 up to kCount is
    // given an empty table. This relies on the UIOwner values being contiguous with kCount as the
    // last.
    for (uint32_t owner = 0; owner < uint32_t(UIOwner::kCount); ++owner)
        SetOwnerUIFunctions(UIOwner(owner), nullptr, 0);
}

class RegistryTest : public uitest::GuiRootTest {
protected:
    // The owners are cleared before the root is built, and no pass is run here: the first test
    // needs to see the root while its table is still empty, and the others choose their own order
    // of passes.
    void SetUp() override {
        ClearOwners();
        Root({});
    }
    // Cleared again afterwards because the last test hands over an array that lives on its own
    // stack; the owner's table must not go on pointing there.
    void TearDown() override { ClearOwners(); }
    UIFunction Get(const char16_t* name) { return m_root->GetUIFunction(W(name)); }
    // Reads the root's table itself, chain by chain through its buckets, instead of asking for
    // names, since a lookup of an unbound name would answer with the no-op and hide that it is
    // absent. The set makes two snapshots comparable whatever the bucket order.
    std::set<std::string> Names() {
        std::set<std::string> names;
        const StrHashMap& map = m_root->UIFunctions();
        for (uint32_t b = 0; b < map.BucketCount(); ++b)
            for (StrHashMap::Node* n = map.BucketHead(b); n != nullptr; n = n->next)
                names.insert(n->key.GetNarrowText());
        return names;
    }
};

TEST_F(RegistryTest, EachPassResolvesNamesAsTheStartNeedsThem) {
    // Before a pass even the fallback is missing: the unknown "Foo" gives null and not the no-op,
    // so calling a looked-up function needs at least the base pass to have run.
    for (const char16_t* name : {u"EnableNextIfClicked", u"ScrollToTop", u"Foo", u"DefaultEvent", u""})
        EXPECT_EQ(Get(name), nullptr) << "before any pass: " << Narrow(name);

    BindUIHandlers(m_root, UIPass::kBase);
    EXPECT_EQ(Get(u"EnableNextIfClicked"), &EnableNextIfClicked) << "a base name has its own";
    // Between the passes a name of the full table and an unknown name look the same to the caller,
    // since both give the no-op.
    EXPECT_EQ(Get(u"ScrollToTop"), &UINoOperation) << "a full-table name waits for the full pass";
    EXPECT_EQ(Get(u"Foo"), &UINoOperation);
    EXPECT_EQ(Get(u""), nullptr) << "the empty name gives no function";
    EXPECT_EQ(m_root->UIFunctions().Count(), kBaseUIHandlerNames);

    // The full pass adds to what the base pass bound. It does not start the table again, as the
    // count below shows.
    BindUIHandlers(m_root, UIPass::kFull);
    EXPECT_EQ(Get(u"ScrollToTop"), &ScrollToTop);
    EXPECT_EQ(Get(u"scrolltotop"), &UINoOperation) << "letter case counts";
    EXPECT_EQ(Get(u"OnClickWEATHER"), &UINoOperation);
    // The temporary string lives until the end of the whole statement, so the pointer from c_str()
    // is valid throughout the lookup.
    EXPECT_EQ(Get(std::u16string(5000, u'x').c_str()), &UINoOperation) << "a very long name";
    // The sum comes out only if the two tables share no name, because a second binding of a name
    // is refused and would leave the count short. The unknown names looked up above have not been
    // stored either.
    EXPECT_EQ(m_root->UIFunctions().Count(), kBaseUIHandlerNames + kFullUIHandlerNames)
        << "a lookup inserts nothing";

    QorWidget source(WidgetKind::kCustom, CWideString());
    for (const char16_t* name :
         {u"None", u"DefaultEvent", u"OnClickItineraryPrint", u"OnFinishGpsAdvancedSetup"}) {
        // Asserted and not just expected, because the next two lines call through the pointer.
        ASSERT_EQ(Get(name), &UINoOperation) << Narrow(name);
        EXPECT_EQ(Get(name)(&source, nullptr), 1) << "the no-op tells that it was given a source";
        EXPECT_EQ(Get(name)(nullptr, nullptr), 0);
    }
}

TEST_F(RegistryTest, PassesRepeatAndRebuildAndTheFirstBindingOfANameStays) {
    BindUIHandlers(m_root, UIPass::kBase);
    BindUIHandlers(m_root, UIPass::kFull);
    const std::set<std::string> full = Names();
    // Here each name of the full table is bound already. Equal sets mean that none was lost or
    // added; that the functions stay too is checked with the marker below.
    BindUIHandlers(m_root, UIPass::kFull);
    EXPECT_EQ(Names(), full) << "a second full pass changes nothing";

    // InsertUIFunction returns false for a name that is bound and leaves its function alone,
    // whereas RegisterUIFunction further down overwrites it. The passes must keep to the first
    // behaviour for repeated passes to be harmless.
    EXPECT_FALSE(m_root->InsertUIFunction(W(u"ScrollToTop"), &Marker));
    EXPECT_EQ(Get(u"ScrollToTop"), &ScrollToTop) << "a name bound again keeps its first function";
    // Tests still replace a binding outright.
    m_root->RegisterUIFunction(W(u"ScrollToTop"), &Marker);
    EXPECT_EQ(Get(u"ScrollToTop"), &Marker);

    // The base pass empties the table first, so the marker put on "ScrollToTop" goes with the rest
    // and the next full pass binds the real function again. Running the base pass last would
    // therefore lose the full names.
    BindUIHandlers(m_root, UIPass::kBase);
    EXPECT_EQ(m_root->UIFunctions().Count(), kBaseUIHandlerNames) << "a rebuild starts from the base names";
    EXPECT_EQ(Get(u"ScrollToTop"), &UINoOperation);

    BindUIHandlers(m_root, UIPass::kFull);
    const UIFunction cancel = Get(u"WizMgrCancel");
    EXPECT_EQ(Get(u"AWStreetCancel"), cancel);
    EXPECT_EQ(Get(u"OnClickPhotoNavDetailsCancel"), cancel);
    EXPECT_EQ(Get(u"POIManagePhoneOnNext"), &WizMgrNext) << "an alias of another pass's name";
}

// One walk over the groups gathers the totals per pass, the names as written, the names in lower
// case and the list of titles with sizes, which are then compared with the constants and with the
// expected list.
TEST_F(RegistryTest, TheTablesHoldEachNameOnceInTheirGroups) {
    uint32_t count = 0;
    const UIHandlerGroup* groups = UIHandlerGroups(&count);
    ASSERT_GT(count, 0u);
    ASSERT_GE(groups[0].count, 2u);
    // The first group is the no-op's, and these two names lead it in this order.
    EXPECT_EQ(Narrow(groups[0].names[0].name), "DefaultEvent");
    EXPECT_EQ(Narrow(groups[0].names[1].name), "None");

    uint32_t base = 0, full = 0;
    std::set<std::string> exact, folded;
    std::vector<std::pair<std::string, uint32_t>> sizes;
    // The conditional below selects the counter to add to. A title may occur in both passes: the
    // no-op handler adds 5 to the base total and 3 to the full one.
    for (uint32_t g = 0; g < count; ++g) {
        (groups[g].pass == UIPass::kBase ? base : full) += groups[g].count;
        // The prefix with the pass keeps two groups of the same title apart in the comparison.
        sizes.push_back({std::string(groups[g].pass == UIPass::kBase ? "base " : "full ") + groups[g].title,
                         groups[g].count});
        for (uint32_t i = 0; i < groups[g].count; ++i) {
            std::string name = Narrow(groups[g].names[i].name);
            // The set spans both passes, so a name in a base group and again in a full group is
            // caught as well; the second of them would never be bound.
            EXPECT_TRUE(exact.insert(name).second) << "twice: " << name;
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            // Lookups are case sensitive, so two names that differ only in case would be two
            // bindings, and a slip in a document would quietly reach the other one. The string has
            // been folded in place by now, so the message prints it in lower case.
            EXPECT_TRUE(folded.insert(name).second) << "differs only in case: " << name;
            // An alias names a name of the tables.
            if (const char16_t* handler = groups[g].names[i].handler)
                EXPECT_NE(RegistryFunction(handler), nullptr) << Narrow(handler);
        }
    }
    EXPECT_EQ(base, kBaseUIHandlerNames);
    EXPECT_EQ(full, kFullUIHandlerNames);
    // The comparison is by order as well as by content: moving a group, or adding a name to one,
    // needs a change here and in the constants. The base sizes add up to 79 and the full ones to
    // 740.
    const std::vector<std::pair<std::string, uint32_t>> expected = {
        {"base The no-op handler", 5},
        {"base Local search, fuel prices, weather and photo navigation", 2},
        {"base Content download and data unpacking", 19},
        {"base First run, diagnostics and the application wizard manager", 4},
        {"base Social-network settings", 6},
        {"base Send-location wizard, with the generic wizard Back and Cancel functions", 3},
        {"base POI import wizard and POI management", 17},
        {"base Live-service settings, live messages, Amicor friends and messages", 1},
        {"base Common wizard-page functions, message popup and cancel screen", 7},
        {"base Settings pages", 12},
        {"base Dialog utilities and flow-traffic requests", 3},
        {"full Route and trip screens", 35},
        {"full Driving screen and its controls", 77},
        {"full Map browsing and pick-on-map", 50},
        {"full GPS screens", 20},
        {"full Routing profiles and routing options", 32},
        {"full Traffic and TMC screens", 62},
        {"full Destination wizard launchers", 12},
        {"full Local search, fuel prices, weather and photo navigation", 52},
        {"full Roadside assistance, truck popups, truck mileage and track upload", 18},
        {"full Address wizard", 41},
        {"full Contacts", 5},
        {"full Content download and data unpacking", 7},
        {"full First run, diagnostics and the application wizard manager", 18},
        {"full The no-op handler", 3},
        {"full Coordinate and grid-reference entry", 13},
        {"full Send-location wizard, with the generic wizard Back and Cancel functions", 41},
        {"full Favourites and recents", 17},
        {"full POI search wizard and its lists", 33},
        {"full POI alert dialog", 5},
        {"full POI import wizard and POI management", 19},
        {"full Live-service settings, live messages, Amicor friends and messages", 71},
        {"full Common wizard-page functions, message popup and cancel screen", 4},
        {"full Settings pages", 63},
        {"full Menus", 23},
        {"full Other screens: settings view and orientation, music player, dialog utilities, option popups "
         "and "
         "speech recognition",
         19},
    };
    EXPECT_EQ(sizes, expected);
}

TEST_F(RegistryTest, LandedFunctionsAreBoundAndOtherOwnersStandInUntilTheyHandTheirsOver) {
    uint32_t shellCount = 0;
    const ShellUIFunction* shell = ShellUIFunctions(&shellCount);
    for (uint32_t i = 0; i < shellCount; ++i) {
        // Starts as true so that the false expected below can only have been written by the call.
        bool standIn = true;
        EXPECT_EQ(RegistryFunction(shell[i].name, &standIn), shell[i].function) << Narrow(shell[i].name);
        EXPECT_FALSE(standIn) << Narrow(shell[i].name);
    }
    uint32_t ownCount = 0;
    const UIFunctionEntry* own = CommonPageFunctions(&ownCount);
    for (uint32_t i = 0; i < ownCount; ++i)
        EXPECT_EQ(RegistryFunction(own[i].name), own[i].function);
    uint32_t settingsCount = 0;
    const UIFunctionEntry* settings = SettingsPageFunctions(&settingsCount);
    for (uint32_t i = 0; i < settingsCount; ++i)
        EXPECT_EQ(RegistryFunction(settings[i].name), settings[i].function);
    ownCount += settingsCount;
    uint32_t menuCount = 0;
    const UIFunctionEntry* menus = MenuFunctions(&menuCount);
    for (uint32_t i = 0; i < menuCount; ++i)
        EXPECT_EQ(RegistryFunction(menus[i].name), menus[i].function);
    // The purpose's reset runs under three more names.
    for (const char16_t* name :
         {u"OnUnloadMenuManagePOIs", u"OnUnloadTripDlg", u"OnFinishSendSMSLocationWizard"})
        EXPECT_EQ(RegistryFunction(name), &CancelAddingNewFavorite) << Narrow(name);
    // The three names of the loop above are not entries of the menu list, so they are added by
    // hand.
    ownCount += menuCount + 3;
    // These lists share one signature, which the braced list needs for its type to be deduced; a
    // further page's list can be appended and is then both checked and counted.
    for (auto list : {&SettingsMenuFunctions, &OtherScreenFunctions, &FirstRunPageFunctions,
                      &LivePageFunctions, &VoicePageFunctions, &WarningPageFunctions, &DataRegionPageFunctions,
                      &TripOptionPageFunctions, &CancelScreenFunctions}) {
        uint32_t n = 0;
        const UIFunctionEntry* entries = list(&n);
        for (uint32_t i = 0; i < n; ++i)
            EXPECT_EQ(RegistryFunction(entries[i].name), entries[i].function) << Narrow(entries[i].name);
        ownCount += n;
    }
    // The settings pages' load under the map-browsing names, and their save under its second name.
    for (const char16_t* name :
         {u"LoadInternalSettings", u"LoadPOISettingsPage", u"OnLoadSettingsFuelPrices", u"OnLoadSetupUnits",
          u"PopulateDialog", u"Traffic_OnLoadSettingsRange", u"Traffic_OnLoadSettingsUpdate"})
        EXPECT_EQ(RegistryFunction(name), &PopulateDialog) << Narrow(name);
    EXPECT_EQ(RegistryFunction(u"SaveCheckForUpdates"), &SaveDialog);
    // Seven names for the load and one for the save, bound beyond the entries of the lists counted
    // above.
    ownCount += 8;
    // Every wizard's Back and Cancel, under the send-location pages' names too.
    for (const char16_t* name :
         {u"WizMgrBack", u"AWStreetBack", u"OnClickPhoneBook1Back", u"OnClickSendLocEnterBack",
          u"OnClickSendSMSPreviewBack", u"WifiDownloadErrorWiFiSettings_OnClick"})
        EXPECT_EQ(RegistryFunction(name), &WizMgrBack) << Narrow(name);
    for (const char16_t* name :
         {u"WizMgrCancel", u"AWStreetCancel", u"OnClickPhoneBook1Cancel", u"OnClickSendLocEnterCancel",
          u"OnClickSendSMSPreviewCancel", u"OnClickPhotoNavDetailsCancel"})
        EXPECT_EQ(RegistryFunction(name), &WizMgrCancel) << Narrow(name);
    // Six names for Back and six for Cancel.
    ownCount += 12;
    // Unlike the root's lookup, which falls back to the no-op, the registry itself tells an
    // unknown name by null.
    EXPECT_EQ(RegistryFunction(u"NotInTheTables"), nullptr);
    // The routing profiles' pages, every name of their group; "ShowRoutingWizard" runs the settings button's.
    uint32_t groupCount = 0;
    const UIHandlerGroup* groups = UIHandlerGroups(&groupCount);
    for (uint32_t g = 0; g < groupCount; ++g) {
        if (groups[g].owner != UIOwner::kRoutingProfiles) continue;
        for (uint32_t i = 0; i < groups[g].count; ++i) {
            // An alias carries the name of its handler, and the owner's function is looked up
            // under that name; an entry without one is looked up under its own.
            const UIHandlerName& entry = groups[g].names[i];
            EXPECT_EQ(RegistryFunction(entry.name),
                      RoutingProfileFunction(entry.handler ? entry.handler : entry.name))
                << Narrow(entry.name);
            // Needed beside the comparison above, which would also hold if both sides were null.
            EXPECT_NE(RegistryFunction(entry.name), nullptr) << Narrow(entry.name);
        }
        ownCount += groups[g].count;
    }
    EXPECT_EQ(RegistryFunction(u"ShowRoutingWizard"), &OnClickRoutingSettingsBtn);

    CDynArray<const char16_t*> standIns(64);
    StandInNames(&standIns);
    std::set<std::string> listed;
    for (uint32_t i = 0; i < standIns.Count(); ++i)
        listed.insert(Narrow(standIns[i]));
    // No owner has handed anything over in this test yet, so a name of the driving screen is still
    // listed.
    EXPECT_EQ(listed.count("OnClickCompass"), 1u);
    EXPECT_EQ(listed.count("FirstRunComplete"), 0u) << "the shell's own";
    EXPECT_EQ(listed.count("ScrollToTop"), 0u) << "this library's own";
    EXPECT_EQ(listed.count("None"), 0u) << "the no-op is no stand-in";
    // Every name is the no-op, a stand-in or its owner's function.
    EXPECT_EQ(standIns.Count() + shellCount + ownCount + 8 /* the no-op names */,
              kBaseUIHandlerNames + kFullUIHandlerNames);

    // The driving screen hands over its function: the stand-in goes, the rest of its group stays.
    const UIFunctionEntry driving[] = {{u"OnClickCompass", &Marker}};
    // Handed over before the passes, which read the owners' functions while they bind.
    SetOwnerUIFunctions(UIOwner::kDrivingScreen, driving, 1);
    BindUIHandlers(m_root, UIPass::kBase);
    BindUIHandlers(m_root, UIPass::kFull);
    EXPECT_EQ(Get(u"OnClickCompass"), &Marker);
    EXPECT_EQ(Get(u"MapZoomIn"), &UINoOperation);
    StandInNames(&standIns);
    // The array is filled anew by the second call, while the set still holds the first result. One
    // name fewer also shows that the first list had no duplicates, since a set would have dropped
    // them.
    EXPECT_EQ(standIns.Count() + 1, listed.size());
}

} // namespace
