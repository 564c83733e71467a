#include "msg/MsgTurnData.h"

#include <cstdio>
#include <cstring>

#include "LiveMsg/MessengerPort.h"
#include "LiveMsg/MsgBytes.h"
#include "LiveMsg/MsgHeader.h"
#include "config/CfgTree.h"
#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/NamedSharedMemory.h"
#include "msg/MsgExportLog.h"
#include "msg/MsgExportText.h"
#include "msg/MsgRecords.h"
#include "msg/SdkCore.h"

using msgwire::GetDouble;
using msgwire::GetI16;
using msgwire::Left;
using msgwire::PutDouble;

namespace {

constexpr const char* kSource = "msg_guidance";
constexpr const char* kDefaultSharedMemName = "QorSharedMem";
constexpr uint32_t kMutexNameBytes = kSharedMemNameBytes + 8;
constexpr uint32_t kValueBytes = 2;
// A guidance map of 23 bytes or fewer carries no image, whatever its size field says.
constexpr uint32_t kGuidanceMapLeastBytes = 24;
// The record's defaults of value1 to value5.
constexpr int16_t kDefaultValues[5] = {-1, -1, 0, 0, 0};

int32_t Log(int32_t result, int32_t line, const char* name) {
    return MsgExportLogged(result, kSource, line, name);
}

uint8_t* CopyToHeap(const uint8_t* bytes, uint32_t length, const char* tag) {
    if (bytes == nullptr || length == 0) return nullptr;
    uint8_t* block = static_cast<uint8_t*>(AllocBlock(length, tag, true, false));
    if (block != nullptr) std::memcpy(block, bytes, length);
    return block;
}

// The texts and values of a Turn Instructions message, read field by field: a field that does not lie
// wholly inside the message ends the reading, and it and the fields after it keep their defaults.
struct TurnInstructionFields {
    MsgString texts[5];
    int16_t values[5] = {kDefaultValues[0], kDefaultValues[1], kDefaultValues[2], kDefaultValues[3],
                         kDefaultValues[4]};

    void Read(const uint8_t* message, uint32_t length) {
        if (message == nullptr || length < kTurnInstructionsLeastBytes ||
            MsgId(message) != MSG_ID_TurnInstructions)
            return;
        const uint8_t* end = message + length;
        const uint8_t* p = message + kMsgHeaderBytes;
        for (MsgString& text : texts) {
            p = MsgString::Read(text, p, end);
            if (p == nullptr) return;
        }
        for (int16_t& value : values) {
            if (Left(p, end) < kValueBytes) return;
            value = GetI16(p);
            p += kValueBytes;
        }
    }
};

void Put(int16_t* out, int16_t value) {
    if (out) *out = value;
}

int32_t TurnInstructions(const uint8_t* message, uint32_t length, char* const (&buffers)[5],
                         const uint32_t (&sizes)[5], int16_t* const (&values)[5]) {
    TurnInstructionFields fields;
    fields.Read(message, length);
    for (uint32_t i = 0; i < 5; ++i) {
        MsgCopyTextOut(fields.texts[i], buffers[i], sizes[i]);
        Put(values[i], fields.values[i]);
    }
    return 1;
}

// The shared region: the objects of one reader call, opened under the mutex and closed under it.
class SharedImage {
public:
    explicit SharedImage(uint32_t size) {
        char mutex[kMutexNameBytes];
        if (!SharedImageNames(m_mapping, sizeof m_mapping, mutex, sizeof mutex)) return;
        m_memory = HeapNew<NamedSharedMemory>(m_mapping, mutex, size, 0);
    }
    ~SharedImage() {
        if (m_memory) HeapDelete(m_memory);
    }
    SharedImage(const SharedImage&) = delete;
    SharedImage& operator=(const SharedImage&) = delete;

    // The view while the region is mapped and its mutex is held.
    const uint8_t* Lock() {
        if (m_memory == nullptr || m_memory->View() == nullptr || !m_memory->Lock()) return nullptr;
        return static_cast<const uint8_t*>(m_memory->View());
    }
    void Unlock() { m_memory->Unlock(); }

private:
    char m_mapping[kSharedMemNameBytes + 1] = {};
    NamedSharedMemory* m_memory = nullptr;
};

// The size field, and whether the region really holds that many image bytes (the region's own size is
// fixed by whoever made it first; a size field past it is refused).
uint32_t SharedImageSize() {
    uint32_t size = 0;
    {
        SharedImage region(kSharedImagePrefixBytes);
        const uint8_t* view = region.Lock();
        if (view == nullptr) return 0;
        size = msgwire::GetU32(view);
        region.Unlock();
    }
    if (size == 0 || size > UINT32_MAX - kSharedImagePrefixBytes) return 0;
    SharedImage whole(size + kSharedImagePrefixBytes);
    if (whole.Lock() == nullptr) return 0;
    whole.Unlock();
    return size;
}

} // namespace

