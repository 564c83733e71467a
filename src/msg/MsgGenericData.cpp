#include "msg/MsgGenericData.h"

#include <cstring>
#include <type_traits>

#include "LiveMsg/MessengerPort.h"
#include "LiveMsg/TransportMsgs.h"
#include "dqorutil/CHeap.h"
#include "msg/MsgExportLog.h"
#include "msg/MsgExportText.h"
#include "msg/MsgRecords.h"
#include "msg/MsgText.h"
#include "msg/SdkCore.h"

using msgwire::GetI16;
using msgwire::GetI32;
using msgwire::GetU16;
using msgwire::PutI32;

namespace {

constexpr double kTenths = 0.1;

int32_t Log(int32_t result, int32_t line, const char* name) {
    return MsgExportLogged(result, kExportSourceTracking, line, name);
}

int32_t SendEmptyRequest(uint32_t id) {
    uint8_t m[kRequestBytes];
    MsgHeader(id).Write(m);
    return MsgSendThroughCore(m, sizeof m, -1);
}

// On the reply connection while the messenger holds it (it stamps its id as source), else to the
// destination.
int32_t SendReply(const uint8_t* message, uint32_t length, int32_t destination, int32_t replyConnection) {
    MessengerPort* messenger = SdkCore::GetMessenger();
    if (messenger == nullptr) return 0;
    if (replyConnection != -1) {
        const int queued = messenger->SendOnConnection(replyConnection, message, length);
        if (queued) return queued;
    }
    return messenger->Send(message, length, destination);
}

template <class Record>
int32_t SendProfile(const Record& record, uint32_t length, int32_t destination, int32_t replyConnection) {
    uint8_t m[TruckRoutingProfileMsg::kBytes] = {};
    uint32_t n = 0;
    if constexpr (std::is_same_v<Record, TruckRoutingProfileMsg>)
        n = record.Write(m, sizeof m, length);
    else
        n = record.Write(m, sizeof m);
    return n ? SendReply(m, n, destination, replyConnection) : 0;
}

void Put(int32_t* out, const uint8_t* message, uint32_t at) {
    if (out) *out = GetI32(message + at);
}
void Put16(int16_t* out, const uint8_t* message, uint32_t at) {
    if (out) *out = GetI16(message + at);
}

// The truck profile's values 1 to 24 ([16] five i32, [36] four i16, [44] fifteen i32).
void ReadTruckValues(const uint8_t* m, int32_t* const (&wide)[20], int16_t* const (&narrow)[4]) {
    for (uint32_t i = 0; i < 5; ++i)
        Put(wide[i], m, 16 + 4 * i);
    for (uint32_t i = 0; i < 4; ++i)
        Put16(narrow[i], m, 36 + 2 * i);
    for (uint32_t i = 5; i < 20; ++i)
        Put(wide[i], m, 44 + 4 * (i - 5));
}

int32_t SendPositionReportMsg(const PositionReportMsg& report) {
    uint8_t m[PositionReportMsg::kBytes];
    return report.Write(m, sizeof m) ? MsgSendThroughCore(m, sizeof m, -1) : 0;
}

} // namespace

int32_t Msg_SendGenericData(int32_t dataId, int32_t value, int32_t extra, int32_t destination) {
    uint8_t m[kGenericDataBytes] = {};
    MsgHeader(MSG_ID_GenericData, destination).Write(m);
    PutI32(m + 16, dataId);
    PutI32(m + 20, value);
    PutI32(m + 24, extra);
    return Log(MsgSendThroughCore(m, sizeof m, destination), __LINE__, "Msg_SendGenericData2");
}

int32_t Msg_GenericDataGet(const uint8_t* message, int32_t* dataId, int32_t* value) {
    if (message != nullptr) {
        Put(dataId, message, 16);
        Put(value, message, 20);
    }
    return Log(message ? 1 : 0, __LINE__, "Msg_GenericDataGet");
}

int32_t Msg_SendGenericTextData(int32_t dataId, int32_t value, const uint8_t* data, int32_t length,
                                int32_t extra, int32_t destination, int32_t, int32_t ackWanted) {
    GenericTextDataMsg record(dataId, value, data, length, extra, ackWanted != 0);
    return Log(record.Send(destination), __LINE__, "Msg_SendGenericTextData");
}

