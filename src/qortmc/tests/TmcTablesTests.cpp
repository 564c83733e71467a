// The event and location tables over a sketch map: a fixture event list and a fixture location table
// written as the map-set writer writes them, read back through the registry of an installed map set.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "alert/AlertMgr.h"
#include "alert/AlertMgrTraffic.h"
#include "config/ConfigStore.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/GeoMath.h"
#include "dqorutil/StopRecord.h"
#include "link/tests/LinkTestSupport.h"
#include "platform/registry/Registry.h"
#include "platform/tmcdriver/TmcSimulator.h"
#include "platform/window/MessageQueue.h"
#include "qortmc/TmcEventList.h"
#include "qortmc/TmcLocationTable.h"
#include "qortmc/receiver/QORTmc.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "testsupport/mapsketch/MapSketch.h"
#include "tools/mapset/TmcTables.h"

namespace {

using testsupport::InstalledMapSet;
using testsupport::MapSketch;
using testsupport::SketchMapSet;

// Targets of two location records that cannot be resolved: a grid the map set does not hold, and a
// link number beyond the links of a grid it does hold. The sketch has only three links.
constexpr uint32_t kNotInstalledGrid = 0x0FFFFFF0;
constexpr uint32_t kPastTheGrid = 4000;

// Binary mode keeps a byte 0x0A in a record from being expanded to two bytes on Windows. The
// stream is closed on return, so the tables can read the file straight afterwards.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string Narrow(const char16_t* text) {
    char out[512] = {};
    WideToNarrow(text, -1, out, sizeof out);
    return out;
}

//   A-----B-----C
//         |
//         D
// AB a class-1 street with a name only, BC a class-3 road with a route number, BD driven from D only.
class TmcTablesTest : public ::testing::Test {
protected:
    // The steps build on each other: the sketch becomes a map set, the installed set supplies the
    // registry, and the link module and the tables work on that registry. A failed assertion here
    // keeps the test body from running.
    void SetUp() override {
        MapSketch sketch(R"(
            A-----B-----C
                  |
                  D
        )",
                         {.metresPerCell = 100, .origin = {7420000, 43730000}});
        sketch.Way("AB", {{"class", "1"}, {"name", "Quai Antoine"}});
        sketch.Way("BC", {{"class", "3"}, {"ref", "N7"}});
        // The way is drawn from B to D, and oneway -1 allows travel only against the drawing. A
        // driver therefore enters it at D, its second node, which the point test relies on.
        sketch.Way("BD", {{"class", "4"}, {"name", "Rue Basse"}, {"oneway", "-1"}});
        m_map = std::make_unique<SketchMapSet>(sketch);
        ASSERT_EQ(m_map->Result(), testsupport::SketchResult::kOk) << m_map->Error();
        ASSERT_EQ(m_set.Install(m_map->Build()), MapSetResult::kOk);
        // The event list lies in the data folder here, not in the info folder.
        m_events.Register(TmcFileId::kEventCodes, "LRGridDir", "tmcevtcode.dat");
        m_link = std::make_unique<linktest::LinkModuleOnRegistry>(m_set.Registry());
        // Supplies the word for RoadExit, which appears as "Exit" in the location texts the tests
        // expect.
        linktest::UseLanguage(m_language, kLanguageUsEnglish, u"Key=RoadExit\nUS=Exit\n");

