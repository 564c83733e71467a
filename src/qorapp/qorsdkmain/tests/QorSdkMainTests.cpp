/*
 * Drives QorSdkMain with hand-built messages and checks return values, log lines, registry slots,
 * sent messages and trip options. The plain tests send zero-filled records through the Message and
 * Dispatch helpers and need no trip of their own. The fixture at the end adds a trip module with
 * scanned profiles, so that applied options can be read back from the current trip. Several tests
 * depend on the order of their steps, because options and the hub's registered maker outlive a
 * single call.
 */
#include "qorapp/qorsdkmain/QorSdkMain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LiveMsg/MsgBytes.h"
#include "msg/MsgRecords.h"
#include "msg/MsgResultSets.h"
#include "msg/ParsedMessageRegistry.h"
#include "msg/TripMsg.h"
#include "msg/tests/OwnNotifierName.h"
#include "msg/tests/RecordingMessenger.h"
#include "qorapp/qorsdkmain/RoutingProfile.h"
#include "testsupport/ModuleLog.h"
#include "testsupport/TempDir.h"
#include "trip/TripManager.h"
#include "trip/TripOptions.h"
#include "trip/tests/TripFixture.h"

namespace {

// The core these tests start resets the machine's notifier unless it has one of its own.
[[maybe_unused]] const bool g_ownNotifier = testsupport::UseOwnNotifierName();

// Every id of the table.
constexpr uint32_t kTableIds[] = {0xF1000115, 0xF1000125, 0xF1000130, 0xF1000210, 0xF1000211, 0xF1000212,
                                  0xF1000214, 0xF1000213, 0xF100028B, 0xF1000215, 0xF1000282, 0xF1000284,
                                  0xF1000285, 0xF100031B, 0xF100031E, 0xF100032F, 0xF1000410, 0xF1000805,
                                  0xF1000A03, 0xF1000D02, 0xF1000E00};

// Below 16 bytes there is no room for the header, so the buffer stays all zero and the id reaches
// the handler only as Dispatch's argument.
std::vector<uint8_t> Message(uint32_t id, uint32_t length) {
    std::vector<uint8_t> m(length, 0);
    if (length >= 16) MsgHeader(id).Write(m.data());
    return m;
}

// An empty vector is passed as a null pointer with size 0, which covers the no-record case.
int32_t Dispatch(QorSdkMain& sdk, uint32_t id, const std::vector<uint8_t>& m) {
    return sdk.Dispatch(id, SdkMessageView{m.empty() ? nullptr : m.data(), uint32_t(m.size())});
}

// Slots of the registry that hold something.
uint32_t HeldSlots() {
    // Walks all slots and counts those with a nonzero id. Comparing the count before and after a
    // dispatch shows whether a parsed message was left behind.
    ParsedMessageRegistry* registry = GetParsedMessageRegistry();
    uint32_t held = 0;
    for (uint32_t i = 0; i < registry->Count(); ++i)
        if (registry->IdOf(int32_t(i)) != 0) ++held;
    return held;
}

TEST(QorSdkMain, LogsEachRequestByItsTableText) {
    testsupport::TempDir dir;
    std::vector<testsupport::LogLine> lines;
    {
        testsupport::ModuleLog log(dir);
        {
            InstalledCore core;
            core.messenger.logging = true;
            QorSdkMain sdk(nullptr);
            EXPECT_EQ(Dispatch(sdk, MSG_ID_GenericData, {}), 0) << "empty: no record";
            EXPECT_EQ(Dispatch(sdk, MSG_ID_GenericData, Message(MSG_ID_GenericData, 28)), 1);
            // An id without a table row is still answered with 1, but adds no line to the expected
            // log.
            EXPECT_EQ(Dispatch(sdk, 0xF1000999, Message(0xF1000999, 28)), 1);
            // Logged and dropped: a truck profile of another length than 116.
            EXPECT_EQ(Dispatch(sdk, MSG_ID_TruckRoutingProfile, Message(MSG_ID_TruckRoutingProfile, 104)), 1);
            EXPECT_EQ(Dispatch(sdk, MSG_ID_CustomInfobar, Message(MSG_ID_CustomInfobar, 24)), 1);
            EXPECT_EQ(Dispatch(sdk, 0xF100031B, Message(0xF100031B, 28)), 1);
            EXPECT_EQ(Dispatch(sdk, 0xF100032F, Message(0xF100032F, 28)), 1);
            // Not taken by the SDK path: the router hands it to the user.
            EXPECT_EQ(Dispatch(sdk, MSG_ID_TripNew, Message(MSG_ID_TripNew, 26)), 0);
            core.messenger.logging = false;
            // The same request as before with logging switched off. The expected list holds
            // GenericData once, so neither this call nor the empty one may log.
            Dispatch(sdk, MSG_ID_GenericData, Message(MSG_ID_GenericData, 28));
            EXPECT_TRUE(core.messenger.sent.empty());
        }
        // Read after the inner scope has destroyed the SDK object and the core, while the log
        // object still exists.
        lines = log.Lines("all");
    }
    std::vector<std::string> ours;
    // Other modules may log too, so only "sdkmessage" lines that start with "MSG_ID_" are
    // compared, in order.
    for (const testsupport::LogLine& l : lines)
        if (l.category == "sdkmessage" && l.message.rfind("MSG_ID_", 0) == 0)
            ours.push_back(l.level + " " + l.message);
    EXPECT_EQ(ours, (std::vector<std::string>{"INFO MSG_ID_GenericData", "INFO MSG_ID_TruckRoutingProfile",
                                              "INFO MSG_ID_TripDetour", "INFO MSG_ID_TripDetour",
                                              "INFO MSG_ID_TripNew"}));
    // The two detour ids share a text, not a handler.
    ASSERT_NE(QorSdkMain::FindRow(0xF100031B), nullptr);
    EXPECT_TRUE(QorSdkMain::FindRow(0xF100031B)->handler == &QorSdkMain::OnShowDetour);
    EXPECT_TRUE(QorSdkMain::FindRow(0xF100032F)->handler == &QorSdkMain::OnTripDetour);
    EXPECT_EQ(QorSdkMain::FindRow(0xF1000999), nullptr);
}

// Any peer's bytes at any length: each id taken (Trip New not), no slot left held, nothing sent but the
// answers of the two stop-information requests and of the remote-control requests.
TEST(QorSdkMain, EveryIdAtEveryLengthLeavesNoSlot) {
    InstalledCore core;
    QorSdkMain sdk(nullptr);
    // A baseline instead of 0, so slots held before the test do not matter.
    const uint32_t before = HeldSlots();
    for (uint32_t id : kTableIds)
        for (uint32_t length : {0u, 1u, 16u, 83u, 85u, 104u, 115u, 117u, 65536u}) {
            const std::vector<uint8_t> m = Message(id, length);
            const int32_t expected = length == 0 || id == MSG_ID_TripNew ? 0 : 1;
            EXPECT_EQ(Dispatch(sdk, id, m), expected) << std::hex << id << std::dec << " " << length;
            EXPECT_EQ(HeldSlots(), before) << std::hex << id << std::dec << " " << length;
        }
    for (const SentMessage& m : core.messenger.sent) {
        // The message id is the first 32-bit value of the sent bytes.
        const uint32_t id = msgwire::GetU32(m.bytes.data());
        EXPECT_TRUE(id == MSG_ID_Trip || id == MSG_ID_TripNew || id == MSG_ID_PoiSearch ||
                    id == MSG_ID_ReverseGeocode || id == MSG_ID_GenericInformation || id == MSG_ID_AddressSearch ||
                    id == MSG_ID_GenericData || id == MSG_ID_VersionInfo || id == MSG_ID_RoutingProfile ||
                    id == MSG_ID_TruckRoutingProfile || id == MSG_ID_TruckRoutingProfileEx)
            << std::hex << id;
    }
}

TEST(QorSdkMain, TheHubMakesOneAndDeletesItWithItself) {
    QorSdkMain_Register();
    {
        AppHub hub;
        QorSdkMain* sdk = AppHub_GetSdkMain(&hub);
        ASSERT_NE(sdk, nullptr);
        // The first call creates the object and later calls return the same pointer.
        EXPECT_EQ(AppHub_GetSdkMain(&hub), sdk);
        EXPECT_EQ(sdk->owner, &hub);
        EXPECT_FALSE(sdk->sdkTripMode);
        EXPECT_EQ(sdk->searchStop.Version, 2) << "the working stop is reset";
        // What the hub deletes it with goes with it (the leak check sees the rest).
        sdk->searchResults.Append(HeapNew<StopRecord>());
        sdk->legTable.Append(SdkLegRecord{});
    }
    // A null maker clears the row, so the new hub below yields null. It also keeps the
    // registration from reaching later tests.
    AppHub::RegisterMaker(HubRow::kSdkMain, nullptr);
    AppHub hub;
    EXPECT_EQ(AppHub_GetSdkMain(&hub), nullptr);
    EXPECT_EQ(AppHub_GetSdkMain(nullptr), nullptr);
}

class QorSdkMainTripTest : public triptest::TripTest {
protected:
    void SetUp() override {
        TripTest::SetUp();
        // Created after the base set-up and released before the base tear-down, so the module is
        // held only while the base fixture is in place.
        held = std::make_unique<triptest::TripModuleHeld>();
        ASSERT_NE(Trip_GetManager(), nullptr);
        Trip_GetManager()->ScanProfiles();
    }
    void TearDown() override {
        held.reset();
        TripTest::TearDown();
    }
    int32_t Option(int32_t id) {
        // Dereferences the manager and the trip unchecked; SetUp has asserted only the manager.
        return Trip_GetManager()->GetTrip(TripManager::kCurrentTrip)->GetOption(id);
    }
    std::unique_ptr<triptest::TripModuleHeld> held;
};

TEST_F(QorSdkMainTripTest, ProfilesAreAppliedOnlyAtTheirExactLength) {
    InstalledCore core;
    QorSdkMain sdk(nullptr);
    // 84 comes last because an applied vehicle type stays on the trip. Run earlier, it would make
    // the wrong lengths read RV instead of 0.
    for (uint32_t length : {83u, 85u, 84u}) {
        std::vector<uint8_t> m = Message(MSG_ID_RoutingProfile, length);
        // The vehicle occupies bytes 24 to 27, so the write needs at least 28 bytes.
        if (length >= 28) msgwire::PutI32(&m[24], 1); // RV
        EXPECT_EQ(Dispatch(sdk, MSG_ID_RoutingProfile, m), 1);
        EXPECT_EQ(Option(TripOption::kVehicleType), length == 84 ? int32_t(TripVehicle::kRV) : 0) << length;
    }
    for (uint32_t id : {MSG_ID_TruckRoutingProfile, MSG_ID_TruckRoutingProfileEx})
        for (uint32_t length : {104u, 115u, 117u, 116u}) {
            std::vector<uint8_t> m = Message(id, length);
            // Each id and length pair gets its own value, so a leftover cannot pass for a new one.
            // For 0xF100028B at 116 it is 116 + 139 = 255; for 0xF1000213 at 116 it is 116 + 19 =
            // 135. The second id's wrong lengths write 123, 134 and 136, none of which equals the
            // 255 still stored.
            msgwire::PutI32(&m[88], int32_t(length) + (id & 0xFF));
            EXPECT_EQ(Dispatch(sdk, id, m), 1);
            const bool applied = length == 116;
            if (applied)
                EXPECT_EQ(Option(TripOption::kLength), int32_t(length) + int32_t(id & 0xFF)) << length;
            else
                EXPECT_NE(Option(TripOption::kLength), int32_t(length) + int32_t(id & 0xFF)) << length;
        }
    // Applying a profile, or dropping one of the wrong length, sends no reply.
    EXPECT_TRUE(core.messenger.sent.empty());
}

} // namespace
