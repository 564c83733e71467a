/*
 * Runs an alert type whose on/off switch lives in the configuration section given at construction.
 * While enabled, each guidance tick refreshes the stored events for the remaining distance, then
 * refilters the shown list from them. Sorting reorders the shown entries alone, looking their
 * events up by serial under the type's lock.
 */
#include "alert/PlainAlertType.h"

#include <algorithm>
#include <string>

#include "config/ConfigStore.h"

namespace {

constexpr const char16_t* kNameKeys[AlertTypeIndex::kCount] = {u"alerts_truck", u"alerts_safetycam",
                                                               u"alerts_traffic", u"alerts_poi"};
constexpr const char* kSections[AlertTypeIndex::kCount] = {"TruckWarnings", "Safetycam", "Traffic",
                                                           "POIApproach"};
constexpr int32_t kAllStates = AlertState::kNew | AlertState::kSeen | AlertState::kAvoided;
constexpr char kEnabledKey[] = "Enabled";

} // namespace

const char16_t* AlertType_NameKey(int32_t typeIndex) {
    return typeIndex >= 0 && typeIndex < AlertTypeIndex::kCount ? kNameKeys[typeIndex] : nullptr;
}

const char* AlertType_Section(int32_t typeIndex) {
    return typeIndex >= 0 && typeIndex < AlertTypeIndex::kCount ? kSections[typeIndex] : nullptr;
}

PlainAlertType::PlainAlertType(int32_t typeIndex, const char16_t* nameKey, const char* section,
                               bool enabledWithoutSetting)
    : AlertType(typeIndex, nameKey), m_section(section), m_enabledWithoutSetting(enabledWithoutSetting) {}

void PlainAlertType::LoadSettings() {
    ConfigStore* store = GetConfigStore();
    // Without a store or a section the switch takes the default given at construction.
    if (store == nullptr || m_section == nullptr) {
        enabled.store(m_enabledWithoutSetting);
        return;
    }
    enabled.store(store->GetInt(m_section, kEnabledKey) != 0);
}

void PlainAlertType::SaveSettings() {
    if (m_section) Config_SetUserInt(m_section, kEnabledKey, enabled.load() ? 1 : 0);
}

void PlainAlertType::Update(int32_t, double remaining, int32_t, uint16_t, double, int32_t, int32_t, int32_t) {
    if (!enabled.load()) return;
    // One hold spans both steps, so no other thread holding the lock can change the events between
    // refresh and filter.
    AlertTypeLock hold(*this);
    Refresh(true, remaining, nullptr);
    FilterEvents(true, kAllStates, false);
}

void PlainAlertType::SortShown(int32_t) {
    AlertTypeLock hold(*this);
    std::stable_sort(
        m_shown.Data(), m_shown.Data() + m_shown.Count(), [this](const ShownEntry& a, const ShownEntry& b) {
            const int32_t ia = FindSerial(a.serial), ib = FindSerial(b.serial);
            const TrafficEvent* ea = ia < 0 ? nullptr : EventAt(uint32_t(ia));
            const TrafficEvent* eb = ib < 0 ? nullptr : EventAt(uint32_t(ib));
            // Entries whose event is gone go last; two such entries compare equal, which keeps the
            // ordering strict and leaves them in their present order.
            if (!ea || !eb) return ea != nullptr && eb == nullptr;
            const bool newA = ea->state == AlertState::kNew, newB = eb->state == AlertState::kNew;
            // Being new outranks route and distance: a new event off the route at 5 miles precedes
            // a seen one on it at 1 mile.
            if (newA != newB) return newA;
            if (ea->onRoute != eb->onRoute) return ea->onRoute > eb->onRoute;
            return ea->distance < eb->distance;
        });
}
