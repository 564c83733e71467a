/*
 * Exercises the text message from both ends: a handle is loaded, given buttons and sent, and the
 * bytes caught by the recording messenger are parsed back through a second handle. Messages built
 * or cut by hand stand for peers whose lengths cannot be relied on. Further tests cover the small
 * fixed messages and the drop of those too short for getters that take no length. Handles from
 * loading and from parsing stay valid after use and are released with Msg_ParserDelete.
 */
#include "msg/MsgText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "RecordingMessenger.h"
#include "msg/MsgMinimumLengths.h"
#include "msg/MsgResultSets.h"
#include "msg/ReceiveQueue.h"

namespace {

using Bytes = std::vector<uint8_t>;

int32_t I32(const Bytes& m, uint32_t at) {
    return msgwire::GetI32(m.data() + at);
}

// Needs at least one send before it. The reference points into the messenger's list, which can
// move when it grows, so tests that send again take a copy.
const Bytes& LastSent(RecordingMessenger& m) {
    return m.sent.back().bytes;
}

TEST(MsgText, TextsRoundTripWithTheirButtons) {
    InstalledCore core;
    const int32_t plain = Msg_TextLoad("Hello", "Body text", 42);
    // The destination comes before the source here, while the header holds the source at 4 and the
    // destination at 8.
    ASSERT_EQ(Msg_SendText(plain, 3, 5), 1);
    Bytes m = LastSent(core.messenger);
    // 24 fixed bytes are the header's 16, two 16-bit text lengths and the reference; "Hello" and
    // "Body text" add 6 and 10 with their terminators.
    ASSERT_EQ(m.size(), 24u + 6 + 10);
    EXPECT_EQ(m[12], kAckWanted);
    int32_t r = Msg_TextParse(m.data(), uint32_t(m.size()));
    char title[16], body[16];
    int32_t reference = 0, count = -1, source = 0, destination = 0;
    ASSERT_EQ(
        Msg_TextGet(r, title, sizeof title, body, sizeof body, &reference, &count, &source, &destination), 1);
    EXPECT_STREQ(title, "Hello");
    EXPECT_STREQ(body, "Body text");
    EXPECT_EQ(reference, 42);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(source, 5);
    EXPECT_EQ(destination, 3);
    Msg_ParserDelete(r);

    // Three buttons, in order; with a logged-in server no acknowledgement is asked.
    core.messenger.serverConnection = true;
    const int32_t h = Msg_TextLoad("", "Stop here?", 7);
    for (int32_t i = 0; i < 3; ++i)
        ASSERT_EQ(Msg_TextAddButton(h, 10 + i, ("Choice " + std::to_string(i)).c_str(), 100 + i), 1);
    ASSERT_EQ(Msg_SendText(h, -1, -1), 1);
    m = LastSent(core.messenger);
    // An empty title adds nothing, not even a terminator. Each button is value, tag and text
    // length in 10 bytes plus "Choice 0" in 9, so the whole is 24 + 11 + 57 = 92.
    EXPECT_EQ(m.size(), 24u + 0 + 11 + 3 * (10 + 9));
    EXPECT_EQ(m[12], kAckNone);
    r = Msg_TextParse(m.data(), uint32_t(m.size()));
    // Null outputs are skipped, so a caller can ask for the count alone.
    ASSERT_EQ(Msg_TextGet(r, nullptr, 0, nullptr, 0, nullptr, &count, nullptr, nullptr), 1);
    ASSERT_EQ(count, 3);
    for (uint32_t i = 0; i < 3; ++i) {
        char text[kTextButtonBufferBytes];
        int32_t value = 0, tag = 0;
        ASSERT_EQ(TextMsg::GetButton(r, i, text, sizeof text, &value, &tag), 1);
        EXPECT_EQ(std::string(text), "Choice " + std::to_string(i));
        EXPECT_EQ(value, int32_t(10 + i));
        EXPECT_EQ(tag, int32_t(100 + i));
    }
    // Valid indexes end at count - 1.
    EXPECT_EQ(TextMsg::GetButton(r, 3, nullptr, 0, nullptr, nullptr), 0);
    // The 16-bit size: 65537 is 1, so only the terminator.
    char one[4] = {'x', 'x', 'x', 'x'};
    ASSERT_EQ(Msg_TextGet(r, one, uint16_t(65537), nullptr, 0, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(one[0], 0);
    EXPECT_EQ(one[1], 'x');
    Msg_ParserDelete(r);

    // An empty body is not sent; dead handles answer 0.
    const size_t before = core.messenger.sent.size();
    const int32_t empty = Msg_TextLoad("Title", "", 1);
    EXPECT_EQ(Msg_SendText(empty, -1, -1), 0);
    EXPECT_EQ(core.messenger.sent.size(), before);
    Msg_ParserDelete(empty);
    Msg_ParserDelete(h);
    Msg_ParserDelete(plain);
    const int32_t trip = GetParsedMessageRegistry()->CreateParser(MSG_ID_GenericInformation);
    // Three kinds of dead handle: one that was never given out, one already deleted, and a live
    // one that belongs to another message type.
    for (int32_t bad : {-1, h, trip}) {
        EXPECT_EQ(Msg_TextAddButton(bad, 1, "x", 1), 0);
        EXPECT_EQ(Msg_SendText(bad, -1, -1), 0);
        EXPECT_EQ(Msg_TextGet(bad, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(TextMsg::GetButton(bad, 0, nullptr, 0, nullptr, nullptr), 0);
    }
    Msg_ParserDelete(trip);
}

// A text cut anywhere keeps what was whole before the cut; another id is an empty text.
TEST(MsgText, TextsFromPeersAreReadWithinTheirLength) {
    InstalledCore core;
    const int32_t h = Msg_TextLoad("T", "B", 9);
    Msg_TextAddButton(h, 1, "one", 11);
    Msg_TextAddButton(h, 2, "two", 22);
    ASSERT_EQ(Msg_SendText(h, -1, -1), 1);
    const Bytes m = LastSent(core.messenger);
    Msg_ParserDelete(h);
    // 16 header, title 4, body 4, reference 4 (28), buttons 14 each (42, 56).
    struct Case {
        uint32_t length;
        const char* title;
        const char* body;
        int32_t reference;
        int32_t buttons;
    } cases[] = {{56, "T", "B", 9, 2}, {55, "T", "B", 9, 1}, {42, "T", "B", 9, 1}, {41, "T", "B", 9, 0},
                 {28, "T", "B", 9, 0}, {27, "T", "B", 0, 0}, {23, "T", "", 0, 0},  {19, "", "", 0, 0},
                 {16, "", "", 0, 0},   {0, "", "", 0, 0}};
    // Each length is the end of a field or one byte less. At 28 the reference is whole and reads
    // 9; at 27 it is cut and reads 0. At 23 the body, which ends at 24, is lost while the title,
    // which ends at 20, is kept. Parsing gives a usable handle even for length 0.
    for (const Case& c : cases) {
        // The block ends where the stated length ends, so it holds nothing of the cut part.
        Bytes block(m.begin(), m.begin() + c.length);
        const int32_t r = Msg_TextParse(c.length ? block.data() : nullptr, c.length);
        char title[8], body[8];
        int32_t reference = -1, count = -1;
        ASSERT_EQ(Msg_TextGet(r, title, 8, body, 8, &reference, &count, nullptr, nullptr), 1);
        EXPECT_STREQ(title, c.title) << c.length;
        EXPECT_STREQ(body, c.body) << c.length;
        EXPECT_EQ(reference, c.reference) << c.length;
        EXPECT_EQ(count, c.buttons) << c.length;
        Msg_ParserDelete(r);
    }
    Bytes other = m;
    msgwire::PutU32(other.data(), MSG_ID_Response);
    const int32_t r = Msg_TextParse(other.data(), 40);
    // Filled beforehand to show that the getter writes an empty title and does not just leave the
    // buffer alone.
    char title[8] = "zz";
    int32_t count = -1;
    ASSERT_EQ(Msg_TextGet(r, title, 8, nullptr, 0, nullptr, &count, nullptr, nullptr), 1);
    EXPECT_STREQ(title, "");
    EXPECT_EQ(count, 0);
    Msg_ParserDelete(r);
}

// Ten thousand buttons of the smallest form (value, tag, empty text) come back in order.
TEST(MsgText, ManyButtonsFromAPeer) {
    InstalledCore core;
    constexpr uint32_t kButtons = 10000;
    // Zeros serve as the empty title, the empty body and the empty text of each button, so only
    // values and tags need writing.
    Bytes m(kTextFixedBytes + kButtons * kTextButtonFixedBytes, 0);
    MsgHeader(MSG_ID_Text).Write(m.data());
    for (uint32_t i = 0; i < kButtons; ++i) {
        uint8_t* b = m.data() + kTextFixedBytes + i * kTextButtonFixedBytes;
        msgwire::PutI32(b, int32_t(i));
        // The tag is the negated value, so a swap of the two or a step of the wrong size shows up
        // at the last button.
        msgwire::PutI32(b + 4, -int32_t(i));
    }
    const int32_t r = Msg_TextParse(m.data(), uint32_t(m.size()));
    int32_t count = 0;
    ASSERT_EQ(Msg_TextGet(r, nullptr, 0, nullptr, 0, nullptr, &count, nullptr, nullptr), 1);
    ASSERT_EQ(count, int32_t(kButtons));
    char text[4] = {'x', 'x', 'x', 'x'};
    int32_t value = 0, tag = 0;
    ASSERT_EQ(TextMsg::GetButton(r, kButtons - 1, text, sizeof text, &value, &tag), 1);
    EXPECT_EQ(value, int32_t(kButtons - 1));
    EXPECT_EQ(tag, -int32_t(kButtons - 1));
    EXPECT_EQ(text[0], 0);
    EXPECT_EQ(TextMsg::GetButton(r, kButtons, text, sizeof text, nullptr, nullptr), 0);
    Msg_ParserDelete(r);
}

TEST(MsgText, ResponsesAndSmallSends) {
    InstalledCore core;
    RecordingMessenger& m = core.messenger;
    ASSERT_EQ(SendResponse(MSG_ID_Text, 17, 2, 4, -1), 1);
    Bytes r = LastSent(m);
    ASSERT_EQ(r.size(), kResponseBytes);
    EXPECT_EQ(m.sent.back().destination, 4);
    EXPECT_EQ(r[12], kAckWanted);
    uint32_t id = 0;
    int32_t reference = 0, code = 0;
    ASSERT_EQ(Msg_ResponseGet(r.data(), &id, &reference, &code), 1);
    EXPECT_EQ(id, MSG_ID_Text);
    EXPECT_EQ(reference, 17);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(Msg_ResponseGet(nullptr, &id, nullptr, nullptr), 0);
    // On the connection the text came on, while it is there; else by destination.
    m.heldConnection = 6;
    ASSERT_EQ(SendResponse(MSG_ID_Text, 1, 1, 4, 6), 1);
    EXPECT_EQ(m.sent.back().destination, RecordingMessenger::kOnConnection - 6);
    ASSERT_EQ(SendResponse(MSG_ID_Text, 1, 1, 4, 8), 1);
    EXPECT_EQ(m.sent.back().destination, 4);

    GenericTextDataMsg data(7, 8, reinterpret_cast<const uint8_t*>("abcde"), 5, 9, true);
    ASSERT_EQ(data.Send(2), 1);
    // Send leaves the message without its data, so the object cannot send the same data twice.
    EXPECT_EQ(data.data, nullptr);
    EXPECT_EQ(data.dataLength, 0u);
    Bytes g = LastSent(m);
    // Header 16, five 32-bit fields 20 and the data 5 make 41. The data length is the last field
    // on the wire although it precedes the 9 in the constructor.
    ASSERT_EQ(g.size(), 41u);
    EXPECT_EQ(g[12], kAckWanted);
    const int32_t fields[] = {21, 7, 8, 9, 5};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(I32(g, 16 + 4 * i), fields[i]) << i;
    EXPECT_EQ(std::memcmp(g.data() + 36, "abcde", 5), 0);
    // A negative length counts as no data: the message ends after the fields, at 36.
    GenericTextDataMsg negative(7, 8, reinterpret_cast<const uint8_t*>("abcde"), -5, 9, false);
    ASSERT_EQ(negative.Send(2), 1);
    EXPECT_EQ(LastSent(m).size(), 36u);
    EXPECT_EQ(LastSent(m)[12], kAckNone);

    ASSERT_EQ(SendGenericDataBroadcast(19), 1);
    g = LastSent(m);
    ASSERT_EQ(g.size(), 28u);
    EXPECT_EQ(msgwire::GetU32(g.data()), MSG_ID_GenericData);
    EXPECT_EQ(g[12], kAckWanted);
    EXPECT_EQ(I32(g, 16), 19);
    EXPECT_EQ(I32(g, 20), 0);
    EXPECT_EQ(m.sent.back().destination, -1);

    NmeaMsg nmea;
    SetTextField(nmea.sentence, "$GPRMC");
    ASSERT_EQ(nmea.Send(3, 4), 1);
    g = LastSent(m);
    ASSERT_EQ(g.size(), 18u + 7);
    EXPECT_EQ(I32(g, 4), 4);
    EXPECT_EQ(I32(g, 8), 3);

    // The client name travels as a generic information message with one row, so it is read back
    // with that message's parser.
    ASSERT_EQ(Msg_SetSDKClientName("planner", -1, -1), 1);
    g = LastSent(m);
    const int32_t info = Msg_GenericInformationParse(g.data(), uint32_t(g.size()));
    uint32_t infoId = 0;
    int32_t rows = 0;
    ASSERT_EQ(Msg_GenericInformationGetHeader(info, &infoId, nullptr, &rows), 1);
    EXPECT_EQ(infoId, kInfoIdClientName);
    EXPECT_EQ(rows, 1);
    char name[16];
    Msg_GenericInformationGetDetails(info, 0, nullptr, nullptr, nullptr, nullptr, name, sizeof name, nullptr,
                                     0);
    EXPECT_STREQ(name, "planner");
    Msg_ParserDelete(info);
}

// Ids read by getters without a length reach neither a queue nor a callback shorter than they are.
TEST(MsgText, ShortFixedMessagesAreDropped) {
    uint8_t response[kResponseBytes] = {};
    MsgHeader(MSG_ID_Response).Write(response);
    ReceiveQueue queue(50);
    // The counter is shared by the whole process, so the test compares with its value beforehand.
    const uint64_t dropped = MsgShortMessagesDropped();
    queue.PushBack(response, kResponseBytes - 1);
    EXPECT_EQ(queue.Count(), 0u);
    EXPECT_EQ(MsgShortMessagesDropped(), dropped + 1);
    queue.PushBack(response, kResponseBytes);
    EXPECT_EQ(queue.Count(), 1u);
    // Ids without a minimum, and messages without a header, are the receivers' to judge.
    queue.PushBack(response, 8);
    EXPECT_EQ(queue.Count(), 2u);

    // Static so that the lambda can count without a capture.
    static int calls = 0;
    MsgOptions options;
    MsgOptionEntry* entry = options.Find(MSG_ID_Response);
    ASSERT_NE(entry, nullptr);
    entry->SetCallback(
        [](const uint8_t*, uint32_t) {
            ++calls;
            return 1;
        },
        0);
    // Dispatch makes the length check itself; a message that never passed through a queue is held
    // back as well.
    MsgOptions::Dispatch(entry, response, kResponseBytes - 1);
    EXPECT_EQ(calls, 0);
    MsgOptions::Dispatch(entry, response, kResponseBytes);
    EXPECT_EQ(calls, 1);
}

} // namespace