bool SharedImageNames(char* mapping, uint32_t mappingBytes, char* mutex, uint32_t mutexBytes) {
    if (mapping == nullptr || mutex == nullptr || mappingBytes == 0 || mutexBytes == 0) return false;
    char name[kSharedMemNameBytes + 1] = {};
    if (!Config_GetStringBuffer("SharedMem", "Name", name, sizeof name, CfgTree::kFileCfg) || name[0] == 0)
        std::snprintf(name, sizeof name, "%s", kDefaultSharedMemName);
    const int a = std::snprintf(mapping, mappingBytes, "%s", name);
    const int b = std::snprintf(mutex, mutexBytes, "%s%s", name, kSharedMemMutexSuffix);
    return a > 0 && uint32_t(a) < mappingBytes && b > 0 && uint32_t(b) < mutexBytes;
}

TripReportMsg::TripReportMsg(const char* textValue) {
    SetTextField(text, textValue);
}

uint32_t TripReportMsg::WireSize() const {
    return kMsgHeaderBytes + text.WireSize();
}

uint8_t* TripReportMsg::Write(uint32_t* length) const {
    if (length) *length = 0;
    const uint32_t n = WireSize();
    uint8_t* block = static_cast<uint8_t*>(AllocBlock(n, "TripReportMsg", true, false));
    if (block == nullptr) return nullptr;
    MsgHeader(MSG_ID_TripReport).Write(block);
    if (MsgString::Write(text, block + kMsgHeaderBytes, block + n) == nullptr) {
        ProgramFree(block);
        return nullptr;
    }
    if (length) *length = n;
    return block;
}

uint8_t* SendTurnDistancesCopy(const uint8_t* message, uint32_t* length) {
    uint8_t* copy = CopyToHeap(message, kTurnDistancesBytes, "TurnDistances");
    if (length) *length = copy ? kTurnDistancesBytes : 0;
    return copy;
}

bool SendTurnDistances(double distance1, double distance2, double distance3, double distance4,
                       double distance5) {
    uint8_t m[kTurnDistancesBytes] = {};
    MsgHeader(MSG_ID_TurnDistances).Write(m);
    const double values[kTurnDistanceCount] = {distance1, distance2, distance3, distance4, distance5};
    for (uint32_t i = 0; i < kTurnDistanceCount; ++i)
        PutDouble(m + kMsgHeaderBytes + 8 * i, values[i]);
    uint32_t length = 0;
    uint8_t* copy = SendTurnDistancesCopy(m, &length);
    const bool result = SendToSubscribers(copy, length);
    ProgramFree(copy);
    return result;
}

bool SendTurnInstructions(const char16_t* text1, const char16_t* text2, const char16_t* text3,
                          const char16_t* text4, const char16_t* text5, int16_t value1, int16_t value2,
                          int16_t value3, int16_t value4, int16_t value5) {
    const TurnInstructionsMsg record(text1, text2, text3, text4, text5, value1, value2, value3, value4,
                                     value5);
    const uint32_t size = record.WireSize();
    uint8_t* block = static_cast<uint8_t*>(AllocBlock(size, "TurnInstructionsMsg", true, false));
    const uint32_t length = block ? record.Write(block, size) : 0;
    const bool result = SendToSubscribers(length ? block : nullptr, length);
    ProgramFree(block);
    return result;
}

int32_t SendGuidanceMap(const uint8_t* image, int32_t size) {
    const GuidanceMapMsg record(image, size);
    MessengerPort* messenger = SdkCore::GetMessenger();
    if (messenger == nullptr || record.ImageSize() == 0) return 0;
    const uint32_t length = record.WireSize();
    uint8_t* block = static_cast<uint8_t*>(AllocBlock(length, "GuidanceMapMsg", true, false));
    const int32_t result = block && record.Write(block, length) ? messenger->Send(block, length, -1) : 0;
    ProgramFree(block);
    return result;
}

int32_t SendTripReport(const char* text) {
    const TripReportMsg record(text);
    MessengerPort* messenger = SdkCore::GetMessenger();
    if (messenger == nullptr) return 0;
    uint32_t length = 0;
    uint8_t* block = record.Write(&length);
    const int32_t result = block ? messenger->Send(block, length, -1) : 0;
    ProgramFree(block);
    return result;
}

