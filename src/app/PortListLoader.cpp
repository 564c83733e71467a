/*
 * Parses port text into the shared list that GetTcpPortList gives, either on a direct call or when
 * the bus sends the fill event. Nothing here clears the list or looks for duplicates, so a second
 * load appends the same ports again.
 */
#include "app/PortListLoader.h"

#include "config/ConfigStore.h"
#include "dqorutil/CDynArray.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CUrl.h"
#include "dqorutil/DQorUtil.h"

namespace {

constexpr char kSeparator = ';';
constexpr uint32_t kLowestPort = 1;
constexpr uint32_t kHighestPort = 65535;
constexpr size_t kSettingBytes = 512;

int32_t OnFillPortList(uint32_t, CEventPayload*) {
    PortListLoader_Load();
    return 0;
}

} // namespace

uint32_t PortListLoader_Append(const char* text) {
    CDynArray<uint32_t>* ports = GetTcpPortList();
    if (ports == nullptr || text == nullptr) return 0;
    uint32_t appended = 0;
    for (const char* at = text; *at != 0;) {
        // One item: digits only, else it is skipped whole.
        uint32_t value = 0;
        bool digits = false, number = true;
        for (; *at != 0 && *at != kSeparator; ++at) {
            if (*at >= '0' && *at <= '9') {
                digits = true;
                // Stops taking digits once the value has passed 65535, so a long run cannot wrap
                // round into the range: 700001 stops at 70000 and then fails the range test below.
                if (value <= kHighestPort) value = value * 10 + uint32_t(*at - '0');
            } else if (*at != ' ') {
                // Any other character spoils the whole item, but blanks are ignored even between
                // digits: "8 0" reads as 80.
                number = false;
            }
        }
        if (*at == kSeparator) ++at;
        if (digits && number && value >= kLowestPort && value <= kHighestPort &&
            ports->Append(value) != CDynArray<uint32_t>::kFailed)
            ++appended;
    }
    return appended;
}

uint32_t PortListLoader_Load() {
    char text[kSettingBytes] = {};
    ConfigStore* store = GetConfigStore();
    if (store == nullptr) return 0;
    store->GetString(kTcpPortsSection, kTcpPortsKey, text, sizeof text);
    return PortListLoader_Append(text);
}

void PortListLoader_Subscribe() {
    CEventBus* bus = GetEventBus();
    if (bus == nullptr) return;
    bus->RemoveCallback(&OnFillPortList);
    const uint32_t id = kEventFillPortList;
    bus->AddCallback(&OnFillPortList, &id, 1);
}
