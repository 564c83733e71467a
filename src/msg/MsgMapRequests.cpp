/*
 * Builds outgoing map and trip messages byte by byte, hands them to MsgSendThroughCore, and turns
 * received stop and detour messages back into fields. The senders of variable length sum the sizes
 * first, allocate one block, write the header and then the fields, send, and free the block
 * themselves. Short messages of plain numbers use a stack buffer in SendFixed instead. Writer and
 * reader must keep the same field order, because a text starts where the one before it ended.
 */
#include "msg/MsgMapRequests.h"

#include <cstring>

#include "LiveMsg/MessengerPort.h"
#include "dqorutil/CHeap.h"
#include "msg/MsgExportLog.h"
#include "msg/MsgExportText.h"
#include "msg/MsgTracking.h"
#include "msg/SdkCore.h"
#include "msg/TripMsg.h"
#include "dqorutil/StopRecord.h"

namespace {

// Keeps the length sum of the message inside 32 bits.
constexpr uint32_t kMaxBlobBytes = 0x7FFFFFFFu - kBlobMessagePrefixBytes;

} // namespace

int32_t SendBlobMessage(const BlobMessage& blob) {
    // Null data is accepted only with dataLength 0. The size limit has to be tested before the sum
    // below, which then reaches 0x7FFFFFFF at most and cannot wrap into a small allocation.
    if (SdkCore::GetMessenger() == nullptr || blob.dataLength > kMaxBlobBytes || (blob.dataLength && !blob.data))
        return 0;
    const uint32_t length = kBlobMessagePrefixBytes + blob.dataLength;
    uint8_t* m = static_cast<uint8_t*>(AllocBlock(length, "SendBlobMessage", true, false));
    if (m == nullptr) return 0;
    // Works on a copy, so the caller's header keeps its own source and destination.
    MsgHeader header = blob.header;
    header.source = -1;
    header.destination = -1;
    header.Write(m);
    // dataLength itself is not written: the data simply runs from offset 24 to the end of the
    // message, so 10 bytes of data make a message of 34.
    msgwire::PutI32(m + 16, blob.firstValue);
    msgwire::PutI32(m + 20, blob.secondValue);
    if (blob.dataLength) std::memcpy(m + kBlobMessagePrefixBytes, blob.data, blob.dataLength);
    const int32_t result = MsgSendThroughCore(m, length, -1);
    ProgramFree(m);
    return result;
}

namespace {

constexpr uint32_t kCurrentLocationNumberBytes = 28;

// line is the caller's __LINE__, so the number handed to the log shifts whenever lines are added
// above the call.
int32_t Logged(int32_t result, int32_t line, const char* name) {
    return MsgExportLogged(result, kExportSourceTracking, line, name);
}

// A message of the header {id, source, destination} and zeros to length.
int32_t SendFixed(uint32_t id, int32_t source, int32_t destination, const int32_t* values, uint32_t count) {
    // Room for three numbers after the header, so count must not exceed 3; the loop below does not
    // check it.
    uint8_t m[kMsgHeaderBytes + 12] = {};
    MsgHeader header(id, destination);
    header.source = source;
    header.Write(m);
    for (uint32_t i = 0; i < count; ++i)
        msgwire::PutI32(m + kMsgHeaderBytes + 4 * i, values[i]);
    return MsgSendThroughCore(m, kMsgHeaderBytes + 4 * count, destination);
}

// Clears the whole field first and copies at most capacity - 1 characters, so the result is always
// terminated: "ABCDEFG" into 5 bytes gives "ABCD". capacity must be at least 1.
void CopyText(char* out, uint32_t capacity, const MsgString& field) {
    std::memset(out, 0, capacity);
    const char* text = field.text.GetNarrowText();
    if (text != nullptr) std::strncpy(out, text, capacity - 1);
}

} // namespace

// Fills the outputs from a default message when the input is null, too short, of another id or cut
// off, and returns 1 in those cases too, so the result does not tell whether a stop was read.
// Either output may be null.
int32_t ZoomToStopMsg::Read(const uint8_t* message, uint32_t length, StopRecord* record, StopGridText* grid) {
    ZoomToStopMsg zoom;
    // The order matters: the id is read only once the pointer and the length are known to be good.
    if (message != nullptr && length >= kZoomToStopFixedBytes && msgwire::GetU32(message) == MSG_ID_ZoomToStop) {
        const uint8_t* end = message + length;
        ZoomToStopMsg read;
        read.source = msgwire::GetI32(message + 4);
        read.destination = msgwire::GetI32(message + 8);
        // Each read continues at the position the previous one returned, and only the last
        // position is tested, so a failure has to stay null through the rest of the chain.
        const uint8_t* pos = read.stop.Read(message + kMsgHeaderBytes, end);
        pos = MsgString::Read(read.gridLetters, pos, end);
        pos = MsgString::Read(read.gridNorthing, pos, end);
        pos = MsgString::Read(read.gridEasting, pos, end);
        // A message cut short is no stop at all: half a stop could be placed where nobody asked.
        if (pos != nullptr) zoom = read;
    }
    if (record != nullptr) {
        ResetStopRecord(record);
        TripStopToRecord(zoom.stop, record);
        record->Longitude = zoom.stop.longitude;
        record->Latitude = zoom.stop.latitude;
    }
    if (grid != nullptr) {
        CopyText(grid->letters, sizeof grid->letters, zoom.gridLetters);
        CopyText(grid->northing, sizeof grid->northing, zoom.gridNorthing);
        CopyText(grid->easting, sizeof grid->easting, zoom.gridEasting);
    }
    return 1;
}

