#include "qorsdk/MsgStartUp.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "LiveMsg/Messenger/Messenger.h"
#include "app/CHC/CHC.h"
#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "dqorutil/NamedEvent.h"
#include "msg/MsgExportLog.h"
#include "msg/SdkCore.h"
#include "platform/kernel/Clock.h"
#include "qorsdk/Qorsdk.h"

namespace {

constexpr const char* kSource = "msg_api";
constexpr size_t kDeviceTypeBytes = 15; // 14 characters
constexpr int32_t kOwnIdAfterShutDown = 0;

std::atomic<bool> g_initialised{false};

// The core's messenger is this module's own once the factory is registered.
Messenger* OurMessenger() {
    return dynamic_cast<Messenger*>(SdkCore::GetMessenger());
}

int32_t ConnectionCount(Messenger* m) {
    return m ? int32_t(m->LiveConnections()) : 0;
}

} // namespace

bool QorsdkInitialised() {
    return g_initialised.load();
}

void Initialize_Qorsdk() {
    if (g_initialised.exchange(true)) return;
    // The core makes its messenger with it when it starts.
    RegisterMessengerFactory();
    Qorsdk::Reference();
    MsgExportLogf(kSource, __LINE__, "Initialize_Qorsdk", 0);
}

int32_t Msg_StartUp(MsgStatusCallback callback, const char* settingsDirectory, int32_t, uint8_t allowSdk,
                    uint8_t connect, int32_t callbackKind) {
    Initialize_Qorsdk();
    Messenger* messenger = OurMessenger();
    if (messenger) messenger->SetAllowSdkConnections(allowSdk != 0);
    if (settingsDirectory != nullptr) ConfigModule::Instance().RecreateStoreIn(settingsDirectory);
    int32_t result = 0;
    if (messenger != nullptr && ConnectionCount(messenger) == 0) {
        std::srand(platform::GetTickCount());
        if (callback) messenger->SetStatusCallback(callback, callbackKind);
        result = connect ? (messenger->StartUp() > 0 ? 1 : 0) : 1;
    }
    MsgExportLogf(kSource, __LINE__, "Msg_StartUp - Returns %d", result);
    return result;
}

int32_t Msg_ShutDown() {
    Messenger* messenger = OurMessenger();
    if (messenger) {
        if (RefPtr<MsgConnection> first = messenger->GetConnectionAt(0))
            messenger->NotifyStatus(kStateShutDown, first->ConnectionType(), first->Id());
    }
    char deviceType[kDeviceTypeBytes] = {};
    if (ConfigStore* store = GetConfigStore())
        store->GetString("ClientInfo", "DeviceType", deviceType, sizeof deviceType);
    if (std::strcmp(deviceType, "Phone") == 0 || std::strcmp(deviceType, "Pocket") == 0) {
        if (CHC* chc = CHC_GetModule()) {
            CLockGuard guard(chc->Lock());
            CHC_ReleaseConnection(1);
        }
    }
    if (messenger != nullptr && ConnectionCount(messenger) > 0) {
        messenger->StopAccepting();
        if (NamedEvent* notifier = SdkCore::GetNotifierEvent()) notifier->Set();
        messenger->DisconnectAll(false);
        messenger->SetOwnId(kOwnIdAfterShutDown);
    }
    MsgExportLogf(kSource, __LINE__, "Msg_Shutdown", 0);
    if (g_initialised.exchange(false)) Qorsdk::Instance().Release();
    return 1;
}

int32_t Msg_HasStarted() {
    const int32_t result = ConnectionCount(OurMessenger()) > 0 ? 1 : 0;
    MsgExportLogf(kSource, __LINE__, "Msg_HasStarted - Return %d", result);
    return result;
}

int32_t Msg_IsConnected() {
    Messenger* messenger = OurMessenger();
    const int32_t result = messenger ? messenger->OpenConnections() : 0;
    MsgExportLogf(kSource, __LINE__, "Msg_IsConnected - Return %d", result);
    return result;
}

int32_t Msg_SharedMemNotifierWaitForEvent(uint32_t timeoutMs) {
    Initialize_Qorsdk();
    NamedEvent* notifier = SdkCore::GetNotifierEvent();
    int32_t result = -1;
    if (notifier) {
        const uint32_t r = notifier->Wait(timeoutMs);
        result = r == platform::kWaitObject0 ? 1 : r == platform::kWaitTimeout ? 0 : -1;
    }
    MsgExportLogf(kSource, __LINE__, "Msg_SharedMemNotifierWaitForEvent - Return %d", result);
    return result;
}

void Msg_SharedMemNotifierClearEvent() {
    if (NamedEvent* notifier = SdkCore::GetNotifierEvent()) notifier->Reset();
    MsgExportLogf(kSource, __LINE__, "Msg_SharedMemNotifierClearEvent", 0);
}
