/*
 * Checks the traffic requests byte by byte as a recording messenger receives them, and the
 * decoding of "Traffic" messages into result objects. Most of the decoder's input is put together
 * by TrafficWire, which can state counts that its bytes do not back up; the rest comes from the
 * item's own Write. Handles are taken from one registry shared by the whole process, so a test
 * that creates one deletes it when it is done.
 */
#include "msg/TrafficMessages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LiveMsg/MsgBytes.h"
#include "msg/tests/RecordingMessenger.h"

namespace {

// A "Traffic" message built field by field, so that a test can state counts the bytes do not hold.
struct TrafficWire {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kMsgHeaderBytes, 0);
    TrafficWire() {
        MsgHeader header(MSG_ID_Traffic);
        header.source = 77;
        header.Write(bytes.data());
    }
    // Writes a 16-bit count that includes the closing zero, then the characters and that zero:
    // "B*" becomes 3, 'B', '*', 0. An empty text is a count of 0 with nothing behind it. An item
    // is a Text followed by its Fields, and both return the object so that calls can be chained.
    TrafficWire& Text(const std::string& text) {
        const uint16_t count = text.empty() ? 0 : uint16_t(text.size() + 1);
        U16(count);
        if (count) {
            bytes.insert(bytes.end(), text.begin(), text.end());
            bytes.push_back(0);
        }
        return *this;
    }
    // The fields after the text, announcing m links, and the links actually present.
    TrafficWire& Fields(int32_t code, uint8_t kind, uint32_t m, uint32_t present) {
        // The fixed fields take 25 bytes, six 32-bit numbers and the one-byte kind, and each link
        // adds 8. Keeping m and present apart is what makes a message with a false link count
        // possible.
        I32(1);
        I32(code);
        I32(3);
        bytes.push_back(kind);
        I32(int32_t(m));
        I32(4);
        I32(5);
        for (uint32_t i = 0; i < present; ++i) {
            // Link i carries 100 + i as its first number and 200 + i as its second, so a getter
            // that swaps them or picks the wrong link is noticed.
            I32(int32_t(100 + i));
            I32(int32_t(200 + i));
        }
        return *this;
    }
    void U16(uint16_t v) {
        // Low byte first: 400 is 0x0190 and goes out as 0x90, 0x01.
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    }
    void I32(int32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    }
};

// Parses into an object that the registry owns and returns its handle, for the getters that take
// one. The caller has to delete the handle. The null check is an EXPECT because an ASSERT cannot
// be used in a function that returns a value.
int32_t ParsedInRegistry(const std::vector<uint8_t>& bytes) {
    ParsedMessageRegistry* registry = GetParsedMessageRegistry();
    const int32_t handle = registry->CreateParser(MSG_ID_Traffic);
    auto* result = dynamic_cast<TrafficResult*>(registry->GetQueue(handle));
    EXPECT_NE(result, nullptr);
    ParseTrafficMessage(result, bytes.data(), uint32_t(bytes.size()));
    return handle;
}

TrafficResult* ResultOf(int32_t handle) {
    return dynamic_cast<TrafficResult*>(GetParsedMessageRegistry()->GetQueue(handle));
}

} // namespace