        m_ab = m_map->Links("AB")[0];
        m_bc = m_map->Links("BC")[0];
        m_bd = m_map->Links("BD")[0];
        // Fills the search key and the link; exit numbers and letters keep their defaults and are
        // set afterwards for the two records that need them.
        auto at = [](int8_t country, int16_t table, int8_t key, uint16_t code, MapSetLinkRef link) {
            TmcLocationRecord r;
            r.country = country;
            r.tableNumber = table;
            r.directionKey = key;
            r.locationCode = code;
            r.gridId = link.gridId;
            r.linkIndex = link.link;
            return r;
        };
        // The records must stay sorted by country, table, direction key and location code, because
        // the searches go by that order. The tests also expect the positions given at the ends of
        // the lines, so an insertion shifts their numbers.
        std::vector<TmcLocationRecord> records = {
            at(1, 1, 0, 11998, m_ab), // 0
            at(1, 1, 0, 11999, m_ab), // 1
            at(1, 1, 0, 12000, m_bc), // 2
            at(1, 1, 1, 20, m_ab),    // 3: exit 12A
            at(1, 1, 1, 21, m_bd),    // 4: an unprintable letter
            at(1, 1, 1, 30, m_ab),    // 5, 6: the same key twice
            at(1, 1, 1, 30, m_bc),
            at(13, 9, 1, 5, m_bd),                                         // 7
            at(13, 9, 1, 6, {kNotInstalledGrid, 0, false}),                // 8
            at(13, 9, 1, 7, {m_ab.gridId, uint16_t(kPastTheGrid), false}), // 9
        };
        records[3].exitNumber = 12;
        records[3].exitLetter1 = 'A';
        records[4].exitNumber = 3;
        // The first letter cannot be printed and the second can, yet the expected text is plain
        // "Exit 3": the B is not shown either.
        records[4].exitLetter1 = 0x07;
        records[4].exitLetter2 = 'B';
        // Records have a fixed size and lie back to back without a header, so record i starts at i
        // * kBytes.
        std::vector<uint8_t> bytes(records.size() * TmcLocationRecord::kBytes);
        for (size_t i = 0; i < records.size(); ++i)
            records[i].Write(bytes.data() + i * TmcLocationRecord::kBytes);
        WriteFile(DataFile("tmcloccode.dat"), bytes);

        // Each entry holds code, urgency letter, update class and text, in ascending order of
        // code. Position counts: 36 is record 0 and 1002 is record 6.
        std::vector<TmcEventSpec> events = {
            {36, 0, 1, "kind two"},        {101, 0, 1, "stationary traffic"}, {201, 'U', 3, "accident"},
            {401, 'U', 5, "closed"},       {701, 0, 11, "roadworks"},         {1001, 'U', 16, "fog"},
            {1002, 'X', 7, "exit closed"},
        };
        WriteFile(DataFile("tmcevtcode.dat"), TmcEventCodeBytes(events));
        // With no texts loaded, each event reads as "Traffic event code" and its number, which the
        // expected strings depend on; the texts in the list above do not appear.
        m_language.ClearTmcEventTexts();
        // The sources are plain pointers to members of the fixture, so a table built from them
        // must not outlive the test.
        m_sources.registry = &m_set.Registry();
        m_sources.grids = &m_set.Manager();
        m_sources.language = &m_language;
        m_sources.names.language = &m_language;
    }

    std::string DataFile(const std::string& name) const { return m_set.Root() + "/NA/data/" + name; }
    std::string LocationText(TmcLocationTable& table) {
        char16_t text[TmcLocationTable::kLocationTextChars];
        table.GetLocationText(text);
        return Narrow(text);
    }

    // Members are destroyed in reverse order, so m_link goes before m_set, whose registry it was
    // built on.
    InstalledMapSet m_set;
    DataFileRegistry m_events;
    std::unique_ptr<SketchMapSet> m_map;
    std::unique_ptr<linktest::LinkModuleOnRegistry> m_link;
    Language m_language{nullptr};
    TmcTableSources m_sources;
    MapSetLinkRef m_ab, m_bc, m_bd;
};

