// Every view that draws attaches a graphics context, and the context looks for the program's fonts in
// the skin. The program's start-up takes the skin beside the program when the configured one is not
// there; the process's settings are made to name that skin here (the build links the fonts into it),
// as the installed map set does for its own settings, so that no test meets the missing-font message.
#include <gtest/gtest.h>

#include <string>

#include "config/ConfigStore.h"
#include "dqorutil/CWideString.h"
#include "platform/fs/DeviceFiles.h"

namespace {

class ProgramSkin : public testing::Environment {
public:
    void SetUp() override {
        ConfigStore* store = GetConfigStore();
        if (store == nullptr) return;
        CWideString skin;
        skin.AssignNarrow((platform::fs::ProgramDevicePath() + "\\skin\\").c_str());
        store->SetUserDirectory("SkinDir", skin);
    }
};

[[maybe_unused]] testing::Environment* const g_programSkin = testing::AddGlobalTestEnvironment(new ProgramSkin);

} // namespace
