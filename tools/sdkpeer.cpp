// One SDK messenger in its own process, on the SDK connection description (index 1) of a settings
// folder: the navigator's side with --listen, a client program's with --connect. It shows what links
// see: every status change and every message it queues.
//
// Usage: sdkpeer --settings <folder> --listen [--port <p>] [--count <n>] [--position
// <lat,lon[,speed,heading]>]
//        sdkpeer --settings <folder> --connect <host:port> [--send-position <lat,lon>] [--count <n>]
//        sdkpeer --settings <folder> --listen [--port <p>] --raise <event>:<v1>,<v2>...
//        sdkpeer --settings <folder> --listen [--port <p>] --ack-poslog [--count <n>]
// With --raise the navigator's side starts through Msg_StartUp (as the navigator does) and raises each
// bus event (40 to 46) with its two values once a client has subscribed to the event's message id with
// -1, printing "raised <event>"; it ends when all are raised (or after 30 s, status 1).
// Prints "state <s> connection 0x<id>" per status change and "message 0x<id> from 0x<source> <bytes>"
// per queued message, a "Position" as "position <lat>,<lon>", a trip of any of the three ids as
// "trip 0x<id> flags 0x<f> ref <r> stops <n>" and a line "stop <i> <name> | <address> | <city> | <zip> |
// <lat>,<lon> | grid <letters>/<northing>/<easting> | show <s>" per stop. The listener also prints
// "client <name>" for a client's name, "nmea <sentence>" per NMEA sentence and "text "<title>" "<body>"
// buttons <n>" per text, which it answers with a "Response" (the text's id, its reference and its first
// button's value) on the connection it came on; with --position it answers position requests with that
// position report (speed in the navigator's units, heading in degrees). The listener ends after --count
// messages (else on SIGINT or SIGTERM); the client sends --count positions (default 1) once logged in, each
// wanting an acknowledgement, and ends when all are acknowledged. Exit status 0, 1 when the link or the
// acknowledgements did not come within 30 s, 2 on bad usage.
// With --ack-poslog the listener plays the messenger's live server (its links are server connections):
// each "PosLog" upload prints "poslog <n> <bytes> bytes <records> records" (the file number, its length
// as unpacked, its 32-byte records; "poslog <n> unreadable" when the packed bytes do not unpack to that
// length) and is acknowledged with a "PosLogAck" of n on the link it came on.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "LiveMsg/Messenger/Messenger.h"
#include "LiveMsg/MsgBytes.h"
#include "commio/Commio.h"
#include "compress/api/CompressBuffer.h"
#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/DevicePath.h"
#include "msg/MsgApi.h"
#include "msg/MsgExportText.h"
#include "msg/MsgGenericData.h"
#include "msg/MsgIdFilter.h"
#include "msg/MsgMapRequests.h"
#include "msg/MsgOptions.h"
#include "msg/MsgRecords.h"
#include "msg/MsgResultSets.h"
#include "msg/MsgText.h"
#include "msg/MsgTracking.h"
#include "msg/ReceiveQueue.h"
#include "msg/SdkCore.h"
#include "msg/TripMsg.h"
#include "platform/fs/DeviceFiles.h"
#include "platform/kernel/Clock.h"
#include "qorsdk/MsgStartUp.h"

namespace {

constexpr int kUsage = 2;
constexpr int32_t kSdkDescription = 1;
constexpr uint32_t kLinkWaitMs = 30000;
constexpr uint32_t kPollMs = 100;
constexpr double kMicroDegrees = 1000000.0;

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) {
    g_stop = 1;
}

class Printer final : public MessengerStatusListener {
public:
    void OnStatus(int32_t state, int32_t, int32_t id) override {
        std::printf("state %d connection 0x%08X\n", int(state), unsigned(id));
        std::fflush(stdout);
        if (state == kStateLoggedIn) loggedIn = 1;
    }
    volatile std::sig_atomic_t loggedIn = 0;
};