TEST_F(TmcTablesTest, EventCodesResolveUntilTheFirstZeroOrUnknownCode) {
    TmcEventList events(&m_events, &m_language);
    // The 401 behind the zero is a known code, so a count of 1 proves that reading stopped at the
    // zero and did not merely skip it.
    const uint16_t zeroEnds[] = {701, 0, 401, 0, 0};
    ASSERT_TRUE(events.Resolve(zeroEnds));
    EXPECT_EQ(events.Count(), 1);
    const uint16_t firstRecord[] = {36, 101, 0, 0, 0};
    ASSERT_TRUE(events.Resolve(firstRecord));
    EXPECT_EQ(events.Count(), 2);
    EXPECT_TRUE(events.IsKind2());
    // Record 0 is a valid result, which is why a failed search has to answer -1 and not 0.
    EXPECT_EQ(events.ResolvedIndex(0), 0);
    const uint16_t unknownEnds[] = {201, 555, 401, 0, 0};
    ASSERT_TRUE(events.Resolve(unknownEnds));
    EXPECT_EQ(events.Count(), 1);
    // The flag belongs to the latest Resolve: the 36 of the previous list no longer counts.
    EXPECT_FALSE(events.IsKind2());
    // Without an event-text file every event reads as its substitute, a space between.
    char16_t text[TmcEventList::kTextChars];
    events.GetText(text);
    EXPECT_EQ(Narrow(text), "Traffic event code 201");
    const uint16_t two[] = {201, 401, 0, 0, 0};
    ASSERT_TRUE(events.Resolve(two));
    events.GetText(text);
    EXPECT_EQ(Narrow(text), "Traffic event code 201 Traffic event code 401");
    // The first code is already unknown, so nothing is resolved and the answer is false; one
    // resolved code is enough for true.
    const uint16_t none[] = {555, 0, 0, 0, 0};
    EXPECT_FALSE(events.Resolve(none));
    EXPECT_EQ(events.FindCode(1002), 6) << "the last record";
    // Zero ends a code list and is no code of its own, so it is not found.
    EXPECT_EQ(events.FindCode(0), -1);
    EXPECT_EQ(events.FindCode(2000), -1);
}

TEST_F(TmcTablesTest, EventsAreClassifiedByUpdateClassAndUrgency) {
    struct Case {
        int8_t updateClass;
        int8_t category;
    };
    for (const Case c :
         {Case{3, 4}, Case{11, 1}, Case{16, 2}, Case{1, 3}, Case{7, 0}, Case{20, 3}, Case{0, 0}})
        EXPECT_EQ(TmcEventCategory(c.updateClass), c.category) << int(c.updateClass);
    // The second argument is the category, not the update class. A mark of 1 needs the letter U or
    // X and a category of 3 or 4; a missing letter or a lower category gives -1.
    EXPECT_EQ(TmcUrgencyMark('U', 3), 1);
    EXPECT_EQ(TmcUrgencyMark('X', 4), 1);
    EXPECT_EQ(TmcUrgencyMark('U', 2), -1);
    EXPECT_EQ(TmcUrgencyMark(0, 4), -1);
    EXPECT_TRUE(TmcIsKind2Code(36));
    EXPECT_TRUE(TmcIsKind2Code(1882));
    EXPECT_FALSE(TmcIsKind2Code(35));

    TmcEventList events(&m_events, &m_language);
    // All five places are used and no zero follows, so Resolve has to stop by itself after the
    // fifth.
    const uint16_t codes[] = {201, 1001, 701, 1002, 101};
    ASSERT_TRUE(events.Resolve(codes));
    int8_t categories[5] = {};
    int8_t marks[5] = {};
    ASSERT_EQ(events.Classify(categories, marks), 5);
    const int8_t wantCategories[] = {4, 2, 1, 0, 3};
    // 201 is U with class 3, so category 4 and marked. 1001 is U too, but class 16 gives category
    // 2. 101 reaches category 3 but has no letter.
    const int8_t wantMarks[] = {1, -1, -1, -1, -1};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(categories[i], wantCategories[i]) << i;
        EXPECT_EQ(marks[i], wantMarks[i]) << i;
    }
    EXPECT_EQ(events.Classify(categories, nullptr), 5) << "marks are optional";
}

TEST_F(TmcTablesTest, LocationSearchesFollowTheKeyOrder) {
    TmcLocationTable table(m_sources);
    EXPECT_EQ(table.FindLocation(1, 1, 0, 12000), 2);
    EXPECT_EQ(table.FindLocation(13, 1, 0, 12000), 2) << "country 13 with tables 1-8 is country 1";
    EXPECT_EQ(table.FindLocation(13, 9, 1, 5), 7);
    // The folding works one way only: tables 1 to 8 of country 13 are sought under country 1,
    // while table 9 is found under 13 and not under 1.
    EXPECT_EQ(table.FindLocation(1, 9, 1, 5), -1);
    EXPECT_EQ(table.FindLocation(1, 1, 1, 30), 5) << "the first of equal keys";
    EXPECT_EQ(table.FindLocation(1, 1, 1, 12000), -1) << "the other direction key";
    EXPECT_EQ(table.FindLocation(14, 1, 1, 1), -1);

    // Direction bit set: the codes below, far end first, the primary last.
    ASSERT_TRUE(table.Walk(1, 1, 1, 12000, 2));
    EXPECT_EQ(table.WalkList(), (std::vector<int32_t>{0, 1, 2}));
    // Direction bit clear: the codes above; the missing 22 is skipped.
    ASSERT_TRUE(table.Walk(1, 1, 0, 20, 2));
    EXPECT_EQ(table.WalkList(), (std::vector<int32_t>{4, 3}));
    EXPECT_FALSE(table.Walk(1, 1, 0, 19, 1)) << "no primary location";
    // A failed walk also clears the list, so the result of the walk before it cannot be taken for
    // the new one.
    EXPECT_TRUE(table.WalkList().empty());
}

