// The surface manager's display description: the record, the scaling of lengths, the orientation
// switch and the scale handed to the memory budget.
#include <cstring>

#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/MemoryBudget.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "platform/display/Panel.h"

namespace {

constexpr const char* kGraphics = "Graphics";
constexpr const char* kForceKey = "ForceOrientation";
constexpr const char* kSetOrientationKey = "SetOrientation";
constexpr const char* kStretchKey = "StretchWidgets";
constexpr const char* kBaseLayoutKey = "BaseLayout";
constexpr int32_t kStretchDefault = 1;
// Longer than any code, so that a longer text is seen as such rather than cut into one.
constexpr size_t kBaseLayoutBytes = 64;
constexpr int64_t kPercent = 100;
constexpr int32_t kBytesPerPixel = 2;

// The values record points into this struct's own text buffer, so the object has to stay alive, in
// place, for as long as its values are used; a copy would still point at the first object's
// buffer. Without a settings store the other settings keep their defaults: no forced orientation,
// no request, no layout code.
struct ReadSettings {
    DisplaySettings values;
    char baseLayout[kBaseLayoutBytes] = {};

    ReadSettings() {
        ConfigStore* store = GetConfigStore();
        if (store == nullptr) {
            values.stretchWidgets = kStretchDefault;
            return;
        }
        values.forceOrientation = store->GetInt(kGraphics, kForceKey);
        values.setOrientation = store->GetInt(kGraphics, kSetOrientationKey);
        values.stretchWidgets = store->GetInt(kGraphics, kStretchKey);
        store->GetString(kGraphics, kBaseLayoutKey, baseLayout, sizeof baseLayout);
        values.baseLayout = baseLayout;
    }
};

} // namespace

DisplayInfo CQorSurfaceMgr::StoredDisplayInfo() {
    CLockGuard hold(m_infoLock);
    return m_info;
}

DisplayInfo CQorSurfaceMgr::GetDisplayInfo(bool refresh) {
    DisplayInfo info = StoredDisplayInfo();
    // Width 0 marks a record never computed, so the first call computes one even without refresh.
    if (!refresh && info.width > 0) return info;
    int32_t width = 0, height = 0;
    // Without a usable window size the stored record stays as it was and is handed back, whether
    // or not refresh was asked for.
    if (GetClientSize(&width, &height) != 0) return info;
    int32_t rotation = 0;
    const bool known = platform::display::QueryDisplayRotation(&rotation);
    const ReadSettings settings;
    int32_t axis = 0;
    // Computed on a copy and stored whole, so a reader on another thread never sees half a record.
    ComputeDisplayInfo(&info, width, height, known, rotation, settings.values, &axis);
    // Record and stretch axis change under one hold of the lock, so that both come from the same
    // computation.
    CLockGuard hold(m_infoLock);
    m_info = info;
    m_stretchAxis = axis;
    return info;
}

// Reads the stored record and never computes one: until the first GetDisplayInfo that succeeds,
// stretch is 0 and lengths come back unchanged.
int32_t CQorSurfaceMgr::ScaleX(int32_t length) {
    return ScaleLength(StoredDisplayInfo(), length, true);
}

int32_t CQorSurfaceMgr::ScaleY(int32_t length) {
    return ScaleLength(StoredDisplayInfo(), length, false);
}

int32_t CQorSurfaceMgr::StretchAxis() {
    CLockGuard hold(m_infoLock);
    return m_stretchAxis;
}

void CQorSurfaceMgr::SetForceOrientation(int32_t value) {
    SuspendDrawing();
    // Must come before the refresh, which reads the settings again.
    Config_SetUserInt(kGraphics, kForceKey, value);
    const int32_t before = StoredDisplayInfo().layoutClass;
    const DisplayInfo after = GetDisplayInfo(true);
    if (after.layoutClass != before) {
        if (CEventBus* bus = GetEventBus()) bus->Send(kDisplayLayoutChangedEvent, nullptr);
    }
    ResumeDrawing();
}

// Forces the shape the layout does not have now. A 240 x 320 window at rotation 0 becomes a 320 x
// 240 layout, and the next call turns it back. A square layout, or a record still 0 x 0, is left
// alone.
void CQorSurfaceMgr::ToggleOrientation() {
    const DisplayInfo info = GetDisplayInfo(false);
    const int32_t lw = LogicalWidth(info), lh = LogicalHeight(info);
    if (lh > lw) {
        SetForceOrientation(kForceLandscape);
    } else if (lw > lh) {
        SetForceOrientation(kForcePortrait);
    }
}

void CQorSurfaceMgr::PublishDisplayScale() {
    const DisplayInfo info = GetDisplayInfo(false);
    // The width's factor serves for both axes: a logical width of 480 on a base of 240 gives 200
    // percent.
    const int32_t percent = info.stretch ? RoundedScale(kPercent, LogicalWidth(info), info.baseWidth) : int32_t(kPercent);
    MemoryBudget* budget = DQorUtil::Instance().GetMemoryBudget();
    if (budget == nullptr) return;
    budget->SetScreen(info.width, info.height, kBytesPerPixel);
    budget->SetDisplayScale(percent, percent);
}
