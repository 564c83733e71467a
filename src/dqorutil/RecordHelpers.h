// Small helpers the utility library holds for records whose layout belongs to other subsystems: the
// screen-geometry test of the graphics code, the constructors of the utterance record carried in
// speech messages and of the collector of a screen's speech-recognition texts, and the completeness
// test of a send-location message. Each record here holds only the fields these helpers touch.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/OwnedPtrArray.h"

// The screen's size, the orientation the screen wants (1 or 2), how the display is rotated and the
// display's secondary mode.
struct ScreenGeometry {
    int32_t width = 0;
    int32_t height = 0;
    int32_t wantedOrientation = 0;
    int32_t rotationKind = 0;
    int32_t secondaryMode = 0;
};

// True when width and height must be exchanged to give the wanted orientation.
bool ScreenAxesSwapped(const ScreenGeometry& screen);

// Base of the elements the speech code keeps in an utterance record; they are deleted with it.
class UtteranceItem {
public:
    virtual ~UtteranceItem() = default;
};

// The record inside a speech message. The speech code gives the fields their meaning.
struct UtteranceRecord {
    static constexpr uint32_t kGrowBy = 1;

    int32_t fields[4] = {16, -1, 0, -1};
    void* pointers[2] = {nullptr, nullptr};
    int32_t flags = 0;
    OwnedPtrArray<UtteranceItem> firstItems{kGrowBy};
    OwnedPtrArray<UtteranceItem> secondItems{kGrowBy};
    int32_t last = 0;
};

// Constructs the record in the message's storage.
UtteranceRecord* InitRecordWithArrays(void* storage);

struct AsrTextPair {
    CWideString first;
    CWideString second;
};

// Gathers a screen's texts for its speech-recognition vocabulary; the export writes them to the file
// kAsrOutputPrefix + screen name + ".txt".
struct AsrTextCollector {
    static constexpr uint32_t kGrowBy = 8;
    static constexpr const char16_t* kAsrOutputPrefix = u"svox_asr_output\\";

    OwnedPtrArray<AsrTextPair> texts{kGrowBy};
    int32_t counters[2] = {0, 0};
    uint8_t flags[2] = {0, 0};
};

AsrTextCollector* InitAsrTextCollector(void* storage);

// The fields of a send-location message that decide whether it can be sent.
struct SendLocationMessage {
    uint32_t recipientCount = 0;
    CWideString message;
    OwnedPtrArray<CWideString> recipients;
};

// True when there is a message text and at least one recipient that is not empty.
bool HasMessageAndRecipient(const SendLocationMessage& record);