TEST(TrafficRequests, TheRequestsHaveTheirSizesFlagAndLinksInOrder) {
    InstalledCore core;
    const int32_t handle = CreateTrafficRequest();
    ASSERT_GE(handle, 0);
    auto* request = dynamic_cast<TrafficRequest*>(GetParsedMessageRegistry()->GetQueue(handle));
    ASSERT_NE(request, nullptr);
    ASSERT_EQ(SendTrafficRequest(request, 0, false), 1);
    // AddLink takes the second number of the pair before the first: the call with 20 and 10 puts
    // 10 at offset 20 of the message and 20 at offset 24.
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(TrafficRequest_AddLink(handle, 20 + i, 10 + i), 1);
    EXPECT_EQ(request->linkCount, 3);
    ASSERT_EQ(SendTrafficRequest(request, 0, true), 1);
    EXPECT_EQ(TrafficRequest_AddLink(handle + 1000, 1, 2), 0);
    Msg_ParserDelete(handle);
    ASSERT_EQ(SendTrafficRadius(7000000, 43000000, 30, 0), 1);

    ASSERT_EQ(core.messenger.sent.size(), 3u);
    const std::vector<uint8_t>& none = core.messenger.sent[0].bytes;
    const std::vector<uint8_t>& three = core.messenger.sent[1].bytes;
    const std::vector<uint8_t>& radius = core.messenger.sent[2].bytes;
    // 16 bytes of header, a 32-bit link count and a closing 16-bit field make 22; three links of 8
    // bytes bring it to 46. The links lie between the two, so the closing field is at offset 20
    // only when there are none.
    ASSERT_EQ(none.size(), 22u);
    EXPECT_EQ(msgwire::GetU32(none.data()), MSG_ID_TrafficReq);
    EXPECT_EQ(msgwire::GetI32(none.data() + 4), -1);
    EXPECT_EQ(msgwire::GetI32(none.data() + 8), -1);
    EXPECT_EQ(none[12], 0);
    EXPECT_EQ(none[13], 0);
    EXPECT_EQ(msgwire::GetU32(none.data() + 16), 0u);
    EXPECT_EQ(msgwire::GetU16(none.data() + 20), 0u);
    ASSERT_EQ(three.size(), 46u);
    // The last argument of SendTrafficRequest shows up here: byte 13 is 4 for true and was 0 for
    // false in the first message.
    EXPECT_EQ(three[13], 4);
    EXPECT_EQ(msgwire::GetU32(three.data() + 16), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(msgwire::GetI32(three.data() + 20 + 8 * i), int32_t(10 + i));
        EXPECT_EQ(msgwire::GetI32(three.data() + 24 + 8 * i), int32_t(20 + i));
    }
    TrafficRequest back;
    ASSERT_TRUE(back.Read(three.data(), uint32_t(three.size())));
    EXPECT_EQ(back.linkCount, 3);
    // One byte short of the full 46 is refused.
    EXPECT_FALSE(back.Read(three.data(), 45));
    ASSERT_EQ(radius.size(), 30u);
    EXPECT_EQ(msgwire::GetU32(radius.data()), MSG_ID_TrafficRadius);
    EXPECT_EQ(radius[13], 4);
    EXPECT_EQ(msgwire::GetI32(radius.data() + 16), 7000000);
    EXPECT_EQ(msgwire::GetI32(radius.data() + 20), 43000000);
    EXPECT_EQ(msgwire::GetI32(radius.data() + 24), 30);
}

TEST(TrafficRequests, NothingIsSentWithoutAMessengerOrARequest) {
    InstalledCore core;
    // Declared after core and therefore destroyed before it: the recording messenger goes back in
    // first, and then InstalledCore restores the core's own.
    AbsentMember<MessengerPort> none(&SdkCore::SetMessenger);
    TrafficRequest request;
    EXPECT_EQ(SendTrafficRequest(&request, 0, true), 0);
    EXPECT_EQ(SendTrafficRequest(nullptr, 0, true), 0);
    EXPECT_EQ(SendTrafficRadius(1, 2, 3, 0), 0);
    EXPECT_TRUE(core.messenger.sent.empty());
}

TEST(TrafficDecoding, ItemsAreTakenUntilOneFailsAndTheEarlierOnesStay) {
    struct Case {
        const char* name;
        TrafficWire wire;
        uint32_t items;
    };
    std::vector<Case> cases;
    cases.push_back({"two whole items", TrafficWire().Text("A1*jam*Exit 3*").Fields(101, 'N', 2, 2).Text("B*").Fields(102, 'A', 0, 0), 2});
    // The second item's fields are whole, but a text count of 0 ends the decoding before them.
    cases.push_back({"a second item with an empty text", TrafficWire().Text("A1*jam*x*").Fields(101, 'N', 1, 1).Text("").Fields(1, 'N', 0, 0), 1});
    // The second item announces 3 links, 24 bytes, and only 16 are there, so the whole item is
    // dropped rather than kept with two links.
    cases.push_back({"more links than the message holds", TrafficWire().Text("A*").Fields(1, 'N', 1, 1).Text("B*").Fields(2, 'S', 3, 2), 1});
    // At 8 bytes a link the size no longer fits in 32 bits; its low half, 0xFFFFFFF8, is -8 as a
    // signed number and would slip past a careless length check.
    cases.push_back({"a link count of 2^31 - 1", TrafficWire().Text("A*").Fields(1, 'N', 0x7FFFFFFF, 1), 0});
    cases.push_back({"an item cut in its fields", TrafficWire().Text("A*").Fields(1, 'N', 0, 0).Text("B"), 1});
    // This entry has index 5, and a statement below appends its false text count by that index, so
    // the cases before it must keep their number.
    cases.push_back({"a text whose count runs past the end", TrafficWire().Text("A*").Fields(1, 'N', 0, 0), 1});
    // Only a last item without links differs from asking 28 bytes after the text: it is taken.
    cases.push_back({"a last item of exactly 25 bytes of fields", TrafficWire().Text("*").Fields(9, 'E', 0, 0), 1});
    // A count that claims more bytes than are left.
    cases[5].wire.U16(400);
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrafficResult result;
        EXPECT_EQ(ParseTrafficMessage(&result, c.wire.bytes.data(), uint32_t(c.wire.bytes.size())), c.items);
        EXPECT_EQ(result.items.Count(), c.items);
        // The source comes from the header, so it is set even in the case where no item is taken.
        EXPECT_EQ(result.source, 77);
    }
}