int Usage() {
    std::fprintf(stderr,
                 "usage: sdkpeer --settings <folder> --listen [--port <p>] [--count <n>] "
                 "[--position <lat,lon[,speed,heading]>]\n"
                 "       sdkpeer --settings <folder> --connect <host:port> [--send-position <lat,lon>] "
                 "[--count <n>]\n");
    return kUsage;
}

bool ParsePort(const char* text, uint16_t* port) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || value <= 0 || value > 65535) return false;
    *port = uint16_t(value);
    return true;
}

void PrintTrip(const uint8_t* m, int32_t length) {
    OwnedPtrArray<StopRecord> stops;
    OwnedPtrArray<StopGridText> grids;
    OwnedPtrArray<StopOptionValues> options;
    TripExtractLists lists;
    lists.stops = &stops;
    lists.gridTexts = &grids;
    lists.optionValues = &options;
    int32_t flags = 0, reference = 0;
    uint32_t id = 0;
    const int32_t whole = Trip_ExtractMessage(m, uint32_t(length), nullptr, 0, nullptr, 0, &flags, nullptr,
                                              nullptr, &reference, &id, lists);
    std::printf("trip 0x%08X flags 0x%X ref %d stops %u%s\n", unsigned(id), unsigned(flags), int(reference),
                unsigned(stops.Count()), whole ? "" : " (cut)");
    for (uint32_t i = 0; i < stops.Count(); ++i) {
        const StopRecord* r = stops.GetAt(i);
        const StopGridText* g = grids.GetAt(i);
        std::printf("stop %u %s | %s | %s | %s | %.6f,%.6f | grid %s/%s/%s | show %d\n", unsigned(i),
                    WideToUtf8Text(r->Name).c_str(), WideToUtf8Text(r->Address).c_str(),
                    WideToUtf8Text(r->City).c_str(), WideToUtf8Text(r->Zip).c_str(),
                    r->Latitude / kMicroDegrees, r->Longitude / kMicroDegrees, g ? g->letters : "",
                    g ? g->northing : "", g ? g->easting : "", int(r->Show));
    }
}

constexpr uint32_t kShownTextBytes = 256;

struct Answers {
    bool position = false;
    double latitude = 0, longitude = 0, speed = 0, heading = 0;
    MessengerPort* ackPosLog = nullptr;
};

constexpr uint32_t kIdPosLog = 0xF1000286;
constexpr uint32_t kIdPosLogAck = 0xF1000287;
constexpr uint32_t kPosLogAckBytes = 20;
constexpr int32_t kPosLogRecordBytes = 32;
// Larger uploads than this are not unpacked (the navigator sends none above 1 MiB).
constexpr int32_t kMaxPosLogBytes = 1 << 20;

// The upload as the server reads it: its number, unpacked length and records; then its acknowledgement.
void AnswerPosLog(MessengerPort& messenger, int32_t connection, const uint8_t* m, int32_t length) {
    if (length < int32_t(kBlobMessagePrefixBytes)) return;
    const int32_t unpacked = msgwire::GetI32(m + 16);
    const int32_t n = msgwire::GetI32(m + 20);
    std::vector<uint8_t> data(unpacked > 0 && unpacked <= kMaxPosLogBytes ? size_t(unpacked) : 0);
    const bool readable =
        !data.empty() && Comp_DecompressBuffer(data.data(), uint32_t(data.size()), m + kBlobMessagePrefixBytes,
                                               uint32_t(length) - kBlobMessagePrefixBytes, 0) == comp::kDecompressOk;
    if (readable)
        std::printf("poslog %d %d bytes %d records\n", int(n), int(unpacked), int(unpacked / kPosLogRecordBytes));
    else
        std::printf("poslog %d unreadable\n", int(n));
    uint8_t ack[kPosLogAckBytes] = {};
    MsgHeader header(kIdPosLogAck);
    header.Write(ack);
    msgwire::PutI32(ack + 16, n);
    messenger.SendOnConnection(connection, ack, sizeof ack);
}

