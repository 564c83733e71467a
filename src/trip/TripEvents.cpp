/*
 * Wraps zero, one or two signed values in a payload and sends it on the event bus.
 */
#include "trip/TripEvents.h"

#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/DQorUtil.h"

void Trip_SendEvent(uint32_t id) {
    if (CEventBus* bus = GetEventBus()) bus->Send(id, nullptr);
}

void Trip_SendValue(uint32_t id, int32_t value) {
    CEventBus* bus = GetEventBus();
    if (bus == nullptr) return;
    // The payload lives on the stack, which suffices because the bus delivers before Send returns.
    ValueEventPayload payload(static_cast<uint32_t>(value));
    bus->Send(id, &payload);
}

void Trip_SendValues(uint32_t id, int32_t first, int32_t second) {
    CEventBus* bus = GetEventBus();
    if (bus == nullptr) return;
    CodeValueEventPayload payload(static_cast<uint32_t>(first), static_cast<uint32_t>(second));
    bus->Send(id, &payload);
}
