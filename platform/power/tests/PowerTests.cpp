// The power status over supply folders written by the test, power messages through a real queue, the
// requirement that keeps the display lit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/power/Power.h"
#include "platform/window/Shell.h"
#include "testsupport/TempDir.h"

namespace platform::power {
namespace {

std::string OwnQueueName(const char* what) {
    return std::string("PowerTest-") + what + "-" + std::to_string(getpid());
}

TEST(PowerStatus, SupplyFilesOfAnyContent) {
    const struct {
        const char* text;
        uint8_t max;
        uint8_t value;
    } cases[] = {
        {"1\n", 1, 1},
        {"0", 1, 0},
        {" 74 \n", 100, 74},
        {"100\n", 100, 100},
        {"", 100, kStatusUnknown},
        {"\n", 100, kStatusUnknown},
        {"abc\n", 100, kStatusUnknown},
        {"300\n", 100, kStatusUnknown},
        {"2\n", 1, kStatusUnknown},
        {"7x\n", 100, kStatusUnknown},
        {"-5\n", 100, kStatusUnknown},
        {"99999999999999999999", 100, kStatusUnknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseSupplyValue(c.text, std::strlen(c.text), c.max), c.value) << '"' << c.text << '"';
}

TEST(PowerStatus, LineAndBatteryFromTheSupplyFolder) {
    struct Supply {
        const char* name;
        const char* type; // null: no type file
        const char* file;
        const char* value;
    };
    const struct {
        const char* what;
        std::vector<Supply> supplies;
        bool read;
        uint8_t ac, battery;
    } cases[] = {
        {"laptop on battery",
         {{"AC", "Mains", "online", "0\n"}, {"BAT0", "Battery", "capacity", "74\n"}},
         true,
         0,
         74},
        {"laptop charging",
         {{"AC", "Mains", "online", "1\n"}, {"BAT0", "Battery", "capacity", "80\n"}},
         true,
         1,
         80},
        {"either line online",
         {{"AC", "Mains", "online", "0\n"}, {"usb", "USB", "online", "1\n"}},
         true,
         1,
         kStatusUnknown},
        {"untyped entries",
         {{"ADP1", nullptr, "online", "0\n"}, {"CMB1", nullptr, "capacity", "9\n"}},
         true,
         0,
         9},
        {"a battery of 300 %",
         {{"BAT0", "Battery", "capacity", "300\n"}},
         false,
         kStatusUnknown,
         kStatusUnknown},
        {"a bad and a good battery",
         {{"BAT0", "Battery", "capacity", "abc"}, {"BAT1", "Battery", "capacity", "50"}},
         true,
         kStatusUnknown,
         50},
        {"a desktop", {}, false, kStatusUnknown, kStatusUnknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        dir.Write(".keep", "");
        for (const Supply& s : c.supplies) {
            if (s.type) dir.Write(std::string(s.name) + "/type", std::string(s.type) + "\n");
            dir.Write(std::string(s.name) + "/" + s.file, s.value);
        }
        PowerStatus status;
        EXPECT_EQ(GetPowerStatus(&status, dir.Path().c_str()), c.read);
        EXPECT_EQ(status.acLine, c.ac);
        EXPECT_EQ(status.batteryPercent, c.battery);
    }
    PowerStatus status;
    EXPECT_FALSE(GetPowerStatus(&status, "/nonexistent/power_supply"));
}

TEST(PowerMessages, EncodedFieldByFieldAndShortOnesRefused) {
    PowerMessage message;
    message.type = kPowerTransition;
    message.flags = kStateSuspend;
    std::strcpy(message.stateName, "suspend");
    uint8_t bytes[64];
    ASSERT_EQ(EncodePowerMessage(message, bytes, sizeof bytes), kMessageHeaderBytes + 7);
    const uint8_t head[] = {1, 0, 0, 0, 0, 0, 0x20, 0, 7, 0, 0, 0, 's'};
    EXPECT_EQ(std::memcmp(bytes, head, sizeof head), 0);
    EXPECT_EQ(EncodePowerMessage(message, bytes, kMessageHeaderBytes + 6), 0u);

    PowerMessage back;
    ASSERT_TRUE(DecodePowerMessage(bytes, kMessageHeaderBytes + 7, &back));
    EXPECT_EQ(back.type, kPowerTransition);
    EXPECT_EQ(back.flags, kStateSuspend);
    EXPECT_STREQ(back.stateName, "suspend");
    // A name longer than the bytes there is cut to them; type and flags alone are a message.
    ASSERT_TRUE(DecodePowerMessage(bytes, kMessageHeaderBytes + 3, &back));
    EXPECT_STREQ(back.stateName, "sus");
    ASSERT_TRUE(DecodePowerMessage(bytes, 8, &back));
    EXPECT_EQ(back.flags, kStateSuspend);
    EXPECT_FALSE(DecodePowerMessage(bytes, 7, &back));
}

TEST(PowerQueue, MessagesGoThroughAndTheNameGoesWithTheReader) {
    const std::string name = OwnQueueName("queue");
    EXPECT_EQ(PowerQueue::Open(name.c_str(), false), nullptr) << "no reader yet";
    std::unique_ptr<PowerQueue> reader(PowerQueue::Open(name.c_str(), true));
    ASSERT_NE(reader, nullptr);
    EXPECT_GT(reader->Capacity(), 0u);
    EXPECT_LE(reader->Capacity(), kQueueMessages);
    std::unique_ptr<PowerQueue> writer(PowerQueue::Open(name.c_str(), false));
    ASSERT_NE(writer, nullptr);

    uint8_t buffer[4096];
    EXPECT_EQ(reader->Receive(buffer, sizeof buffer), -1) << "nothing waits";
    PowerMessage on;
    on.type = kPowerTransition;
    on.flags = kStateOn;
    ASSERT_TRUE(writer->Send(on));
    const uint8_t longest[kQueueMessageBytes] = {8};
    EXPECT_TRUE(writer->Send(longest, sizeof longest));
    EXPECT_FALSE(writer->Send(longest, sizeof longest + 1)) << "longer than the queue takes";
    ASSERT_EQ(reader->Receive(buffer, sizeof buffer), int32_t(kMessageHeaderBytes));
    PowerMessage got;
    ASSERT_TRUE(DecodePowerMessage(buffer, kMessageHeaderBytes, &got));
    EXPECT_EQ(got.flags, kStateOn);
    EXPECT_EQ(reader->Receive(buffer, sizeof buffer), int32_t(kQueueMessageBytes));
    EXPECT_EQ(reader->Receive(buffer, 100), -1) << "a buffer smaller than a message";

    // A full queue refuses instead of blocking the writer.
    uint32_t sent = 0;
    while (sent <= reader->Capacity() && writer->Send(on))
        ++sent;
    EXPECT_EQ(sent, reader->Capacity());

    // A reader of a later run drops what was left.
    writer.reset();
    reader.reset();
    EXPECT_EQ(PowerQueue::Open(name.c_str(), false), nullptr) << "the reader removed the name";
}

TEST(PowerRequirement, OnlyTheDisplayAtFullPowerKeepsItLit) {
    const PowerRecord before = CurrentPowerRecord();
    EXPECT_EQ(SetPowerRequirement(kDisplayDevice, kDeviceStateD0, 0), 0u) << "not named by its name";
    EXPECT_EQ(SetPowerRequirement("", kDeviceStateD0, kRequirementByName), 0u);
    EXPECT_EQ(SetPowerRequirement(kDisplayDevice, 9, kRequirementByName), 0u);
    const RequirementHandle dimmed = SetPowerRequirement(kDisplayDevice, 2, kRequirementByName);
    ASSERT_NE(dimmed, 0u);
    EXPECT_FALSE(DisplayKeptLit());
    const RequirementHandle a = SetPowerRequirement("bkl1:", kDeviceStateD0, kRequirementByName);
    const RequirementHandle b = SetPowerRequirement(kDisplayDevice, kDeviceStateD0, kRequirementByName);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, a);
    EXPECT_TRUE(DisplayKeptLit());
    EXPECT_TRUE(ReleasePowerRequirement(a));
    EXPECT_FALSE(ReleasePowerRequirement(a)) << "given back once";
    EXPECT_TRUE(DisplayKeptLit()) << "the other still holds it";
    EXPECT_TRUE(ReleasePowerRequirement(b));
    EXPECT_TRUE(ReleasePowerRequirement(dimmed));
    EXPECT_FALSE(DisplayKeptLit());
    const PowerRecord after = CurrentPowerRecord();
    EXPECT_EQ(after.requirementsTaken - before.requirementsTaken, 3u);
    EXPECT_EQ(after.requirementsReleased - before.requirementsReleased, 3u);

    const uint32_t resets = platform::window::CurrentShellRecord().idleResets;
    SystemIdleTimerReset();
    EXPECT_EQ(platform::window::CurrentShellRecord().idleResets, resets + 1);
}

} // namespace
} // namespace platform::power