int32_t Msg_ShowGUI(int32_t guiValue, const uint8_t* data, int32_t length, int32_t destination,
                    int32_t unused) {
    return Log(
        Msg_SendGenericTextData(kGenericDataShowGui, guiValue, data, length, 0, destination, unused, 0),
        __LINE__, "Msg_ShowGUI");
}

uint8_t* Msg_GenericTextDataGet(const uint8_t* message, uint32_t length, int32_t* dataId, int32_t* value,
                                int32_t* extra, int32_t* dataLength) {
    if (message == nullptr || length < kGenericTextDataPrefixBytes ||
        MsgId(message) != MSG_ID_GenericTextData)
        return nullptr;
    Put(dataId, message, 20);
    Put(value, message, 24);
    Put(extra, message, 28);
    const int32_t n = GetI32(message + 32);
    if (dataLength) *dataLength = n;
    uint8_t* copy = nullptr;
    // n is the peer's: the sum is taken wide, so no n makes it wrap.
    if (n >= 1 && uint64_t(kGenericTextDataPrefixBytes) + uint64_t(n) <= length) {
        copy = static_cast<uint8_t*>(AllocBlock(size_t(n) + 1, "Msg_GenericTextDataGet", true, false));
        if (copy != nullptr) {
            std::memcpy(copy, message + kGenericTextDataPrefixBytes, size_t(n));
            copy[n] = 0;
        }
    }
    MsgExportLogf(kExportSourceTracking, __LINE__, "Msg_GenericTextDataGet", 0);
    return copy;
}

int32_t Msg_SendRoutingProfile(int32_t v1, int32_t v2, int32_t v3, int32_t v4, int32_t v5, int32_t v6,
                               int32_t v7, int32_t v8, int32_t v9, int32_t v10, int32_t v11, int32_t v12,
                               int32_t v13, int32_t v14, int32_t v15, int32_t v16, int32_t v17, int32_t v18,
                               int32_t destination, int32_t replyConnection) {
    RoutingProfileMsg p;
    const int32_t values[RoutingProfileMsg::kValues] = {v1,  v2,  v3,  v4,  v5,  v6,  v7,  v8,  v9,
                                                        v10, v11, v12, v13, v14, v15, v16, v17, v18};
    std::memcpy(p.values, values, sizeof values);
    return Log(SendProfile(p, RoutingProfileMsg::kBytes, destination, replyConnection), __LINE__,
               "Msg_SendRoutingProfile");
}

int32_t Msg_RoutingProfileGet(const uint8_t* message, int32_t* v1, int32_t* v2, int32_t* v3, int32_t* v4,
                              int16_t* v5, int16_t* v6, int32_t* v7, int32_t* v8, int32_t* v9, int32_t* v10,
                              int32_t* v11, int32_t* v12, int32_t* v13, int32_t* v14, int32_t* v15,
                              int32_t* v16, int32_t* v17, int32_t* v18) {
    if (message != nullptr) {
        int32_t* const first[4] = {v1, v2, v3, v4};
        for (uint32_t i = 0; i < 4; ++i)
            Put(first[i], message, 16 + 4 * i);
        Put16(v5, message, 32);
        Put16(v6, message, 34);
        int32_t* const rest[12] = {v7, v8, v9, v10, v11, v12, v13, v14, v15, v16, v17, v18};
        for (uint32_t i = 0; i < 12; ++i)
            Put(rest[i], message, 36 + 4 * i);
    }
    return Log(message ? 1 : 0, __LINE__, "Msg_RoutingProfileGet");
}

int32_t Msg_SendTruckRoutingProfile(int32_t v1, int32_t v2, int32_t v3, int32_t v4, int32_t v5, int32_t v6,
                                    int32_t v7, int32_t v8, int32_t v9, int32_t v10, int32_t v11, int32_t v12,
                                    int32_t v13, int32_t v14, int32_t v15, int32_t v16, int32_t v17,
                                    int32_t v18, int32_t v19, int32_t v20, int32_t v21, int32_t v22,
                                    int32_t v23, int32_t v24, int32_t destination, int32_t replyConnection) {
    const int32_t values[TruckRoutingProfileMsg::kValues] = {v1,  v2,  v3,  v4,  v5,  v6,  v7,  v8,  v9,
                                                             v10, v11, v12, v13, v14, v15, v16, v17, v18,
                                                             v19, v20, v21, v22, v23, v24, 0,   0,   0};
    TruckRoutingProfileMsg p(values);
    p.header.id = MSG_ID_TruckRoutingProfile;
    return Log(SendProfile(p, TruckRoutingProfileMsg::kBytes, destination, replyConnection), __LINE__,
               "Msg_SendTruckRoutingProfile");
}

