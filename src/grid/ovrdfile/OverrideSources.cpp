/*
 * Gives override sets the installed map data's strings and today's date, read from the Config
 * module and the local clock through one shared object without state of its own.
 */
#include "grid/ovrdfile/OverrideSources.h"

#include "config/ConfigModule.h"
#include "config/DataSetInfo.h"
#include "dqorutil/TimeHelpers.h"

namespace {

class ProgramDataSource final : public OverrideDataSource {
public:
    bool GetMapStrings(MapStrings& out) override {
        DataSetInfo* info = ConfigModule::Instance().GetDataSetInfo();
        // Checked before the loop, so on failure the caller's strings stay untouched.
        if (info == nullptr || info->Setup(false, false) != DataSetInfo::kDataMatches) return false;
        for (uint32_t i = 0; i < OverrideFormat::kMapStringCount; ++i)
            OverrideHeader::SetText(out[i], info->ActiveVersionField(int(i)).GetBuffer());
        return true;
    }

    uint32_t Today() override {
        CalendarTime now{};
        GetLocalTimeFields(&now);
        return OverrideDay(now.year, now.month, now.day);
    }
};

} // namespace

OverrideDataSource& ProgramOverrideDataSource() {
    // Built on the first call; C++ makes that initialization thread-safe.
    static ProgramDataSource source;
    return source;
}