// The client's name, a text (answered on its connection) or a sentence, as the listener shows them.
void ShowAndAnswer(const MsgHeader& h, const uint8_t* m, int32_t length, const Answers& answers) {
    // The receive path leaves the id of the connection the message came on in its destination.
    const int32_t connection = h.destination;
    char a[kShownTextBytes], b[kShownTextBytes];
    if (h.id == MSG_ID_GenericInformation) {
        const int32_t handle = Msg_GenericInformationParse(m, uint32_t(length));
        uint32_t info = 0;
        int32_t rows = 0;
        if (Msg_GenericInformationGetHeader(handle, &info, nullptr, &rows) && info == kInfoIdClientName &&
            rows > 0 &&
            Msg_GenericInformationGetDetails(handle, 0, nullptr, nullptr, nullptr, nullptr, a, sizeof a,
                                             nullptr, 0) == 1)
            std::printf("client %s\n", a);
        Msg_ParserDelete(handle);
    } else if (h.id == MSG_ID_Text) {
        const int32_t handle = Msg_TextParse(m, uint32_t(length));
        int32_t reference = 0, buttons = 0, first = 0;
        Msg_TextGet(handle, a, sizeof a, b, sizeof b, &reference, &buttons, nullptr, nullptr);
        std::printf("text \"%s\" \"%s\" buttons %d\n", a, b, int(buttons));
        TextMsg::GetButton(handle, 0, nullptr, 0, &first, nullptr);
        Msg_ParserDelete(handle);
        SendResponse(MSG_ID_Text, reference, first, -1, connection);
    } else if (h.id == MSG_ID_Nmea) {
        NmeaMsg nmea;
        if (length > int32_t(kMsgHeaderBytes) &&
            MsgString::Read(nmea.sentence, m + kMsgHeaderBytes, m + length) != nullptr) {
            MsgCopyTextOut(nmea.sentence, a, sizeof a);
            std::printf("nmea %s\n", a);
        }
    } else if (h.id == kIdPosLog && answers.ackPosLog) {
        AnswerPosLog(*answers.ackPosLog, connection, m, length);
    } else if (h.id == MSG_ID_GpsPositionRequest && answers.position) {
        SendPositionReport(answers.latitude, answers.longitude, answers.speed, answers.heading, 0, 0, 0, 0, 0,
                           0, 0);
    }
}

void PrintMessage(const uint8_t* m, int32_t length, const Answers& answers) {
    MsgHeader h;
    if (!h.Read(m, uint32_t(length))) return;
    std::printf("message 0x%08X from 0x%08X %d\n", unsigned(h.id), unsigned(h.source), int(length));
    PositionMsg position;
    if (h.id == MSG_ID_Position && position.Read(m, uint32_t(length)))
        std::printf("position %.6f,%.6f\n", position.latitude / kMicroDegrees,
                    position.longitude / kMicroDegrees);
    if (TripMsg::IsTripId(h.id)) PrintTrip(m, length);
    ShowAndAnswer(h, m, length, answers);
    std::fflush(stdout);
}

bool AnyPending(Messenger& messenger) {
    for (uint32_t slot = 0; slot < kMaxConnections; ++slot) {
        RefPtr<MsgConnection> c = messenger.GetConnectionAt(slot);
        if (c && c->Pending() > 0) return true;
    }
    return false;
}

struct Raise {
    uint32_t event;
    int32_t value1, value2;
};

// The message id a forwarder sends for a bus event; 0 for an event without one.
uint32_t IdOfEvent(uint32_t event) {
    switch (event) {
    case 40:
        return MSG_ID_RoutingEvent;
    case 41:
        return MSG_ID_GenericEvent;
    case 42:
        return MSG_ID_OverSpeedLimitEvent;
    case 44:
        return MSG_ID_TruckWarning;
    case 45:
        return MSG_ID_TruckAlert;
    case 46:
        return MSG_ID_SpeedLimitEventAlt;
    default:
        return 0;
    }
}

void PrintState(int32_t state, int32_t id) {
    std::printf("state %d connection 0x%08X\n", int(state), unsigned(id));
    std::fflush(stdout);
}

