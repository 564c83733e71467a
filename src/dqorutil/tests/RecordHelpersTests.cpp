#include <gtest/gtest.h>

#include "dqorutil/CHeap.h"
#include "dqorutil/RecordHelpers.h"

TEST(RecordHelpers, ScreenAxesSwapOnlyForRotatingKinds) {
    struct Case {
        int32_t width, height, orientation, kind, secondary;
        bool swapped;
    };
    const Case cases[] = {
        {480, 640, 1, 1, 0, false}, {480, 640, 2, 1, 0, true},  {640, 480, 1, 4, 0, true},
        {640, 480, 2, 4, 0, false}, {640, 480, 1, 0, 0, false}, {640, 480, 1, 0, 2, false},
        {640, 480, 1, 2, 1, true},  {480, 640, 2, 3, 1, false}, {640, 480, 1, 3, 0, false},
        {480, 640, 3, 1, 0, false}, {480, 640, 2, 5, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " o" << c.orientation << " k"
                                        << c.kind << " m" << c.secondary);
        ScreenGeometry screen;
        screen.width = c.width;
        screen.height = c.height;
        screen.wantedOrientation = c.orientation;
        screen.rotationKind = c.kind;
        screen.secondaryMode = c.secondary;
        EXPECT_EQ(ScreenAxesSwapped(screen), c.swapped);
    }
}

TEST(RecordHelpers, AMessageNeedsTextAndOneNonEmptyRecipient) {
    auto recipient = [](const char16_t* text) {
        CWideString* s = HeapNew<CWideString>();
        s->Assign(text);
        return s;
    };
    SendLocationMessage record;
    record.message.Assign(u"Meet me here");
    record.recipients.Append(recipient(u""));
    record.recipients.Append(recipient(u""));
    record.recipientCount = 2;
    EXPECT_FALSE(HasMessageAndRecipient(record)) << "both recipients empty";
    record.recipients.SetAt(1, recipient(u"+4917012345"));
    EXPECT_TRUE(HasMessageAndRecipient(record));
    record.recipientCount = 0;
    EXPECT_FALSE(HasMessageAndRecipient(record));
    record.recipientCount = 2;
    record.message.Assign(u"");
    EXPECT_FALSE(HasMessageAndRecipient(record));
}

TEST(RecordHelpers, RecordsBuiltInPlaceOwnTheirElements) {
    alignas(UtteranceRecord) unsigned char utteranceStorage[sizeof(UtteranceRecord)];
    UtteranceRecord* utterance = InitRecordWithArrays(utteranceStorage);
    EXPECT_EQ(utterance->fields[0], 16);
    utterance->firstItems.Append(HeapNew<UtteranceItem>());
    EXPECT_EQ(utterance->firstItems.Capacity(), UtteranceRecord::kGrowBy);
    utterance->~UtteranceRecord(); // the sanitizer's leak check sees the item go

    alignas(AsrTextCollector) unsigned char collectorStorage[sizeof(AsrTextCollector)];
    AsrTextCollector* collector = InitAsrTextCollector(collectorStorage);
    collector->texts.Append(HeapNew<AsrTextPair>());
    EXPECT_EQ(collector->texts.Capacity(), AsrTextCollector::kGrowBy);
    collector->~AsrTextCollector();
}
