// The whole way of a client's request in one process: the SDK library's own messenger in the core,
// set up as the navigator's is (description 0 its live server, here a port nobody listens on;
// description 1 the SDK listener on a loopback port), and sdkclient run as a child process whose
// queued requests are handed to the dispatcher until it ends. Made after the core, destroyed before
// it: the messenger the core held comes back at the end.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LiveMsg/Messenger/Messenger.h"
#include "LiveMsg/Messenger/tests/MessengerTestSupport.h"
#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "msg/MsgQueueExports.h"
#include "msg/SdkCore.h"
#include "qorapp/qorsdkmain/QorSdkMain.h"
#include "qorsdk/MsgStartUp.h"
#include "qorsdk/Qorsdk.h"
#include "testsupport/ChildProcess.h"

namespace sdkclienttest {

class ClientListener {
public:
    ClientListener() : m_messenger(HeapNew<Messenger>()) {
        if (m_messenger == nullptr) return;
        m_kept = SdkCore::SetMessenger(m_messenger);
        Config_SetUserInt("ConnectionInfo0", "Enabled", 1);
        Config_SetUserInt("ConnectionInfo0", "ListenForSockets", 0);
        Config_SetUserInt("ConnectionInfo0", "Port", m_liveServer.Port());
        Config_SetUserInt("ConnectionInfo0", "Port2", 0);
        Config_SetUserString("ConnectionInfo0", "ConnectionType", "LIVE");
        Config_SetUserString("ConnectionInfo0", "ListenerIP", "127.0.0.1");
        Config_SetUserInt("ConnectionInfo1", "Enabled", 1);
        Config_SetUserInt("ConnectionInfo1", "ListenForSockets", 1);
        Config_SetUserInt("ConnectionInfo1", "Port", m_reserved.Port());
        Config_SetUserInt("ConnectionInfo1", "Port2", 0);
        Config_SetUserString("ConnectionInfo1", "ConnectionType", "SDK");
        Config_SetUserString("ConnectionInfo1", "ListenerIP", "127.0.0.1");
        Config_SetUserString("ClientInfo", "DeviceType", "Other");
        Msg_StartUp(&NoStatus, nullptr, 0, 1, 1, 0);
    }
    ~ClientListener() {
        if (m_messenger == nullptr) return;
        Msg_ShutDown();
        SdkCore::SetMessenger(m_kept);
        HeapDelete(m_messenger);
    }
    ClientListener(const ClientListener&) = delete;
    ClientListener& operator=(const ClientListener&) = delete;

    bool Listening() const { return m_messenger != nullptr; }
    uint16_t Port() const { return m_reserved.Port(); }

    // sdkclient with the words after its port and time-out options; every request it sends goes to the
    // navigator's dispatcher while it runs. Its exit status, and its output in *output.
    int Run(QorSdkMain& navigator, const std::vector<std::string>& words, std::string* output) {
        std::vector<std::string> args{"--port", std::to_string(m_reserved.Port()), "--timeout", "20"};
        args.insert(args.end(), words.begin(), words.end());
        testsupport::ChildProcess client;
        if (!client.Start(SDKCLIENT_PROGRAM, args)) return -1;
        int status = testsupport::ChildProcess::kNotEnded;
        for (int turn = 0; turn < kMostTurns && status == testsupport::ChildProcess::kNotEnded; ++turn) {
            while (Msg_QueCount() > 0) {
                const uint32_t id = uint32_t(Msg_QueID(0));
                uint8_t* block = nullptr;
                const int32_t n = Msg_QueAllocAndCopy(0, &block, 1);
                if (n > 0) navigator.Dispatch(id, SdkMessageView{block, uint32_t(n)});
                Msg_QueFree(&block);
            }
            status = client.WaitForExit(kTurnMs);
        }
        if (output != nullptr) *output = client.Output();
        return status;
    }
    // The same, expecting the client to succeed: its output.
    std::string Output(QorSdkMain& navigator, const std::vector<std::string>& words) {
        std::string output;
        EXPECT_EQ(Run(navigator, words, &output), 0) << output;
        return output;
    }

private:
    static constexpr int kMostTurns = 2000;
    static constexpr int kTurnMs = 20;
    static void NoStatus(int32_t, int32_t) {}

    Messenger* m_messenger;
    MessengerPort* m_kept = nullptr;
    const messengertest::RawListener m_reserved;
    const messengertest::RawListener m_liveServer; // bound, never listening
};

} // namespace sdkclienttest