int RaiseThroughTheLibrary(const char*, uint16_t port, const Raise* raises, uint32_t count) {
    // The folder is the device's root (set in main), its settings the library's.
    Msg_StartUp(PrintState, "/", 0, 1, 0, 0);
    Config_SetUserInt("ConnectionInfo0", "Enabled", 1);
    Config_SetUserInt("ConnectionInfo0", "ListenForSockets", 1);
    Config_SetUserInt("ConnectionInfo0", "Port", port ? port : 9878);
    Config_SetUserInt("ConnectionInfo0", "Port2", 0);
    Config_SetUserString("ConnectionInfo0", "ConnectionType", "SDK");
    Config_SetUserString("ConnectionInfo0", "ListenerIP", "127.0.0.1");
    Config_SetUserString("ClientInfo", "DeviceType", "Other");
    Msg_StartUp(PrintState, nullptr, 0, 1, 1, 0);
    int status = 0;
    uint32_t waited = 0;
    for (uint32_t i = 0; i < count && !g_stop;) {
        if (IsSubscribed(IdOfEvent(raises[i].event), -1)) {
            CodeValueEventPayload payload(uint32_t(raises[i].value1), uint32_t(raises[i].value2));
            if (CEventBus* bus = GetEventBus()) bus->Send(raises[i].event, &payload);
            std::printf("raised %u\n", unsigned(raises[i].event));
            std::fflush(stdout);
            ++i;
            continue;
        }
        platform::Sleep(kPollMs);
        waited += kPollMs;
        if (waited >= kLinkWaitMs) {
            std::fprintf(stderr, "sdkpeer: no subscriber\n");
            status = 1;
            break;
        }
    }
    Msg_ShutDown();
    return status;
}

} // namespace

