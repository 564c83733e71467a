/*
 * Checks that one reference brings up the module and the three it depends on, that the core's
 * parser registry then works, and that releasing the reference takes the module down with no
 * dependency left.
 */
#include "qorsdk/Qorsdk.h"

#include <gtest/gtest.h>

#include "commio/Commio.h"
#include "dqorutil/DQorUtil.h"
#include "msg/ParsedMessageRegistry.h"
#include "msg/SdkCore.h"
#include "testsupport/UtilityModuleKeeper.h"

namespace {

TEST(Qorsdk, AReferenceKeepsItsThreeModulesUp) {
    testsupport::KeepUtilityModuleUp();
    Qorsdk& module = Qorsdk::Instance();
    EXPECT_STREQ(module.GetName(), "Qorsdk");
    Qorsdk::Reference();
    EXPECT_TRUE(module.IsInitialised());
    EXPECT_EQ(module.DependencyCount(), 3u);
    EXPECT_TRUE(DQorUtil::Instance().IsInitialised());
    EXPECT_TRUE(SdkCore::Instance().IsInitialised());
    EXPECT_TRUE(Commio::Instance().IsInitialised());
    // The core's registry is there for the first SDK call.
    ParsedMessageRegistry* registry = GetParsedMessageRegistry();
    ASSERT_NE(registry, nullptr);
    const int32_t h = registry->CreateParser(MSG_ID_Nmea);
    EXPECT_NE(registry->GetQueue(h), nullptr);
    // Deleted before the release below, while the core is known to be up; the same handle must
    // then find no queue.
    Msg_ParserDelete(h);
    EXPECT_EQ(registry->GetQueue(h), nullptr);
    module.Release();
    EXPECT_FALSE(module.IsInitialised());
    EXPECT_EQ(module.DependencyCount(), 0u);
}

} // namespace
