#include "msg/SdkCore.h"

#include <atomic>

namespace {

std::atomic<MessengerPort*> g_messenger{nullptr};
std::atomic<MsgOptions*> g_options{nullptr};
std::atomic<MsgIdFilter*> g_filter{nullptr};
std::atomic<PositionTable*> g_positions{nullptr};

} // namespace

MessengerPort* SdkCore::GetMessenger() {
    return g_messenger.load(std::memory_order_acquire);
}
MsgOptions* SdkCore::GetOptions() {
    return g_options.load(std::memory_order_acquire);
}
PositionTable* SdkCore::GetPositionTable() {
    return g_positions.load(std::memory_order_acquire);
}
MsgIdFilter* GetMsgIdFilter() {
    return g_filter.load(std::memory_order_acquire);
}

void SdkCore::SetMessenger(MessengerPort* messenger) {
    g_messenger.store(messenger, std::memory_order_release);
}
void SdkCore::SetOptions(MsgOptions* options) {
    g_options.store(options, std::memory_order_release);
}
void SdkCore::SetMsgIdFilter(MsgIdFilter* filter) {
    g_filter.store(filter, std::memory_order_release);
}
void SdkCore::SetPositionTable(PositionTable* table) {
    g_positions.store(table, std::memory_order_release);
}
