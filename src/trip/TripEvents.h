// The event-bus events the trip subsystem sends, and the two ways it sends them. Events go out
// synchronously on the sender's thread (the UI thread for every trip operation); without an event bus
// (before the utility module is up, or after it has gone) nothing is sent.
#pragma once

#include <cstdint>

// A route calculation failed.
constexpr uint32_t kEventRouteFailed = 16;
// Phase of a route calculation, two values: (1, 0) start, (2, 0) a level prepared or searched, (3, 0) end.
constexpr uint32_t kEventRoutePhase = 40;
// The named profiles (sets of user trips) changed.
constexpr uint32_t kEventProfilesChanged = 89;
// A trip's stops, legs or routed state changed; no payload.
constexpr uint32_t kEventTripChanged = 138;
// A trip option or road speed changed; one value: the option id, or the road-speed kind.
constexpr uint32_t kEventTripOptionChanged = 143;
// A trip's calculation, two values: (0, trip id) at its start, (1, trip id) at its end.
constexpr uint32_t kEventTripCalculation = 164;

// Sends the event without a payload.
void Trip_SendEvent(uint32_t id);
// Sends the event with the plain value payload of one value.
void Trip_SendValue(uint32_t id, int32_t value);
// Sends the event with the plain value payload of two values.
void Trip_SendValues(uint32_t id, int32_t first, int32_t second);
