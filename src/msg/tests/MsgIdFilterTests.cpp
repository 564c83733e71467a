#include "msg/MsgIdFilter.h"

#include <gtest/gtest.h>

#include <memory>

#include "LiveMsg/MessengerPort.h"
#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "platform/fs/DeviceFiles.h"
#include "testsupport/TempDir.h"

namespace {

// A settings store over an empty program folder: the built-in defaults and what a test sets in memory.
class MsgIdFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::fs::SetDeviceRoot(m_dir.Path());
        ASSERT_EQ(ConfigDefaults::RegisterAll(m_defaults), 1);
        m_store = std::make_unique<ConfigStore>(&m_defaults, "/");
        m_store->SetAutoSave(false);
        SetConfigStoreInstance(m_store.get());
    }
    void TearDown() override {
        SetConfigStoreInstance(nullptr);
        m_store.reset();
        ConfigDefaults::DestroyAll(m_defaults);
        platform::fs::SetDeviceRoot("");
    }
    testsupport::TempDir m_dir;
    ConfigDefaults::Tables m_defaults;
    std::unique_ptr<ConfigStore> m_store;
};

TEST_F(MsgIdFilterTest, BuiltInWords) {
    MsgIdFilter filter;
    struct Case {
        uint32_t id;
        uint16_t word;
    };
    const Case cases[] = {
        {0xF1000201, 0x1C}, {0xF1000F00, 0x04}, {0xF1000104, 0x7C}, {0xF1000F0E, 0x0C}, {0xF1000208, 0x10},
        {0xF1000214, 0x10}, {0xF1001003, 0x14}, {0xF1000702, 0x24}, {0xF1000319, 0x44}, {0xF100FFFF, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(filter.Word(c.id), c.word) << std::hex << c.id;
}

TEST_F(MsgIdFilterTest, SectionsSwitchTheGeneralServerBit) {
    MsgIdFilter filter;
    filter.ApplySection(false, "LiveFilter");
    EXPECT_EQ(filter.Word(0xF1000201), 0x18); // Position: SDK and kind 8 only
    EXPECT_EQ(filter.Word(0xF1000283), 0x18); // Panic
    EXPECT_EQ(filter.Word(0xF1000F00), 0x04); // not listed
    filter.ApplySection(true, "LiveFilter");
    EXPECT_EQ(filter.Word(0xF1000201), 0x1C);

    // No Msg0: nothing changes. 0xF100FFFF has no word and is skipped; later keys still apply.
    filter.ApplySection(false, "NoSuchFilter");
    EXPECT_EQ(filter.Word(0xF1000201), 0x1C);
    ASSERT_EQ(m_store->SetInt("user\\TestFilter", "Msg0", int32_t(0xF100FFFF)), 1);
    ASSERT_EQ(m_store->SetInt("user\\TestFilter", "Msg1", int32_t(0xF1000703)), 1);
    filter.ApplySection(false, "TestFilter");
    EXPECT_EQ(filter.Word(0xF1000703), 0x20);
    filter.Reset();
    EXPECT_EQ(filter.Word(0xF1000703), 0x24);
}

TEST_F(MsgIdFilterTest, AllowsByConnectionTypeAndKind) {
    MsgIdFilter filter;
    struct Case {
        int32_t type;
        uint32_t kind;
        uint32_t id;
        bool allowed;
    };
    const Case cases[] = {
        {kConnectionServer, 0, 0xF1000F00, true},
        {kConnectionSdk, 0, 0xF1000F00, false},
        {kConnectionServer, 8, 0xF1000F0E, true},
        {kConnectionServer, 32, 0xF1000F0E, false},
        {kConnectionServer, 32, 0xF1000702, true},
        {kConnectionServer, 64, 0xF1000319, true},
        {kConnectionServer, 64, 0xF1000702, false},
        {kConnectionServer, 16, 0xF1000702, true},
        {kConnectionServer, 0, 0xF1000208, false},
        {kConnectionSdk, 0, 0xF1000208, true},
        {3, 0, 0xF1000104, false},
        {0, 0, 0xF1000104, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(filter.Allows(c.type, c.kind, c.id), c.allowed)
            << c.type << " " << c.kind << " " << std::hex << c.id;
    EXPECT_TRUE(filter.Accepts(kConnectionServer, 0xF1000702));
    EXPECT_FALSE(filter.Accepts(3, 0xF1000104));
}

} // namespace