int32_t CurrentLocationMsg::Send() const {
    uint32_t length = kMsgHeaderBytes + kCurrentLocationNumberBytes;
    // This pass must count the same texts that the second loop writes, since the block has no
    // spare room.
    for (const MsgString& t : texts)
        length += t.WireSize();
    uint8_t* m = static_cast<uint8_t*>(AllocBlock(length, "CurrentLocationMsg", true, false));
    if (m == nullptr) return 0;
    // The 28 number bytes between header and texts are not filled in later, so they go out as
    // these zeros.
    std::memset(m, 0, length);
    MsgHeader(MSG_ID_CurrentLocation, -1).Write(m);
    uint8_t* pos = m + kMsgHeaderBytes + kCurrentLocationNumberBytes;
    for (const MsgString& t : texts)
        pos = MsgString::Write(t, pos, m + length);
    const int32_t result = pos ? MsgSendThroughCore(m, length, -1) : 0;
    ProgramFree(m);
    return result;
}

extern "C" {

int32_t Msg_ZoomToStop(const char* name, const char* address, const char* city, const char* state, const char* zip,
                       const char* county, int32_t latitude, int32_t longitude, const char* gridLetters,
                       const char* gridNorthing, const char* gridEasting, int32_t destination, int32_t source) {
    // The fields are stored in a message object before anything is allocated, because the block's
    // length comes from their wire sizes.
    ZoomToStopMsg zoom;
    zoom.source = source;
    zoom.destination = destination;
    SetTextField(zoom.stop.name, name);
    SetTextField(zoom.stop.address, address);
    SetTextField(zoom.stop.city, city);
    SetTextField(zoom.stop.state, state);
    SetTextField(zoom.stop.zip, zip);
    SetTextField(zoom.stop.county, county);
    zoom.stop.longitude = longitude;
    zoom.stop.latitude = latitude;
    SetTextField(zoom.gridLetters, gridLetters);
    SetTextField(zoom.gridNorthing, gridNorthing);
    SetTextField(zoom.gridEasting, gridEasting);
    // Has to cover exactly the fields written below; a new field needs its place here, in the
    // writes and in ZoomToStopMsg::Read.
    const uint32_t length = kMsgHeaderBytes + zoom.stop.WireSize() + zoom.gridLetters.WireSize() +
                            zoom.gridNorthing.WireSize() + zoom.gridEasting.WireSize();
    uint8_t* m = static_cast<uint8_t*>(AllocBlock(length, "Msg_ZoomToStop", true, false));
    if (m == nullptr) return 0;
    MsgHeader header(MSG_ID_ZoomToStop, destination);
    header.source = source;
    header.Write(m);
    uint8_t* end = m + length;
    uint8_t* pos = zoom.stop.Write(m + kMsgHeaderBytes, end);
    pos = MsgString::Write(zoom.gridLetters, pos, end);
    pos = MsgString::Write(zoom.gridNorthing, pos, end);
    pos = MsgString::Write(zoom.gridEasting, pos, end);
    // A null position means a field did not fit: nothing is sent, the result is 0, and the block
    // is still freed.
    const int32_t result = pos ? MsgSendThroughCore(m, length, destination) : 0;
    ProgramFree(m);
    return result;
}

int32_t Msg_SetMapPan(int32_t direction, int32_t amount, int32_t destination) {
    const int32_t values[] = {direction, amount};
    return Logged(SendFixed(MSG_ID_PanStop, -1, -1, values, 2), __LINE__, "Msg_SetMapPan");
}

int32_t Msg_SendTripDetour() {
    // With a count of 0 the null values pointer is never read, and the message is the header
    // alone.
    return Logged(SendFixed(MSG_ID_TripDetourRequest, -1, -1, nullptr, 0), __LINE__, "Msg_SendTripDetour");
}

// Takes source before destination, the reverse of Msg_ZoomToStop; both are int32_t, so swapped
// arguments compile without complaint.
int32_t Msg_SendTripDetourEx(int32_t command, int32_t value1, int32_t value2, int32_t source, int32_t destination) {
    TripDetourExtra record;
    record.value1 = command;
    record.value2 = value1;
    record.value3 = value2;
    return Logged(SendTripDetourExtra(record, source, destination), __LINE__, "Msg_SendTripDetour");
}

int32_t Msg_GetTripDetourInfo(const uint8_t* message, uint32_t length, int32_t* command, int32_t* value1,
                              int32_t* value2) {
    TripDetourExtra record;
    // These defaults must be set before the read, as the record goes to the outputs without any
    // check that a detour message was found.
    record.value1 = kTripDetourNoCommand;
    record.value2 = 0;
    record.value3 = 0;
    ReadTripDetourExtra(record, message, length);
    if (command) *command = record.value1;
    if (value1) *value1 = record.value2;
    if (value2) *value2 = record.value3;
    return Logged(0, __LINE__, "Msg_GetTripDetourInfo");
}

} // extern "C"
