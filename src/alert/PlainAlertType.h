// An alert type with nothing of its own: it keeps the events handed to it, their distances and the
// shown list, and searches for nothing. The module makes one for each index whose own type is not in
// the program yet; its settings are "<section>\Enabled" (with the type's built-in default).
#pragma once

#include "alert/AlertType.h"

class PlainAlertType : public AlertType {
public:
    PlainAlertType(int32_t typeIndex, const char16_t* nameKey, const char* section,
                   bool enabledWithoutSetting);

    void LoadSettings() override;
    void SaveSettings() override;
    // Distances kept current for the remaining route distance, passed events dropped.
    void Update(int32_t tripId, double remaining, int32_t gridId, uint16_t linkIndex, double fractionAhead,
                int32_t x, int32_t y, int32_t heading) override;
    // New first, then on the route, then nearer first.
    void SortShown(int32_t order) override;
    void SetAlertActive(bool) override {}

protected:
    const char* m_section;
    bool m_enabledWithoutSetting;
};

// "alerts_truck" and the like, and the settings section of each type index; null outside 0..3.
const char16_t* AlertType_NameKey(int32_t typeIndex);
const char* AlertType_Section(int32_t typeIndex);