int32_t Msg_TruckRoutingProfileGet(const uint8_t* message, int32_t* v1, int32_t* v2, int32_t* v3, int32_t* v4,
                                   int32_t* v5, int16_t* v6, int16_t* v7, int16_t* v8, int16_t* v9,
                                   int32_t* v10, int32_t* v11, int32_t* v12, int32_t* v13, int32_t* v14,
                                   int32_t* v15, int32_t* v16, int32_t* v17, int32_t* v18, int32_t* v19,
                                   int32_t* v20, int32_t* v21, int32_t* v22, int32_t* v23, int32_t* v24) {
    if (message != nullptr)
        ReadTruckValues(message, {v1,  v2,  v3,  v4,  v5,  v10, v11, v12, v13, v14,
                                  v15, v16, v17, v18, v19, v20, v21, v22, v23, v24},
                        {v6, v7, v8, v9});
    return Log(message ? 1 : 0, __LINE__, "Msg_TruckRoutingProfileGet");
}

int32_t Msg_SendTruckRoutingProfileEx(int32_t v1, int32_t v2, int32_t v3, int32_t v4, int32_t v5, int32_t v6,
                                      int32_t v7, int32_t v8, int32_t v9, int32_t v10, int32_t v11,
                                      int32_t v12, int32_t v13, int32_t v14, int32_t v15, int32_t v16,
                                      int32_t v17, int32_t v18, int32_t v19, int32_t v20, int32_t v21,
                                      int32_t v22, int32_t v23, int32_t v24, int32_t v25, int32_t v26,
                                      int32_t v27, int32_t destination, int32_t replyConnection) {
    const int32_t values[TruckRoutingProfileMsg::kValues] = {v1,  v2,  v3,  v4,  v5,  v6,  v7,  v8,  v9,
                                                             v10, v11, v12, v13, v14, v15, v16, v17, v18,
                                                             v19, v20, v21, v22, v23, v24, v25, v26, v27};
    TruckRoutingProfileMsg p(values);
    p.header.id = MSG_ID_TruckRoutingProfileEx;
    return Log(SendProfile(p, TruckRoutingProfileMsg::kBytes, destination, replyConnection), __LINE__,
               "Msg_SendTruckRoutingProfileEx");
}

int32_t Msg_TruckRoutingProfileGetEx(const uint8_t* message, int32_t* v1, int32_t* v2, int32_t* v3,
                                     int32_t* v4, int32_t* v5, int16_t* v6, int16_t* v7, int16_t* v8,
                                     int16_t* v9, int32_t* v10, int32_t* v11, int32_t* v12, int32_t* v13,
                                     int32_t* v14, int32_t* v15, int32_t* v16, int32_t* v17, int32_t* v18,
                                     int32_t* v19, int32_t* v20, int32_t* v21, int32_t* v22, int32_t* v23,
                                     int32_t* v24, int32_t* v25, int32_t* v26, int32_t* v27) {
    if (message != nullptr) {
        ReadTruckValues(message, {v1,  v2,  v3,  v4,  v5,  v10, v11, v12, v13, v14,
                                  v15, v16, v17, v18, v19, v20, v21, v22, v23, v24},
                        {v6, v7, v8, v9});
        // The navigator's "Truck Routing Profile" ends after value 24 (104 bytes).
        const bool ex = MsgId(message) == MSG_ID_TruckRoutingProfileEx;
        int32_t* const last[3] = {v25, v26, v27};
        for (uint32_t i = 0; i < 3; ++i)
            if (last[i]) *last[i] = ex ? GetI32(message + TruckRoutingProfileMsg::kShortBytes + 4 * i) : 0;
    }
    return Log(message ? 1 : 0, __LINE__, "Msg_TruckRoutingProfileGetEx");
}

int32_t Msg_SendGPSPositionRequest() {
    return Log(SendEmptyRequest(MSG_ID_GpsPositionRequest), __LINE__, "Msg_SendGPSPositionRequest");
}

