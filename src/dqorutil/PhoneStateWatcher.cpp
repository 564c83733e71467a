#include "dqorutil/PhoneStateWatcher.h"

#include "dqorutil/CEventBus.h"
#include "dqorutil/DQorUtil.h"
#include "platform/kernel/Clock.h"

namespace reg = platform::registry;

void PhoneStateWatcher::SetEventSender(EventSender sender, void* context) {
    m_sender = sender;
    m_senderContext = context;
}

int PhoneStateWatcher::Start() {
    if (m_handle) return 0;
    uint32_t status = 0;
    if (!reg::GetDword(reg::kLocalMachine, kPhoneKey, kStatusValue, &status) || !(status & kWatchableBit))
        return 0;
    m_handle =
        reg::NotifyChange(reg::kLocalMachine, kPhoneKey, kStatusValue, &PhoneStateWatcher::OnChange, this);
    return m_handle ? 1 : 0;
}

void PhoneStateWatcher::Stop() {
    if (!m_handle) return;
    reg::CloseNotification(m_handle);
    m_handle = 0;
}

// Runs on the registry's notification thread; the pause is taken there, before the event is sent.
void PhoneStateWatcher::OnChange(void* context, const reg::Value* value) {
    auto* self = static_cast<PhoneStateWatcher*>(context);
    if (self == nullptr || value == nullptr) return;
    uint32_t event = kEventChanged;
    if (value->dword & kDelayedBit) {
        platform::Sleep(kDelayMs);
        event = kEventDelayed;
    }
    if (self->m_sender) {
        self->m_sender(self->m_senderContext, event);
    } else if (CEventBus* bus = GetEventBus()) {
        bus->Send(event, nullptr);
    }
}