TEST_F(TmcTablesTest, RoadTextNamesTheLowestClassAndLocationTextTheExits) {
    TmcLocationTable table(m_sources);
    // Primary on the class-3 road with its route number, extent on the class-1 street.
    ASSERT_TRUE(table.Walk(1, 1, 1, 12000, 1));
    char road[TmcLocationTable::kRoadTextBytes];
    table.GetRoadText(road);
    EXPECT_STREQ(road, "Quai Antoine");
    // With extent 0 only the primary location on BC is left.
    ASSERT_TRUE(table.Walk(1, 1, 1, 12000, 0));
    table.GetRoadText(road);
    EXPECT_STREQ(road, "N7");

    ASSERT_TRUE(table.Walk(1, 1, 0, 20, 0));
    EXPECT_EQ(LocationText(table), " (Exit 12A)") << "no city files: no place name";
    // The two blanks after ">" are one from the separator " > " and one in front of the bracket,
    // where the place name before it is empty.
    ASSERT_TRUE(table.Walk(1, 1, 0, 20, 1));
    EXPECT_EQ(LocationText(table), " (Exit 3) >  (Exit 12A)") << "an unprintable letter is left out";
    // A table on which no walk was made gives an empty text.
    TmcLocationTable empty(m_sources);
    EXPECT_EQ(LocationText(empty), "");
}

TEST_F(TmcTablesTest, PointsComeFromTheNodeADriverMeets) {
    TmcLocationTable table(m_sources);
    ASSERT_TRUE(table.Walk(1, 1, 0, 20, 1));
    int32_t y = 0, x = 0;
    // GetPoint takes a position in the walk, not a record number, and hands back y before x. The
    // walk is {4, 3}, so position 1 is record 3 on AB and position 0 is record 4 on BD.
    ASSERT_TRUE(table.GetPoint(1, &y, &x));
    EXPECT_EQ(x, m_map->Network().Node(uint32_t(0)).x) << "AB from its first node, A";
    ASSERT_TRUE(table.GetPoint(0, &y, &x));
    // Link 2 is BD, the third way added, and its "to" node is D because the way was drawn from B
    // to D.
    const GeoPoint d = m_map->Network().Node(m_map->Network().Link(uint32_t(2)).to);
    EXPECT_EQ(x, d.x) << "BD driven from D only: its second node";
    EXPECT_EQ(y, d.y);
    EXPECT_FALSE(table.GetPoint(2, &y, &x)) << "past the walk";

    // Codes 6 and 7 of country 13, table 9, are records 8 and 9. The walk succeeds on the records
    // alone; only the lookup of a link's point fails.
    ASSERT_TRUE(table.Walk(13, 9, 0, 6, 1));
    ASSERT_EQ(table.WalkList(), (std::vector<int32_t>{9, 8}));
    EXPECT_FALSE(table.GetPoint(0, &y, &x)) << "a link past its grid";
    EXPECT_FALSE(table.GetPoint(1, &y, &x)) << "a grid not installed";
    StopRecord stop;
    // Here the 8 is a record number, the one with the grid that is not installed. The failed
    // lookup leaves an empty city name.
    EXPECT_FALSE(table.GetPlaceName(8, &stop));
    EXPECT_EQ(stop.City[0], 0);
    // Neither location has a name or an exit, but the separator between the two is still written.
    EXPECT_EQ(LocationText(table), " > ");
}