int32_t Msg_GPSPositionGet(const uint8_t* message, double* latitude, double* longitude, double* speed,
                           double* heading, int32_t* value1, int32_t* value2, int32_t* value3,
                           int32_t* value4, int32_t* value5, int16_t* value6, int16_t* value7) {
    if (message != nullptr) {
        if (latitude) *latitude = double(GetI32(message + 20));
        if (longitude) *longitude = double(GetI32(message + 16));
        if (speed) *speed = GetU16(message + 24) * kTenths;
        if (heading) *heading = GetU16(message + 26) * kTenths;
        int32_t* const values[5] = {value1, value2, value3, value4, value5};
        for (uint32_t i = 0; i < 5; ++i)
            Put(values[i], message, 28 + 4 * i);
        Put16(value6, message, 48);
        Put16(value7, message, 50);
    }
    return Log(message ? 1 : 0, __LINE__, "Msg_GPSPositionGet");
}

int32_t Msg_SendTripStopInfoRequest() {
    return Log(SendEmptyRequest(MSG_ID_RequestStopInformation), __LINE__, "Msg_SendTripStopInfoRequest");
}

int32_t Msg_SendStopInfoRequest() {
    return Log(SendEmptyRequest(MSG_ID_StopInfoRequest), __LINE__, "Msg_SendStopInfoRequest");
}

int32_t Msg_RequestCustomInfobar(const char* text1, const char* text2, const char* text3, const char* text4,
                                 int32_t destination, int32_t source) {
    CustomInfobarRecord record;
    SetTextField(record.text1, text1);
    SetTextField(record.text2, text2);
    SetTextField(record.text3, text3);
    SetTextField(record.text4, text4);
    const uint32_t size = kMsgHeaderBytes + record.WireSize();
    int32_t result = 0;
    if (size <= kMsgMaxMessageBytes) {
        uint8_t* m = static_cast<uint8_t*>(AllocBlock(size, "Msg_RequestCustomInfobar", true, false));
        if (m != nullptr) {
            MsgHeader h(MSG_ID_CustomInfobar, destination);
            h.source = source;
            h.Write(m);
            if (record.Write(m + kMsgHeaderBytes, m + size) == m + size)
                result = MsgSendThroughCore(m, size, destination);
            ProgramFree(m);
        }
    }
    return Log(result, __LINE__, "Msg_RequestCustomInfobar");
}

int32_t Msg_SendResizeMap(int32_t value1, int32_t value2, int32_t destination) {
    uint8_t m[kResizeGuidanceMapBytes] = {};
    MsgHeader(MSG_ID_ResizeGuidanceMap).Write(m);
    PutI32(m + 16, value1);
    PutI32(m + 20, value2);
    return Log(MsgSendThroughCore(m, sizeof m, destination), __LINE__, "Msg_SendResizeMap");
}

int32_t Msg_SendNMEA(const char* sentence, int32_t source, int32_t destination) {
    NmeaMsg nmea;
    SetTextField(nmea.sentence, sentence);
    return Log(nmea.Send(destination, source), __LINE__, "Msg_SendNMEA");
}

int32_t SendPositionMsg(double latitude, double longitude, double speed, double heading, int32_t word1,
                        int32_t word2) {
    const PositionMsg position(longitude, latitude, speed, heading, word1, word2);
    uint8_t m[PositionMsg::kBytes];
    return position.Write(m, sizeof m) ? MsgSendThroughCore(m, sizeof m, -1) : 0;
}

int32_t SendPositionReport(double latitude, double longitude, double speed, double heading, int32_t value1,
                           int32_t value2, int32_t value3, int32_t value4, int32_t value5, int16_t value6,
                           int16_t value7) {
    return SendPositionReportMsg(PositionReportMsg(MSG_ID_PositionReport, latitude, longitude, speed, heading,
                                                   value1, value2, value3, value4, value5, value6, value7));
}

int32_t SendPanic(double latitude, double longitude, double speed, double heading, int32_t value1,
                  int32_t value2, int32_t value3, int32_t value4, int32_t value5, int16_t value6,
                  int16_t value7) {
    PanicMsg panic(latitude, longitude, speed, heading, value1, value2, value3, value4, value5, value6,
                   value7);
    panic.header.ackByte = kAckWanted;
    return SendPositionReportMsg(panic);
}
