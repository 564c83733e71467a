// What the flow-traffic service's files share and no other module needs.
#pragma once

#include <cstdint>

// The event-bus event through which the application takes a notification for its user-interface
// thread (the application shell's "post application event").
constexpr uint32_t kEventPostAppEvent = 9;

// Settings of the "FlowTraffic" section (0 without a store), and of another section.
int32_t FlowSetting(const char* key);
int32_t FlowSettingIn(const char* section, const char* key);
// An application notification with its value, through kEventPostAppEvent.
void FlowPostNotice(uint32_t code, int32_t value);
void FlowSendEvent(uint32_t id);
// The map's flow layer of the map (1-based id) lets its images go, and the map is redrawn.
void FlowDropMapImages(int32_t mapId);
// The trip's segments take their second travel times from the first.
void FlowSyncRouteTimes(int32_t tripId);