TEST_F(TmcTablesTest, AMissingFileAnswersMinusOneEverywhere) {
    // Both files exist after SetUp and stay registered, so they are removed before the tables are
    // made; what is tested is a registered file that cannot be opened.
    std::remove(DataFile("tmcloccode.dat").c_str());
    std::remove(DataFile("tmcevtcode.dat").c_str());
    TmcLocationTable table(m_sources);
    EXPECT_EQ(table.FindLocation(1, 1, 0, 12000), -1);
    EXPECT_FALSE(table.Walk(1, 1, 1, 12000, 2));
    TmcEventList events(&m_events, &m_language);
    EXPECT_EQ(events.FindCode(101), -1);
}

// The receiver's event from a message over these tables: texts with the length codes, category, kind,
// the walk's points and the bearing from the first point to the second.
TEST_F(TmcTablesTest, TheReceiverBuildsItsEventFromTheWalkAndTheRecord) {
    TmcEventList events(&m_events, &m_language);
    TmcLocationTable table(m_sources);
    TmcMessageRecord record;
    record.eventCodes[0] = 101;
    record.eventCodes[1] = 401;
    record.lengthCodes[0] = 12;
    // Code 12 stands for 14 km and the zero behind it adds no text. Code 40 is not zero and so is
    // written, but it lies above 31 and reads as 0 km. A zero therefore does not end the length
    // codes as it ends the event codes.
    record.lengthCodes[2] = 40;
    ASSERT_TRUE(events.Resolve(record.eventCodes));
    ASSERT_TRUE(table.Walk(1, 1, 0, 20, 1));
    TrafficEvent event;
    QORTmc_BuildEvent(events, table, record, 77, event, &m_language);
    EXPECT_EQ(Narrow(event.descriptionText.GetBuffer()),
              "Traffic event code 101 Traffic event code 401 Length 14 km Length 0 km");
    EXPECT_EQ(event.eventCode, 3) << "queues and closures: update classes 1 and 5";
    EXPECT_EQ(event.kind, 5) << "the closure is urgent";
    EXPECT_EQ(event.incidentId, 77);
    ASSERT_EQ(event.locationPoints.Count(), 2u);
    const GeoPoint d = m_map->Network().Node(m_map->Network().Link(uint32_t(2)).to);
    EXPECT_EQ(event.x, d.x) << "the first point of the walk";
    EXPECT_EQ(event.y, d.y);
    const int32_t bearing =
        int32_t(std::lround(GeoBearing(event.locationPoints[0], event.locationPoints[1], -1)));
    // Rounding can turn a bearing such as 359.6 into 360; the remainder brings it back to 0.
    EXPECT_EQ(event.bearing, bearing % 360);
    EXPECT_EQ(Narrow(event.locationText.GetBuffer()), " (Exit 3) >  (Exit 12A)");

    struct Case {
        int32_t allDirections;
        int extent;
        uint16_t firstCode;
        int32_t kind;
        bool bearing;
    };
    // The first case has two points but applies to all directions, the second has only one point,
    // so neither gets a bearing. In the third, code 36 turns the kind from 3 to 2 and the bearing
    // is set.
    for (const Case c : {Case{1, 1, 101, 3, false}, Case{0, 0, 101, 3, false}, Case{0, 1, 36, 2, true}}) {
        TmcMessageRecord r;
        r.allDirections = c.allDirections;
        r.eventCodes[0] = c.firstCode;
        ASSERT_TRUE(events.Resolve(r.eventCodes));
        ASSERT_TRUE(table.Walk(1, 1, 0, 20, c.extent));
        TrafficEvent e;
        QORTmc_BuildEvent(events, table, r, 1, e, &m_language);
        EXPECT_EQ(e.kind, c.kind) << c.firstCode;
        EXPECT_EQ(e.bearing != TrafficEvent::kNoBearing, c.bearing) << c.allDirections << " " << c.extent;
    }
}