int main(int argc, char** argv) {
    const char* folder = nullptr;
    bool listen = false;
    const char* connect = nullptr;
    uint16_t port = 0;
    long count = -1;
    double lat = 0, lon = 0;
    constexpr uint32_t kMaxRaises = 16;
    Raise raises[kMaxRaises];
    uint32_t raiseCount = 0;
    Answers answers;
    bool ackPosLog = false;
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (std::strcmp(argv[i], "--settings") == 0 && more) {
            folder = argv[++i];
        } else if (std::strcmp(argv[i], "--listen") == 0) {
            listen = true;
        } else if (std::strcmp(argv[i], "--port") == 0 && more) {
            if (!ParsePort(argv[++i], &port)) return Usage();
        } else if (std::strcmp(argv[i], "--connect") == 0 && more) {
            connect = argv[++i];
        } else if (std::strcmp(argv[i], "--send-position") == 0 && more) {
            if (std::sscanf(argv[++i], "%lf,%lf", &lat, &lon) != 2) return Usage();
        } else if (std::strcmp(argv[i], "--position") == 0 && more) {
            if (std::sscanf(argv[++i], "%lf,%lf,%lf,%lf", &answers.latitude, &answers.longitude,
                            &answers.speed, &answers.heading) < 2)
                return Usage();
            answers.position = true;
        } else if (std::strcmp(argv[i], "--ack-poslog") == 0) {
            ackPosLog = true;
        } else if (std::strcmp(argv[i], "--raise") == 0 && more) {
            Raise r{};
            if (raiseCount == kMaxRaises ||
                std::sscanf(argv[++i], "%u:%d,%d", &r.event, &r.value1, &r.value2) != 3 ||
                IdOfEvent(r.event) == 0)
                return Usage();
            raises[raiseCount++] = r;
        } else if (std::strcmp(argv[i], "--count") == 0 && more) {
            count = std::strtol(argv[++i], nullptr, 10);
            if (count < 0) return Usage();
        } else {
            return Usage();
        }
    }
    if (folder == nullptr || listen == (connect != nullptr) || (raiseCount && !listen) || (ackPosLog && (!listen || raiseCount)))
        return Usage();
    if (raiseCount) {
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
        platform::fs::SetDeviceRoot(folder);
        return RaiseThroughTheLibrary(folder, port, raises, raiseCount);
    }
    ConnectionInfo info;
    uint16_t connectPort = 0;
    std::string host;
    if (connect) {
        const char* colon = std::strrchr(connect, ':');
        if (colon == nullptr || !ParsePort(colon + 1, &connectPort)) return Usage();
        host.assign(connect, size_t(colon - connect));
    }

    DQorUtil::Instance().AddRef();
    platform::fs::SetDeviceRoot(folder);
    ConfigDefaults::Tables defaults;
    ConfigDefaults::RegisterAll(defaults);
    ConfigStore* store = HeapNew<ConfigStore>(&defaults, folder);
    SetConfigStoreInstance(store);
    Commio::Instance().AddRef();
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    ReceiveQueue queue;
    MsgOptions options;
    MsgIdFilter filter;
    for (uint32_t id :
         {MSG_ID_Position, MSG_ID_Nmea, MSG_ID_GpsPositionRequest, MSG_ID_Text, MSG_ID_GenericInformation})
        if (MsgOptionEntry* e = options.FindOrAdd(id)) e->queue = true;
    if (ackPosLog)
        if (MsgOptionEntry* e = options.FindOrAdd(kIdPosLog)) e->queue = true;
    MessengerEnv env;
    env.localQueue = &queue;
    env.options = &options;
    env.filter = &filter;
    Printer printer;
    int status = 0;
    {
        Messenger messenger(&env);
        messenger.AddListener(&printer);
        // The SDK senders (responses, position reports) send through it.
        MessengerPort* coreMessenger = SdkCore::SetMessenger(&messenger);
        ConnectionInfo_Read(info, kSdkDescription, false);
        info.enabled = true;
        info.connectionType = ackPosLog ? kConnectionServer : kConnectionSdk;
        if (ackPosLog) answers.ackPosLog = &messenger;
        info.listen = listen;
        if (listen && port) info.port = port;
        if (connect) {
            ConnectionInfo_SetText(info.address, host.c_str());
            info.port = connectPort;
        }
        messenger.StartWith(&info, 1);

        long seen = 0;
        uint32_t waited = 0;
        bool sent = false;
        while (!g_stop) {
            queue.Changes().Acquire(kPollMs);
            uint8_t* block = nullptr;
            int32_t n;
            while ((n = queue.CopyOut(0, &block, true)) > 0) {
                PrintMessage(block, n, answers);
                ProgramFree(block);
                ++seen;
            }
            if (listen) {
                if (count >= 0 && seen >= count) {
                    // The acknowledgements of what came are still to go out.
                    for (uint32_t drained = 0; drained < kLinkWaitMs && AnyPending(messenger);
                         drained += kPollMs)
                        platform::Sleep(kPollMs);
                    break;
                }
                continue;
            }
            if (!sent && printer.loggedIn) {
                const long positions = count < 0 ? 1 : count;
                for (long i = 0; i < positions; ++i) {
                    PositionMsg position(lon, lat, 0, 0, int32_t(i), 0);
                    uint8_t bytes[PositionMsg::kBytes];
                    position.header.ackByte = kAckWanted;
                    if (position.Write(bytes, sizeof bytes)) messenger.Send(bytes, sizeof bytes, -1);
                }
                sent = true;
                waited = 0;
            }
            // A copy of each is stored as it goes and leaves on its acknowledgement.
            RefPtr<MsgConnection> link = messenger.GetConnectionAt(0);
            if (sent && link && link->Pending() == 0 && messenger.Acks().Count() == 0) break;
            waited += kPollMs;
            if (waited >= kLinkWaitMs) {
                std::fprintf(stderr, "sdkpeer: %s\n", sent ? "no acknowledgement" : "no link");
                status = 1;
                break;
            }
        }
        messenger.RemoveListener(&printer);
        SdkCore::SetMessenger(coreMessenger);
        messenger.Shutdown();
    }
    Commio::Instance().Release();
    SetConfigStoreInstance(nullptr);
    HeapDelete(store);
    ConfigDefaults::DestroyAll(defaults);
    return status;
}
