#include "qorapp/qorlivemain/amicor/AmicorFriend.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "dqorutil/CHeap.h"
#include "msg/FriendMessages.h"
#include "qorapp/qorlivemain/amicor/AmicorFriendTable.h"
#include "testsupport/FakeClock.h"
#include "widgets/tests/UICfgFixture.h"

namespace {

using uitest::Narrow;
using uitest::W;

// 10 January 2026, 06:00 UTC.
int64_t JanuaryTenthSixAm() {
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 0;
    t.tm_mday = 10;
    t.tm_hour = 6;
    return int64_t(timegm(&t));
}

// The program's own texts: the friends' keys are looked up where the screens find them.
class AmicorFriendTextTest : public uitest::UICfgTest {
protected:
    AmicorFriendTextTest() {
        std::ifstream file(std::string(TROVELA_SOURCE_DIR) + "/content/ui/guidata.cfg");
        std::stringstream text;
        text << file.rdbuf();
        WritePack({{"guidata", text.str()}});
        Manager();
        m_clock.SetUtcSeconds(JanuaryTenthSixAm());
    }
    testsupport::FakeClock m_clock;
};

AmicorFriend* Make(int32_t presence, int32_t relation, int32_t date, int32_t time, int32_t latitude = 0,
                   int32_t longitude = 0) {
    AmicorFriend* entry =
        HeapNew<AmicorFriend>(7, W(u"bob"), W(u"Bob"), relation, presence, latitude, longitude, date, time);
    entry->AddRef();
    return entry;
}

bool EastOfGreenwich(int32_t longitude, int32_t) {
    return longitude > 0;
}

} // namespace

TEST_F(AmicorFriendTextTest, StatusTextsFollowTheFirstRuleThatApplies) {
    struct Case {
        int32_t presence;
        int32_t relation;
        bool updating;
        int32_t date;
        int32_t time;
        const char* text;
    };
    const Case cases[] = {
        {kFriendWebUser, 0, false, 110126, 180000, "Expires in 1 Day"}, // 36 hours
        {kFriendWebUser, 0, false, 130126, 180000, "Expires in 3 Days"},
        {kFriendWebUser, 0, false, 100126, 90000, "Expires today"}, // 3 hours
        {kFriendWebUser, 0, false, 100126, 50000, "Expired"},
        {kFriendWebUser, 0, false, 0, 0, "Expired"},
        {kFriendWebUser, 0, false, -1, 120000, "No expiry"},
        {kFriendPending, kFriendBlocked, false, -1, -1, "Request pending"},
        {kFriendOnline, kFriendBlocked, false, -1, -1, "Blocked"},
        {kFriendPending | kFriendWebUser, kFriendBlocked, true, -1, -1, "Updating..."},
        {kFriendOnline, 0, false, -1, -1, "Online"},
        {0, kFriendAlertOnline, false, -1, -1, "Offline"},
    };
    for (const Case& c : cases) {
        AmicorFriend* entry = Make(c.presence, c.relation, c.date, c.time);
        entry->SetUpdating(c.updating);
        EXPECT_EQ(Narrow(entry->GetStatusText()), c.text) << c.date << " " << c.time;
        entry->Release();
    }
    AmicorFriend* tomorrow = Make(kFriendWebUser, 0, 110126, 180000);
    EXPECT_EQ(tomorrow->HoursToExpiry(), 36);
    EXPECT_EQ(tomorrow->DaysToExpiry(), 1);
    tomorrow->Release();
    AmicorFriend* none = Make(kFriendWebUser, 0, 0, 0);
    EXPECT_EQ(none->HoursToExpiry(), 0);
    EXPECT_EQ(none->DaysToExpiry(), 0);
    none->Release();
}

TEST_F(AmicorFriendTextTest, IconsTellWebUsersFromDeviceUsersOnlineAndOffline) {
    struct Case {
        int32_t presence;
        const char* icon;
    };
    for (const Case& c :
         {Case{kFriendWebUser | kFriendOnline, "friend_web"}, Case{kFriendOnline, "friend_device_online"},
          Case{kFriendPending, "friend_device_offline"}}) {
        AmicorFriend* entry = Make(c.presence, 0, -1, -1);
        EXPECT_EQ(Narrow(entry->GetIconName()), c.icon);
        entry->Release();
    }
}

TEST(AmicorFriend, OnlyAnOnlineFriendWithAPositionOnTheMapIsShown) {
    SetAmicorMapCoverage(&EastOfGreenwich);
    AmicorFriend* origin = Make(kFriendOnline, 0, -1, -1, 0, 0);
    EXPECT_FALSE(origin->OnMapByte());
    origin->SetPosition(0, 0);
    EXPECT_FALSE(origin->IsShownOnMap());
    origin->Release();

    AmicorFriend* west = Make(kFriendOnline, 0, -1, -1, 43730000, -7420000);
    EXPECT_FALSE(west->IsShownOnMap());
    west->Release();

    AmicorFriend* bob = Make(kFriendOnline, 0, -1, -1, 43730000, 7420000);
    ASSERT_TRUE(bob->IsShownOnMap());
    bob->SetScreenPoint(10, 20);
    int32_t x = 0, y = 0;
    bob->GetScreenPoint(&x, &y);
    EXPECT_EQ(x, 10);
    // Gone offline: the byte stays until the next position, the friend is no longer shown.
    bob->SetPresenceFlags(0);
    EXPECT_TRUE(bob->OnMapByte());
    EXPECT_FALSE(bob->IsShownOnMap());
    bob->SetPosition(7420000, 43730000);
    EXPECT_FALSE(bob->OnMapByte());
    bob->GetScreenPoint(&x, &y);
    EXPECT_EQ(x, 0);
    bob->Release();
    SetAmicorMapCoverage(nullptr);
}

TEST(AmicorFriendTable, LookUpsInsertsRemovalsAndSnapshots) {
    AmicorFriendTable table(100);
    AmicorFriendList list;
    EXPECT_EQ(table.ToList(list), 0u);

    auto insert = [&](int32_t id, const char16_t* name) {
        AmicorFriend* entry = HeapNew<AmicorFriend>(id, W(name), W(u""), 0, 0, 0, 0, -1, -1);
        entry->AddRef();
        table.Insert(entry);
        return entry;
    };
    // 0 and -5 share bucket 0 and are found apart.
    AmicorFriend* zero = insert(0, u"zero");
    AmicorFriend* minus = insert(-5, u"minus");
    EXPECT_EQ(table.Find(0), zero);
    EXPECT_EQ(table.Find(-5), minus);
    EXPECT_EQ(table.Find(100), nullptr);
    // An id twice: the newer is found and removed first.
    insert(2147483647, u"older");
    AmicorFriend* newer = insert(2147483647, u"newer");
    EXPECT_EQ(table.Find(2147483647), newer);
    table.Remove(2147483647);
    EXPECT_EQ(Narrow(table.Find(2147483647)->GetName()), "older");
    table.Remove(12345);
    EXPECT_EQ(table.ToList(list), 3u);

    // A friend held through FindAddRef outlives Clear until released; so does one a list holds.
    AmicorFriend* kept = table.FindAddRef(-5);
    table.Clear();
    EXPECT_EQ(table.Find(-5), nullptr);
    EXPECT_EQ(Narrow(kept->GetName()), "minus");
    kept->Release();
    EXPECT_EQ(list.Count(), 3u);
    EXPECT_EQ(table.ToList(list), 0u);
    EXPECT_EQ(list.Count(), 0u);
}