int32_t Msg_GetTurnDistances(const uint8_t* message, uint32_t length, double* distance1, double* distance2,
                             double* distance3, double* distance4, double* distance5) {
    double* const outputs[kTurnDistanceCount] = {distance1, distance2, distance3, distance4, distance5};
    const bool ok =
        message != nullptr && length >= kTurnDistancesBytes && MsgId(message) == MSG_ID_TurnDistances;
    for (uint32_t i = 0; i < kTurnDistanceCount; ++i)
        if (outputs[i])
            *outputs[i] = ok ? GetDouble(message + kMsgHeaderBytes + 8 * i) : kTurnDistanceUnknown;
    return Log(ok ? 1 : 0, __LINE__, "Msg_GetTurnDistances");
}

int32_t Msg_GetTurnInstructionsEx(const uint8_t* message, uint32_t length, char* text1, uint32_t size1,
                                  char* text2, uint32_t size2, char* text3, uint32_t size3, char* text4,
                                  uint32_t size4, char* text5, uint32_t size5, int16_t* value1,
                                  int16_t* value3, int16_t* value4, int16_t* value2, int16_t* value5) {
    return Log(TurnInstructions(message, length, {text1, text2, text3, text4, text5},
                                {size1, size2, size3, size4, size5},
                                {value1, value2, value3, value4, value5}),
               __LINE__, "Msg_GetTurnInstructionsEx");
}

int32_t Msg_GetTurnInstructions(const uint8_t* message, uint32_t length, char* text1, uint32_t size1,
                                char* text2, uint32_t size2, char* text3, uint32_t size3, char* text4,
                                uint32_t size4, char* text5, uint32_t size5, int16_t* value1) {
    return Log(TurnInstructions(message, length, {text1, text2, text3, text4, text5},
                                {size1, size2, size3, size4, size5},
                                {value1, nullptr, nullptr, nullptr, nullptr}),
               __LINE__, "Msg_GetTurnInstructions");
}

int32_t Msg_GetGuidanceMapSize(const uint8_t* message, uint32_t length) {
    GuidanceMapMsg record;
    if (length >= kGuidanceMapLeastBytes) record.Read(message, length);
    return Log(record.ImageSize(), __LINE__, "Msg_GetGuidanceMapSize");
}

int32_t Msg_GetGuidanceMap(const uint8_t* message, uint32_t length, uint8_t* buffer, uint32_t bufferSize) {
    GuidanceMapMsg record;
    int32_t result = 0;
    if (buffer != nullptr && length >= kGuidanceMapLeastBytes && record.Read(message, length) &&
        uint32_t(record.ImageSize()) <= bufferSize) {
        std::memcpy(buffer, record.Image(), size_t(record.ImageSize()));
        result = record.ImageSize();
    }
    return Log(result, __LINE__, "Msg_GetGuidanceMap");
}

int32_t Msg_GetMapImageSizeSharedMem() {
    const uint32_t size = SharedImageSize();
    // A size no 32-bit result can carry is no image a client could take.
    return Log(size > uint32_t(INT32_MAX) ? 0 : int32_t(size), __LINE__, "Msg_GetMapImageSizeSharedMem");
}

int32_t Msg_GetMapImageSharedMem(uint8_t* buffer, uint32_t count) {
    const int32_t size = Msg_GetMapImageSizeSharedMem();
    int32_t result = 0;
    if (buffer != nullptr && count > 0 && size > 0 && count <= uint32_t(size)) {
        SharedImage region(uint32_t(size) + kSharedImagePrefixBytes);
        // The image may have changed since its size was read: only a size that still covers count counts.
        if (const uint8_t* view = region.Lock()) {
            if (msgwire::GetU32(view) >= count) {
                std::memcpy(buffer, view + kSharedImagePrefixBytes, count);
                result = 1;
            }
            region.Unlock();
        }
    }
    return Log(result, __LINE__, "Msg_GetMapImageSharedMem");
}

int32_t Msg_GetGuidanceMapSizeSharedMem() {
    return Log(Msg_GetMapImageSizeSharedMem(), __LINE__, "Msg_GetGuidanceMapSizeSharedMem");
}

int32_t Msg_GetGuidanceMapSharedMem(uint8_t* buffer, uint32_t count) {
    return Log(Msg_GetMapImageSharedMem(buffer, count), __LINE__, "Msg_GetGuidanceMapSharedMem");
}