TEST(TrafficDecoding, ManyItemsAreAllTakenAndAnotherIdChangesNothing) {
    // Each item takes 9 bytes of text, 25 of fields and 8 of link, so the message is 420016 bytes
    // long and offsets must not be held in 16 bits.
    TrafficWire wire;
    for (int i = 0; i < 10000; ++i)
        wire.Text("r*e*l*").Fields(i, 'W', 1, 1);
    TrafficResult result;
    EXPECT_EQ(ParseTrafficMessage(&result, wire.bytes.data(), uint32_t(wire.bytes.size())), 10000u);
    TrafficResult other;
    // Only the id changes, so the items are still there to be decoded. The source staying 0 shows
    // that the result was not touched.
    msgwire::PutU32(wire.bytes.data(), MSG_ID_NoTraffic);
    EXPECT_EQ(ParseTrafficMessage(&other, wire.bytes.data(), uint32_t(wire.bytes.size())), 0u);
    EXPECT_EQ(other.source, 0);
    // Three bytes cannot even hold the 32-bit id.
    EXPECT_EQ(ParseTrafficMessage(&other, wire.bytes.data(), 3), 0u);
}

TEST(TrafficDecoding, TheGettersAnswerOnlyForItemsAndLinksThatExist) {
    TrafficWire wire;
    wire.Text("A1*jam*Exit 3*").Fields(101, 'N', 2, 2).Text("B*").Fields(102, 'A', 0, 0);
    const int32_t handle = ParsedInRegistry(wire.bytes);
    TrafficResult* result = ResultOf(handle);
    ASSERT_NE(result, nullptr);
    TrafficItemInfo info;
    ASSERT_EQ(Traffic_GetItem(result, 0, &info), 1);
    EXPECT_EQ(info.value1, 1);
    EXPECT_EQ(info.value2, 101);
    EXPECT_EQ(info.value3, 3);
    EXPECT_EQ(info.value4, 4);
    EXPECT_EQ(info.value5, 5);
    EXPECT_EQ(info.kind, 'N');
    EXPECT_EQ(info.linkCount, 2u);
    EXPECT_STREQ(info.text.GetNarrowText(), "A1*jam*Exit 3*");
    // There are two items, so index 2 is the first bad one; the refused call leaves info as the
    // previous call filled it.
    EXPECT_EQ(Traffic_GetItem(result, 2, &info), 0);
    EXPECT_EQ(info.value2, 101);

    // -5 occurs in no link, so it shows whether a refused call wrote to its outputs.
    int32_t second = -5, first = -5;
    ASSERT_EQ(Traffic_GetLink(handle, 0, 1, &second, &first), 1);
    EXPECT_EQ(first, 101);
    EXPECT_EQ(second, 201);
    second = first = -5;
    EXPECT_EQ(Traffic_GetLink(handle, 2, 0, &second, &first), 0);
    EXPECT_EQ(Traffic_GetLink(handle, 0, 2, &second, &first), 0);
    // Item 1 exists but has no links, so even link 0 is out of range.
    EXPECT_EQ(Traffic_GetLink(handle, 1, 0, &second, &first), 0);
    EXPECT_EQ(Traffic_GetLink(-1, 0, 0, &second, &first), 0);
    EXPECT_EQ(second, -5);
    EXPECT_EQ(first, -5);
    Msg_ParserDelete(handle);
}

TEST(TrafficDecoding, AnItemWrittenByTheServerSideReadsBack) {
    TrafficItem item;
    SetTextField(item.text, "D 52*Stau*Monaco*");
    item.value2 = 101;
    item.kind = 'A';
    // The item's linkCount is not set here, yet it reads back as 2, the number of links appended.
    for (int32_t i = 0; i < 2; ++i) {
        TrafficLinkRef ref{i, -i};
        item.links.AppendCopy(&ref);
    }
    std::vector<uint8_t> bytes(kMsgHeaderBytes + item.WireSize());
    MsgHeader(MSG_ID_Traffic).Write(bytes.data());
    ASSERT_EQ(item.Write(bytes.data() + kMsgHeaderBytes, bytes.data() + bytes.size()), bytes.data() + bytes.size());
    // With one byte too few Write answers null instead of the end pointer. It works on the same
    // buffer, and the parse below still needs the message whole.
    EXPECT_EQ(item.Write(bytes.data() + kMsgHeaderBytes, bytes.data() + bytes.size() - 1), nullptr);
    TrafficResult result;
    ASSERT_EQ(ParseTrafficMessage(&result, bytes.data(), uint32_t(bytes.size())), 1u);
    const TrafficItem& back = *result.items.GetAt(0);
    EXPECT_EQ(back.kind, 'A');
    EXPECT_EQ(back.linkCount, 2u);
    EXPECT_EQ(back.links.GetAt(1)->second, -1);
}