// What the receiver sends on the bus for its messages.
class TmcMessageLog final : public CEventListener {
public:
    static constexpr uint32_t kIds[] = {47, 48};
    TmcMessageLog() : CEventListener(kIds, 2) { Subscribe(); }
    ~TmcMessageLog() override { Unsubscribe(); }
    // The cast relies on ids 47 and 48 carrying this payload type, so another id may be added to
    // kIds only if it carries the same. An event without payload is logged as {id, 0, 99}, which
    // cannot match the expected entries.
    int32_t OnEvent(uint32_t id, CEventPayload* payload) override {
        std::lock_guard<std::mutex> hold(lock);
        auto* values = static_cast<ValuesTextsPayload*>(payload);
        seen.push_back({id, values ? values->values[0] : 0u, values ? values->values[1] : 99u});
        // Signalled after the entry is stored, and on 48 because it follows 47: a woken waiter
        // finds both in seen.
        if (id == 48) added.Set();
        return 0;
    }
    struct Seen {
        uint32_t id, messageId, change;
        bool operator==(const Seen&) const = default;
    };
    std::mutex lock;
    std::vector<Seen> seen;
    platform::KernelEvent added{true, false};
};

// From the group file to the traffic alerts: the simulated receiver replays an RDS-TMC message
// (ISO 14819-1 single group: event 101, location 20, direction 0, extent 1, table 1 of country 1), the
// window queues it and the pass makes it a traffic event with events 47 and 48.
TEST_F(TmcTablesTest, AReplayedMessageBecomesATrafficEventOfTheTrafficAlerts) {
    // The current registry file applies beyond this test, so its name is kept and put back at the
    // end.
    const std::string previousRegistry = platform::registry::CurrentFile();
    ASSERT_TRUE(platform::registry::UseFile(m_set.Root() + "/registry"));
    const std::string groups = m_set.Root() + "/groups.txt";
    // In the second line, 0865 has direction bit 0, then 001 as extent 1, then 0x065 = 101 as the
    // event; 0014 is location 20. In the first line, 0040 shifted right by six bits gives table 1,
    // and the leading 1 of 1201 is the country.
    std::ofstream(groups) << "1201 3010 0040 CD46   # 3A: group 8A carries TMC, table 1\n"
                             "1201 8008 0865 0014   # 8A: 101 at 20, direction 0, extent 1\n";
    ASSERT_TRUE(platform::registry::SetString(platform::registry::kLocalMachine,
                                              platform::tmcdriver::kSettingsKey,
                                              platform::tmcdriver::kGroupFileValue, groups));
    platform::tmcdriver::TmcSimulator simulator;
    platform::tmcdriver::InstallDriver(&simulator);
    TmcReceiverTables tables{&m_events, &m_language, m_sources};
    QORTmc_SetTables(&tables);
    // Subscribed before the receiver is opened, so that no event of the replay is missed.
    TmcMessageLog log;
    QORTmcModule& module = QORTmcModule::Instance();
    module.AddRef();
    ASSERT_EQ(QORTmc_InitReceiver(8, 4800), 1);
    ASSERT_EQ(platform::WaitForSingleObject(&simulator.Finished(), 30000), platform::kWaitObject0);
    // Queued behind the receiver's own messages, the timer runs the pass once they are handled.
    platform::window::PostMessage(module.Window(), platform::window::kWmTimer, QORTmcModule::kTimerId, 0);
    ASSERT_EQ(platform::WaitForSingleObject(&log.added, 30000), platform::kWaitObject0);
    {
        std::lock_guard<std::mutex> hold(log.lock);
        // Message number 1 is reported first by 47 and then by 48; the same number is the incident
        // id under which the alerts hold the event.
        EXPECT_EQ(log.seen, (std::vector<TmcMessageLog::Seen>{{47, 1, 0}, {48, 1, 0}}));
    }
    auto* traffic = dynamic_cast<AlertMgrTraffic*>(AlertMgr_GetAlertType(2));
    ASSERT_NE(traffic, nullptr);
    EXPECT_GE(traffic->FindByIncidentId(1), 0);

    // Taken down from the user to what it uses: receiver, module reference, tables, driver. tables
    // and simulator are locals, so the pointers to them have to be withdrawn before the test
    // returns.
    QORTmc_Disconnect();
    module.Release();
    QORTmc_SetTables(nullptr);
    platform::tmcdriver::InstallDriver(nullptr);
    // Deleted while the map set's registry file is still the current one; after the switch back
    // the call would go to the previous file.
    platform::registry::DeleteValue(platform::registry::kLocalMachine, platform::tmcdriver::kSettingsKey,
                                    platform::tmcdriver::kGroupFileValue);
    platform::registry::UseFile(previousRegistry);
}

} // namespace
