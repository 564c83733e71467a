#include "dqorutil/RecordHelpers.h"

#include <new>

namespace {

constexpr int32_t kOrientationOne = 1;
constexpr int32_t kOrientationTwo = 2;

bool RotationDecides(const ScreenGeometry& screen) {
    switch (screen.rotationKind) {
    case 1:
    case 4:
        return true;
    case 0:
    case 2:
        return screen.secondaryMode != 0 && screen.secondaryMode != 2;
    default:
        return false;
    }
}

} // namespace

bool ScreenAxesSwapped(const ScreenGeometry& screen) {
    if (!RotationDecides(screen)) return false;
    if (screen.wantedOrientation == kOrientationOne) return screen.width > screen.height;
    if (screen.wantedOrientation == kOrientationTwo) return screen.height > screen.width;
    return false;
}

UtteranceRecord* InitRecordWithArrays(void* storage) {
    return storage ? new (storage) UtteranceRecord() : nullptr;
}

AsrTextCollector* InitAsrTextCollector(void* storage) {
    return storage ? new (storage) AsrTextCollector() : nullptr;
}

bool HasMessageAndRecipient(const SendLocationMessage& record) {
    if (record.recipientCount == 0 || record.message.IsEmpty()) return false;
    for (uint32_t i = 0; i < record.recipients.Count(); ++i) {
        const CWideString* recipient = record.recipients.GetAt(i);
        if (recipient && !recipient->IsEmpty()) return true;
    }
    return false;
}
