/*
 * Carries out the text-data commands that arrive from SDK clients. OnGenericTextData decodes a
 * message and branches on its data id: values go out as bus events, trips are saved or loaded,
 * tracks are played, and a guidance map is drawn into the shared image. The peer's text passes
 * ReadGuidanceMapRecord or IsBareFileName before a service gets anything from it. The controller
 * keeps the guidance map's id between commands, and RenderGuidanceMap needs it to be positive.
 */
#include "qorapp/qorlivemain/LiveTextData.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dqorutil/CEventPayload.h"
#include "map/MapErrors.h"
#include "msg/MsgGenericData.h"
#include "msg/MsgQueueExports.h"
#include "qorapp/qorlivemain/LiveMessagingController.h"

namespace {

constexpr int32_t kRecordFields = 5;
// Each pixel of the 16-bit image.
constexpr uint64_t kImageBytesPerPixel = 2;
constexpr int32_t kAllClients = -1;
constexpr const char* kTripExtension = ".trp";
constexpr const char* kTrackExtension = ".gps";

// One "%d" as the scanner reads it: blanks, a sign, digits; false when nothing or too much was there.
bool ReadInt(const char*& p, int32_t* out) {
    char* end = nullptr;
    // strtol reports overflow only through errno, so it is cleared first. Where long has 32 bits,
    // ERANGE catches a number like 3000000000; where it has 64, the range comparison does.
    errno = 0;
    const long value = std::strtol(p, &end, 10);
    if (end == p || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return false;
    *out = int32_t(value);
    p = end;
    return true;
}

bool ReadSeparator(const char*& p) {
    if (*p != ';') return false;
    ++p;
    return true;
}

// Frees the decoded text whatever the command did.
struct TextCopy {
    uint8_t* bytes = nullptr;
    ~TextCopy() {
        if (bytes) Msg_QueFree(&bytes);
    }
    const char* Text() const { return reinterpret_cast<const char*>(bytes); }
};

} // namespace

// Fields are stored as they are read, so "640;480;x" gives 2 with width and height already set.
// Callers compare the count with kRecordFields before they use the record.
int32_t ReadGuidanceMapRecord(const char* text, GuidanceMapRecord* record) {
    if (text == nullptr || record == nullptr) return 0;
    const char* p = text;
    int32_t* ints[] = {&record->width, &record->height, &record->longitude, &record->latitude};
    int32_t read = 0;
    for (int32_t* field : ints) {
        if (read > 0 && !ReadSeparator(p)) return read;
        if (!ReadInt(p, field)) return read;
        ++read;
    }
    if (!ReadSeparator(p)) return read;
    char* end = nullptr;
    const double half = std::strtod(p, &end);
    // strtod also accepts "inf" and "nan", which cannot serve as a size; the count then stays at
    // 4.
    if (end == p || !std::isfinite(half)) return read;
    record->halfSize = half;
    return kRecordFields;
}

bool IsBareFileName(const char* name) {
    if (name == nullptr) return false;
    const size_t length = std::strlen(name);
    if (length < 1 || length > kTextDataNameBytes) return false;
    // The colon rules out drive prefixes such as "c:trip". The two dots are refused anywhere in
    // the name, so "a..b" fails too.
    if (std::strpbrk(name, "/\\:") != nullptr) return false;
    return std::strstr(name, "..") == nullptr;
}

int32_t LiveMessagingController::OnGenericTextData(const uint8_t* message, uint32_t length) {
    int32_t dataId = 0, value = 0, extra = 0, textLength = 0;
    TextCopy text;
    text.bytes = Msg_GenericTextDataGet(message, length, &dataId, &value, &extra, &textLength);
    switch (dataId) {
    case kTextDataScreenValue:
    case kTextDataShowValue: {
        ValueEventPayload payload{uint32_t(value)};
        m_services->SendBusEvent(dataId == kTextDataScreenValue ? kScreenValueEvent : kShowValueEvent,
                                 &payload);
        return 0;
    }
    case kTextDataTrip: {
        // An unknown value gets no answer at all, while a refused name is answered with
        // kTripFailed.
        if (text.bytes == nullptr || (value != kTripSave && value != kTripLoad)) return 0;
        int32_t answer = kTripFailed;
        if (IsBareFileName(text.Text())) {
            const std::string file = std::string(text.Text()) + kTripExtension;
            if (value == kTripSave)
                answer = m_services->SaveTripAs(file.c_str()) != 0 ? kTripDone : kTripFailed;
            else
                answer = m_services->LoadTripFrom(file.c_str()) >= 1 ? kTripDone : kTripFailed;
        }
        m_services->SendGenericData(kTextDataTrip, answer, 0, kAllClients);
        return 0;
    }
    case kTextDataGuidanceMap:
        if (text.bytes == nullptr) return 0;
        // The id is asked for until a positive one comes, then kept for later commands.
        if (guidanceMapId <= 0) {
            const int32_t id = m_services->GuidanceMapId();
            if (id > 0) guidanceMapId = id;
        }
        return RenderGuidanceMap(text.Text());
    case kTextDataTrack:
        // A name that is not bare plays nothing, as an empty one does.
        if (text.bytes == nullptr || value != kTrackPlay || !IsBareFileName(text.Text())) return 0;
        m_services->PlayTrack((std::string(text.Text()) + kTrackExtension).c_str());
        return 0;
    default:
        return 0;
    }
}

int32_t LiveMessagingController::RenderGuidanceMap(const char* text) {
    GuidanceMapRecord record;
    if (ReadGuidanceMapRecord(text, &record) < kRecordFields) return 0;
    // The product below is taken in 64 bits: 65536 by 65536 pixels of 2 bytes would wrap to 0 in
    // 32 bits and pass the test.
    if (guidanceMapId <= 0) return kMapErrorNoSuchMap;
    // An image the region cannot hold is refused before the map is moved.
    if (record.width > 0 && record.height > 0 &&
        uint64_t(record.width) * uint64_t(record.height) * kImageBytesPerPixel >
            uint64_t(m_services->SharedImageCapacity()))
        return kMapErrorBadCount;
    // The map must be centred before it is drawn, and the signal comes last, so that it announces
    // only a finished picture.
    int32_t result =
        m_services->CenterMapNorthUp(guidanceMapId, record.longitude, record.latitude, record.halfSize);
    if (result != 0) return result;
    result = m_services->RenderMapToSharedImage(guidanceMapId, record.width, record.height);
    if (result != 0) return result;
    m_services->SignalSharedImage();
    return 0;
}
