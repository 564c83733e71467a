/*
 * Runs the stop lists, their module and the record reader against real files in the fixture's
 * device folder. Text built by Block and Utf16 goes to disk through WriteFile, a list made by List
 * loads it, and Names or ReadFile shows what came of it. The tests' own file helpers go straight
 * to the host, so they still work while UnopenableFiles refuses opens. A test that expects stops
 * to be attached calls InstallRoad before List, which hands over the link sources as they are at
 * that moment. The write fault and the replaced file system must be undone before the next test.
 */
#include "stopmgr/StopList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StopTestSupport.h"
#include "config/ConfigFileIo.h"
#include "config/DataSetInfo.h"
#include "dqorutil/FileFunctions.h"
#include "stopmgr/StopListFile.h"
#include "stopmgr/StopListModule.h"

namespace {

using stoptest::g_changes;
using stoptest::Name;
using stoptest::Stop;

// Writes the low byte first and adds no byte order mark, so 'S' becomes 53 00. A case that wants
// the mark puts FF FE in front itself.
std::string Utf16(const std::u16string& text) {
    std::string bytes;
    for (char16_t c : text) {
        bytes.push_back(char(c & 0xFF));
        bytes.push_back(char(c >> 8));
    }
    return bytes;
}

// Widens char by char, which is right for ASCII; other bytes would not be decoded.
std::u16string Wide(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// One block as a file holds it, from the first field line to the empty line, with the fields that
// differ from a reset stop.
std::u16string Block(int index, const std::u16string& fields) {
    return u"Start Stop=Stop " + Wide(std::to_string(index)) + u"\r\n" + fields + u"End Stop\r\n\r\n";
}

// The fault hook is a plain function without a context, so the test switches it through this flag.
// While it is true, FailWrite reports a failure for whatever path it is given.
bool g_failWrites = false;
bool FailWrite(const char*) {
    return g_failWrites;
}

class StopListTest : public stoptest::StopFixture {
protected:
    // Also runs after a failed ASSERT, so a fault left switched on by one test cannot make the
    // saves of the next one fail. The hook goes before the base class takes the device folder
    // away.
    void TearDown() override {
        ConfigFileIo::SetSaveFaultHook(nullptr);
        g_failWrites = false;
        StopFixture::TearDown();
    }

    // The index picks the file name as well as the list, and must be 0 to 3 because the table is
    // read unchecked. The two davod lists, 2 and 3, get true for the constructor's fifth argument.
    std::unique_ptr<StopList> List(int32_t index, int32_t maximum = 50) {
        static const char16_t* const kMain[] = {u"recents.lst", u"favorites.lst", u"davod_recents.lst",
                                                u"davod_favorites.lst"};
        auto list = std::make_unique<StopList>(index, SaveDir(), kMain[index], u"", index >= 2, maximum);
        list->SetLinkSources(m_sources);
        return list;
    }

    // Keeps the list's order, so a comparison checks the sorting as well as the content.
    static std::vector<std::u16string> Names(StopList& list) {
        std::vector<std::u16string> names;
        for (uint32_t i = 0; i < list.Count(); ++i) {
            StopRecord s;
            list.GetStop(int32_t(i), &s);
            names.push_back(Name(s));
        }
        return names;
    }

    // Asked for at run time because InstallRoad changes the active version. A file headed with
    // this text counts as current, so a test must build its header after installing the map.
    static std::string Version() {
        return DataSetInfo::GetActiveVersionField(DataSetInfo::kDataVersion).GetBuffer();
    }
};

TEST_F(StopListTest, AFavouritesFileIsWrittenByteForByteAndReadBack) {
    auto list = List(StopList::kFavorites);
    // Home gets an attachment, a code and version 44. The expected block below has Version=2, so
    // the record's own version is not what reaches the file.
    StopRecord home = Stop(u"Home", -74000000, 40000000, kStopCodeHome);
    home.Grid[0] = 5;
    home.Link[0] = 7;
    home.Version = 44;
    // The line break inside the name checks that one field stays on one line of the file.
    StopRecord shop = Stop(u"Shop\r\nSecond line", -74001000, 40001000);
    shop.Grid[0] = 5;
    shop.Link[0] = 8;
    StopRecord loose = Stop(u"Loose end", -74002000, 40002000);
    // AddStop's second argument asks for the front and its third for a save. The file is therefore
    // first written by the third call, with the three stops in it, and Home leads through its code
    // although it was added last.
    list->AddStop(shop, false, false);
    list->AddStop(loose, false, false);
    list->AddStop(home, false, true);

    // The slots 1 to 3 are written even when unused, with the values of a reset stop: -1 for grid
    // and link, 5000 for percent.
    const std::u16string resetSlots = u"Grid1=-1\r\nLink1=-1\r\nDistance1=0\r\nPercent1=5000\r\n"
                                      u"Grid2=-1\r\nLink2=-1\r\nDistance2=0\r\nPercent2=5000\r\n"
                                      u"Grid3=-1\r\nLink3=-1\r\nDistance3=0\r\nPercent3=5000\r\n";
    const std::u16string tail = u"Region=\r\nDirection=3\r\nCode=2\r\nGlyph=0\r\nType=0\r\nSize=0\r\nShow=1\r\nSequence=0\r\n";
    const std::u16string homeBlock =
        Block(0, u"Name=Home\r\nAddress=\r\nCity=\r\nState=\r\nCounty=\r\nZip=\r\nLongitude=-74000000\r\n"
                 u"Latitude=40000000\r\nVersion=2\r\nGrid=5\r\nLink=7\r\nDistance=0\r\nPercent=5000\r\n" +
                     resetSlots + tail);
    const std::string file = ReadFile("save/favorites.lst");
    const std::string head = "\xFF\xFE" + Utf16(u"Data Version:" + Wide(Version()) + u"\r\n");
    // Sizes of homeBlock are in UTF-16 units, hence the factor of 2 for bytes. The check comes
    // first because substr throws when its start lies past the end of a short file.
    ASSERT_GE(file.size(), head.size() + 2 * homeBlock.size());
    EXPECT_EQ(file.substr(0, head.size()), head);
    EXPECT_EQ(file.substr(head.size(), 2 * homeBlock.size()), Utf16(homeBlock));
    // A line break in a name is stored as "||"; written raw, it would end the Name line early.
    // Loading turns it back, as the names compared below show.
    EXPECT_NE(file.find(Utf16(u"Name=Shop||Second line\r\n")), std::string::npos);

    auto again = List(StopList::kFavorites);
    // No road is installed here, so "Loose end" has nothing to be attached to. It still counts
    // towards the 3.
    ASSERT_EQ(again->Load(again->MainFile(), false), 3);
    EXPECT_EQ(Names(*again), (std::vector<std::u16string>{u"Home", u"Loose end", u"Shop\r\nSecond line"}));
    StopRecord first;
    again->GetStop(0, &first);
    EXPECT_EQ(first.Grid[0], 5) << "attached and current: taken as read";
    EXPECT_EQ(first.Link[0], 7);
    again->Save();
    EXPECT_EQ(ReadFile("save/favorites.lst"), file) << "the same bytes again";

    again->RemoveAll();
    // The emptied list leaves a file of zero bytes, without mark or version line, and loading that
    // gives 0 stops.
    EXPECT_TRUE(Exists("save/favorites.lst"));
    EXPECT_EQ(ReadFile("save/favorites.lst"), "") << "an empty list is an empty file";
    EXPECT_EQ(again->Load(again->MainFile(), false), 0);
}

// Loads the same two stops under four different headers. A grid and link from the file are kept
// when the version line matches the active one; otherwise the stop is attached again from its
// position.
TEST_F(StopListTest, StopsAreAttachedAgainWhenTheFileIsOldOrTheStopLoose) {
    InstallRoad();
    // An ASSERT inside InstallRoad leaves just that helper, so the test has to stop itself when
    // the map could not be installed.
    if (HasFatalFailure()) return;
    const std::u16string attached =
        u"Name=Kept\r\nLongitude=-73999000\r\nLatitude=40000100\r\nGrid=77\r\nLink=3\r\n";
    // Without Grid and Link lines the stop keeps the reset value -1 in both, which marks it as
    // unattached.
    const std::u16string loose = u"Name=Loose\r\nLongitude=-73998000\r\nLatitude=40000100\r\n";
    const std::u16string blocks = Block(0, attached) + Block(1, loose);
    struct Case {
        std::string bytes;
        // Whether Kept still has the grid number from the file after loading. The installed road
        // yields another number when the stop is attached again.
        bool keptStaysAt77;
    };
    const Case cases[] = {
        {"\xFF\xFE" + Utf16(u"Data Version:" + Wide(Version()) + u"\r\n" + blocks), true},
        {"\xFF\xFE" + Utf16(u"Data Version:old-edition\r\n" + blocks), false},
        {Utf16(blocks), false},                      // no mark: read from the start
        {"\xFF\xFE" + Utf16(blocks), false},         // no version line
    };
    for (const Case& c : cases) {
        WriteFile("save/recents.lst", c.bytes);
        auto list = List(StopList::kRecents);
        ASSERT_EQ(list->Load(list->MainFile(), false), 2) << c.keptStaysAt77;
        StopRecord kept, other;
        list->GetStop(0, &kept);
        list->GetStop(1, &other);
        EXPECT_EQ(kept.Grid[0] == 77, c.keptStaysAt77);
        // Holds in the four cases: link 3 is taken as read under the current version, and a link
        // of the installed road replaces it otherwise.
        EXPECT_NE(kept.Link[0], -1);
        EXPECT_NE(other.Grid[0], -1) << "a loose stop is always attached";
        EXPECT_NE(other.Link[0], -1);
    }
}

TEST_F(StopListTest, AStopThatCannotBeAttachedStaysUnattachedAndTheRestLoad) {
    InstallRoad();
    if (HasFatalFailure()) return;
    // No position: no road link can be found for it.
    WriteFile("save/recents.lst", Utf16(Block(0, u"Name=Far\r\n") +
                                        Block(1, u"Name=Near\r\nLongitude=-73999000\r\nLatitude=40000100\r\n")));
    // The file has neither mark nor version line, so both stops go through attaching. The failure
    // for the first must not end the load or drop the stop.
    auto list = List(StopList::kRecents);
    ASSERT_EQ(list->Load(list->MainFile(), false), 2);
    ASSERT_EQ(Version(), "1.0.0") << "the installed map's version is the current one";
    StopRecord far, near;
    list->GetStop(0, &far);
    list->GetStop(1, &near);
    // Grid and link stay at the reset value, so the stop can still be recognised as unattached.
    EXPECT_EQ(far.Grid[0], -1);
    EXPECT_EQ(far.Link[0], -1);
    EXPECT_NE(near.Link[0], -1);
}

TEST_F(StopListTest, DamagedFilesKeepTheStopsBeforeTheBadBlock) {
    const std::u16string good = Block(0, u"Name=One\r\nLongitude=1\r\nLatitude=2\r\nGrid=1\r\nLink=1\r\n");
    const std::u16string second = Block(1, u"Name=Two\r\nLongitude=3\r\nLatitude=4\r\nGrid=1\r\nLink=1\r\n");
    struct Case {
        const char* what;
        std::string bytes;
        // The count Load has to return, which includes the intact stops around the damage.
        int32_t stops;
    };
    // A stop counts once its End Stop is reached. "no end" gives 1 because the cut block is left
    // out, while "second start" gives 2 because one End Stop closes one further stop after the
    // good one. The single trailing byte in "odd byte count" is half a unit and costs neither of
    // the two stops. The last three show that a lone CR ends a line, that a very long line does
    // not stop the reader, and that key order and unknown keys do not matter.
    const Case cases[] = {
        {"no end", Utf16(good + u"Start Stop=Stop 1\r\nName=Cut\r\n"), 1},
        {"second start", Utf16(good + u"Start Stop=Stop 1\r\nName=A\r\nStart Stop=Stop 2\r\nEnd Stop\r\n"), 2},
        {"odd byte count", Utf16(good + second) + "\x41", 2},
        {"lone CR", Utf16(u"Start Stop=Stop 0\rName=X\r\nLongitude=12abc\r\nGrid=1\r\nLink=1\r\nEnd Stop\r\n"), 1},
        {"long line", Utf16(u"Start Stop=Stop 0\r\nName=" + std::u16string(100000, u'n') +
                            u"\r\nGrid=1\r\nLink=1\r\nEnd Stop\r\n"),
         1},
        {"keys in any order, unknown", Utf16(u"Start Stop=x\r\nLink=1\r\nFoo=bar\r\nGrid=1\r\nName=Z\r\nEnd Stop\r\n"), 1},
    };
    for (const Case& c : cases) {
        WriteFile("save/recents.lst", c.bytes);
        auto list = List(StopList::kRecents);
        EXPECT_EQ(list->Load(list->MainFile(), false), c.stops) << c.what;
    }
    // Overlong values are cut, not refused: 300 units of name become 255, and the state keeps its
    // first 3 units. Both stay terminated, since the strings compared below are read up to the
    // zero.
    WriteFile("save/recents.lst", Utf16(u"Start Stop=Stop 0\r\nName=" + std::u16string(300, u'n') +
                                        u"\r\nState=TOOLONG\r\nGrid=1\r\nLink=1\r\nEnd Stop\r\n"));
    auto list = List(StopList::kRecents);
    ASSERT_EQ(list->Load(list->MainFile(), false), 1);
    StopRecord s;
    list->GetStop(0, &s);
    EXPECT_EQ(Name(s), std::u16string(255, u'n'));
    EXPECT_EQ(std::u16string(s.State), u"TOO");
}

// Opens of this file system fail while it stands, as a file the user may not read does.
class UnopenableFiles final : public CFileSystem {
public:
    // The source is a plain function, so the lambda cannot capture this and goes through
    // s_current. That allows one instance at a time: a second would take over the pointer, and the
    // end of either would remove the source for both.
    UnopenableFiles() {
        File_SetFileSystemSource([]() -> CFileSystem* { return s_current; });
        s_current = this;
    }
    ~UnopenableFiles() override {
        // The source is withdrawn before the pointer is cleared. Opens work again from here on,
        // which the test of the failed open relies on.
        File_SetFileSystemSource(nullptr);
        s_current = nullptr;
    }
    // Refuses whatever the name and mode, so opens for reading and for writing fail alike.
    CFileStream* OpenFileW(const char16_t*, int, int, uint32_t, const uint32_t*) override { return nullptr; }

private:
    static inline UnopenableFiles* s_current = nullptr;
};

namespace {

// The longitude is i + 1, so blocks with different numbers lie at different places and are not
// taken for repeats of one stop.
std::u16string FavouriteBlock(int i, const std::u16string& name) {
    return Block(i, u"Name=" + name + u"\r\nLongitude=" + Wide(std::to_string(i + 1)) +
                        u"\r\nLatitude=2\r\nGrid=1\r\nLink=1\r\n");
}

} // namespace

// The next save writes what was read: a list read in part must not replace its file, and a second
// damaged start must not delete what the first put aside.
TEST_F(StopListTest, ADamagedListIsKeptAsideInGenerationsAndTheReadGoesOnPastADamagedBlock) {
    const std::u16string third[2] = {u"Charlie", u"Charles"};
    // Bravo has no End Stop. The reader drops it at the next Start Stop and goes on, which leaves
    // Alpha and the third name. That name differs between the two starts, so the two files put
    // aside can be told apart.
    const auto damaged = [&third](int start) {
        return Utf16(FavouriteBlock(0, u"Alpha") + u"Start Stop=Stop 1\r\nName=Bravo\r\n" +
                     FavouriteBlock(2, third[start]));
    };
    for (const char* old : {"save/favorites.lst.bad", "save/favorites.lst.bad.1"})
        std::filesystem::remove(Device(old));
    for (int start = 0; start < 2; ++start) {
        WriteFile("save/favorites.lst", damaged(start));
        auto list = List(StopList::kFavorites);
        int32_t outcome = 0;
        EXPECT_EQ(list->Load(list->MainFile(), false, &outcome), 2) << start;
        EXPECT_EQ(outcome, StopList::kLoadDamaged);
        EXPECT_EQ(Names(*list), (std::vector<std::u16string>{u"Alpha", third[start]}));
        // This save replaces the damaged file with the three stops now in the list, so the reload
        // below finds it whole.
        list->AddStop(Stop(u"Echo", 50, 2), false, true);
        // The newest damaged file has the plain .bad name. On the second start the earlier one has
        // moved to .bad.1, where it is checked after the loop.
        EXPECT_EQ(ReadFile("save/favorites.lst.bad"), damaged(start));
        auto again = List(StopList::kFavorites);
        again->Load(again->MainFile(), false, &outcome);
        EXPECT_EQ(outcome, StopList::kLoadWhole);
        EXPECT_EQ(again->Count(), 3u);
    }
    EXPECT_EQ(ReadFile("save/favorites.lst.bad.1"), damaged(0)) << "the first start's file is still there";
    // With the main file gone the outcome is kLoadMissing, even though the files put aside still
    // lie next to it.
    std::filesystem::remove(Device("save/favorites.lst"));
    int32_t outcome = 0;
    auto list = List(StopList::kFavorites);
    list->Load(list->MainFile(), false, &outcome);
    EXPECT_EQ(outcome, StopList::kLoadMissing);
}

// A card that is slow to come up at start fails the open: that is no damage. The file stays, no save
// replaces it while it has not been read, and once it opens its stops join the list.
TEST_F(StopListTest, AFailedOpenKeepsTheFileAndItsStopsJoinTheListOnceItOpens) {
    const std::string four = Utf16(FavouriteBlock(0, u"Alpha") + FavouriteBlock(1, u"Bravo") +
                                   FavouriteBlock(2, u"Charlie") + FavouriteBlock(3, u"Delta"));
    std::filesystem::remove(Device("save/favorites.lst.bad"));
    WriteFile("save/favorites.lst", four);
    // The first start begins with the 4 stops of the file, adds Echo while opens fail and Golf
    // afterwards, and ends with 6. The second reads those 6 and adds Foxtrot and Hotel, which
    // gives 8.
    for (int start = 0; start < 2; ++start) {
        auto list = List(StopList::kFavorites);
        int32_t outcome = 0;
        {
            // Lives just for the inner block. The AddStop after it is the first call that can open
            // the file.
            UnopenableFiles refuse;
            EXPECT_EQ(list->Load(list->MainFile(), false, &outcome), 0);
            EXPECT_EQ(outcome, StopList::kLoadUnread);
            list->AddStop(Stop(start == 0 ? u"Echo" : u"Foxtrot", 50 + start, 2), false, true);
            EXPECT_EQ(list->Save(), 0) << "the file has not been read: no save replaces it";
        }
        EXPECT_FALSE(Exists("save/favorites.lst.bad"));
        // The save asked for here first has to read the file. Its stops join the one added
        // meanwhile, and the joined list is then written.
        list->AddStop(Stop(start == 0 ? u"Golf" : u"Hotel", 60 + start, 2), false, true);
        EXPECT_EQ(list->Count(), 6u + uint32_t(start) * 2) << start;
    }
    auto list = List(StopList::kFavorites);
    int32_t outcome = 0;
    EXPECT_EQ(list->Load(list->MainFile(), false, &outcome), 8);
    EXPECT_EQ(outcome, StopList::kLoadWhole);
    EXPECT_EQ(Names(*list), (std::vector<std::u16string>{u"Alpha", u"Bravo", u"Charlie", u"Delta", u"Echo",
                                                         u"Foxtrot", u"Golf", u"Hotel"}));
}

TEST_F(StopListTest, TheRecentsKeepOneFewerThanTheirMaximumAndMoveRepeatsToTheFront) {
    struct Case {
        int32_t maximum;
        uint32_t kept;
    };
    // A maximum of 50 keeps 49 of the 60 stops, and 0 sets no limit. The longitudes differ, so no
    // stop counts as a repeat.
    for (const Case& c : {Case{50, 49}, Case{0, 60}}) {
        auto list = List(StopList::kRecents, c.maximum);
        for (int i = 0; i < 60; ++i)
            list->AddStop(Stop(u"p" + Wide(std::to_string(i)), i + 1, 1), true, false);
        EXPECT_EQ(list->Count(), c.kept) << c.maximum;
    }
    // A maximum of 4 means a cap of 3, so p0 to p2 fill the list exactly.
    auto list = List(StopList::kRecents, 4);
    for (int i = 0; i < 3; ++i)
        list->AddStop(Stop(u"p" + Wide(std::to_string(i)), i + 1, 1), false, false);
    list->AddStop(Stop(u"appended", 100, 1), false, false);
    EXPECT_EQ(Names(*list), (std::vector<std::u16string>{u"p0", u"p1", u"p2"})) << "appended at the cap: dropped";
    list->AddStop(Stop(u"front", 101, 1), true, false);
    EXPECT_EQ(Names(*list), (std::vector<std::u16string>{u"front", u"p0", u"p1"})) << "the oldest goes";

    g_changes = 0;
    // Name and place equal those of the p1 already listed, so that entry moves to the front
    // although the second argument is false. The count stays the same and one change event is
    // sent.
    EXPECT_EQ(list->AddStop(Stop(u"p1", 2, 1), false, false), 0);
    EXPECT_EQ(Names(*list), (std::vector<std::u16string>{u"p1", u"front", u"p0"}));
    EXPECT_EQ(g_changes, 1);
    EXPECT_FALSE(Exists("save/recents.lst"));
    // The move of p1 was the first change and these are the second to fifth. From the third on p0
    // is already at the front, and the call still counts.
    for (int move = 2; move <= 5; ++move)
        list->AddStop(Stop(u"p0", 1, 1), false, false);
    EXPECT_FALSE(Exists("save/recents.lst")) << "five in-place changes";
    list->MoveToFront(2);
    EXPECT_TRUE(Exists("save/recents.lst")) << "the sixth saves";
    EXPECT_EQ(list->PendingChanges(), 0);
    list->AddStop(Stop(u"another name", 1, 1), false, false);
    EXPECT_EQ(list->Count(), 3u) << "the same place under another name is a new stop (cap 3)";
}

TEST_F(StopListTest, CodesGoOnlyToTheFavouritesAndHomeAndWorkSortFirst) {
    auto recents = List(StopList::kRecents);
    g_changes = 0;
    // Refused: recents take no stop with a code. The result is 0 just as for a stop placed first,
    // so the count and the missing event are what show the refusal.
    EXPECT_EQ(recents->AddStop(Stop(u"Home", 1, 1, kStopCodeHome), true, true), 0);
    EXPECT_EQ(recents->Count(), 0u);
    EXPECT_EQ(g_changes, 0);

    auto favourites = List(StopList::kFavorites);
    favourites->AddStop(Stop(u"Zoo", 1, 1), false, false);
    favourites->AddStop(Stop(u"Old home", 2, 2, kStopCodeHome), false, false);
    favourites->AddStop(Stop(u"Bakery", 3, 3), false, false);
    favourites->AddStop(Stop(u"Office", 4, 4, kStopCodeWork), false, false);
    EXPECT_EQ(Names(*favourites), (std::vector<std::u16string>{u"Old home", u"Office", u"Bakery", u"Zoo"}));
    // There is one home at a time. The new one takes index 0, and the old one becomes an ordinary
    // stop that sorts by name between Bakery and Zoo.
    EXPECT_EQ(favourites->AddStop(Stop(u"New home", 5, 5, kStopCodeHome), false, false), 0);
    EXPECT_EQ(Names(*favourites),
              (std::vector<std::u16string>{u"New home", u"Office", u"Bakery", u"Old home", u"Zoo"}));
    EXPECT_EQ(favourites->FindByCode(kStopCodeHome), 0);
    StopRecord old;
    favourites->GetStop(3, &old);
    EXPECT_EQ(old.Code, kStopCodeOrdinary);

    // Index 2 is Bakery. It takes the work code and second place, and Office falls back among the
    // ordinary stops.
    favourites->SetStopCode(2, kStopCodeWork);
    EXPECT_EQ(Names(*favourites),
              (std::vector<std::u16string>{u"New home", u"Bakery", u"Office", u"Old home", u"Zoo"}));
    EXPECT_TRUE(Exists("save/favorites.lst")) << "a code change saves";

    // The blocks are neither in name order nor led by the coded stop; Code=3 is the work code in
    // the file.
    WriteFile("save/favorites.lst", Utf16(Block(0, u"Name=Zed\r\nLongitude=1\r\nGrid=1\r\nLink=1\r\n") +
                                          Block(1, u"Name=Abe\r\nLongitude=2\r\nGrid=1\r\nLink=1\r\n") +
                                          Block(2, u"Name=Wk\r\nCode=3\r\nLongitude=3\r\nGrid=1\r\nLink=1\r\n")));
    auto loaded = List(StopList::kFavorites);
    loaded->Load(loaded->MainFile(), false);
    EXPECT_EQ(Names(*loaded), (std::vector<std::u16string>{u"Wk", u"Abe", u"Zed"})) << "sorted on load";
}

TEST_F(StopListTest, AFailedWriteLeavesTheOldFile) {
    auto list = List(StopList::kFavorites);
    list->AddStop(Stop(u"Kept", 1, 1), false, true);
    const std::string before = ReadFile("save/favorites.lst");
    ASSERT_FALSE(before.empty());
    ConfigFileIo::SetSaveFaultHook(FailWrite);
    g_failWrites = true;
    // The stop is still added in memory and its index 1 returned. The failed write shows in the
    // result 0 of Save and in the unchanged file.
    EXPECT_EQ(list->AddStop(Stop(u"Lost", 2, 2), false, true), 1);
    EXPECT_EQ(list->Save(), 0);
    EXPECT_EQ(ReadFile("save/favorites.lst"), before);
}

TEST_F(StopListTest, TheModuleMergesDropInFavouritesAndSeesAGridChangeInEveryList) {
    InstallRoad();
    if (HasFatalFailure()) return;
    const std::string version = "\xFF\xFE" + Utf16(u"Data Version:" + Wide(Version()) + u"\r\n");
    // The drop-in file has no version line, so its stop is attached during the merge. The two
    // files below carry the current version and grid 77, which would be kept if the index had not
    // changed.
    WriteFile("save/favorites_d.lst", Utf16(Block(0, u"Name=Dropped\r\nLongitude=-73999000\r\nLatitude=40000100\r\n")));
    WriteFile("save/favorites.lst",
              version + Utf16(Block(0, u"Name=Main\r\nLongitude=-73998000\r\nLatitude=40000100\r\nGrid=77\r\nLink=1\r\n")));
    WriteFile("save/recents.lst",
              version + Utf16(Block(0, u"Name=Recent\r\nLongitude=-73997000\r\nLatitude=40000100\r\nGrid=77\r\nLink=1\r\n")));
    // The block index's time as the last run recorded it, then a newer index.
    std::string host = m_map->Root() + "/NA/data/00000000.cix";
    ASSERT_TRUE(std::filesystem::exists(host));
    CFileStream* probe = File_OpenA("\\save\\recents.lst", kOpenRead, kKindBinary);
    // Called for what it records, so its result is not used. Forgetting the run check afterwards
    // makes the module's loads check again, as a fresh start would.
    MapData_ChangedSinceFile(probe);
    File_Close(probe);
    MapData_ForgetRunCheck();
    // A whole hour makes the index newer whatever the resolution of the file system's times.
    std::filesystem::last_write_time(host, std::filesystem::last_write_time(host) + std::chrono::hours(1));

    StopListModule module;
    // The sources have to be in place before the lists load, or the stops could not be attached.
    module.SetLinkSources(m_sources);
    module.AddRef();
    StopList* favourites = module.GetList(StopList::kFavorites);
    StopList* recents = module.GetList(StopList::kRecents);
    ASSERT_NE(favourites, nullptr);
    ASSERT_NE(recents, nullptr);
    // The merged list is sorted, so Dropped comes before Main. It has also been written to the
    // main file, and the drop-in file is gone, so it is not merged a second time.
    EXPECT_EQ(Names(*favourites), (std::vector<std::u16string>{u"Dropped", u"Main"}));
    EXPECT_FALSE(Exists("save/favorites_d.lst"));
    EXPECT_NE(ReadFile("save/favorites.lst").find(Utf16(u"Name=Dropped")), std::string::npos);
    StopRecord s;
    recents->GetStop(0, &s);
    EXPECT_NE(s.Grid[0], 77) << "the recents saw the new grid index";
    favourites->GetStop(1, &s);
    EXPECT_NE(s.Grid[0], 77) << "and so did the favourites, loaded after them";
    // The lists are numbered 0 to 3; the first index past them gives null.
    EXPECT_EQ(module.GetList(4), nullptr);
    module.Release();
}

TEST_F(StopListTest, OldFileNamesAreMigratedOnlyWhereTheNewNameIsFree) {
    WriteFile("save/favorite.lst", "old recents");
    WriteFile("save/stopfavs.lst", "old favourites");
    WriteFile("save/favorites.lst", "current favourites");
    StopListModule::MigrateOldFiles(SaveDir());
    EXPECT_EQ(ReadFile("save/recents.lst"), "old recents");
    EXPECT_FALSE(Exists("save/favorite.lst"));
    EXPECT_EQ(ReadFile("save/favorites.lst"), "current favourites");
    EXPECT_TRUE(Exists("save/stopfavs.lst"));
}

TEST_F(StopListTest, ReadNextTakesDavodStopsAsTheyStand) {
    WriteFile("save/davod.lst", Utf16(Block(0, u"Name=Cached\r\nLongitude=5\r\n")));
    // The opener takes the device path with backslashes, while WriteFile uses the host path of the
    // same file.
    CFileStream* stream = File_OpenA("\\save\\davod.lst", kOpenRead, kKindBinary);
    ASSERT_NE(stream, nullptr);
    StopRecord s;
    // The stop has a longitude but no grid, and it is handed out unattached. The second call finds
    // no further block and reports kStopNotRead.
    EXPECT_EQ(StopRecord_ReadNext(&s, stream, true, false, true), kStopRead);
    EXPECT_EQ(s.Grid[0], -1);
    EXPECT_EQ(StopRecord_ReadNext(&s, stream, true, false, true), kStopNotRead);
    File_Close(stream);
}

} // namespace
