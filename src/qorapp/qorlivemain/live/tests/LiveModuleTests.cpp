/*
 * Exercises the address, POI list and broadcast requests against a recording messenger installed
 * in the SDK core. A hook on the messenger's send plays the server: it builds its reply from the
 * bytes of the request and hands it to the handler found in the core's options table. The links
 * set on the messenger decide where a message goes and whether it goes at all, so they are in
 * place before a request is made. Tests then compare result codes, recorded bytes and stored
 * records. The last tests need no core: they write wire structures into a buffer, read them back,
 * and read them again cut short.
 */
#include "qorapp/qorlivemain/live/LiveModule.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "LiveMsg/MsgBytes.h"
#include "msg/MsgIdFilter.h"
#include "msg/tests/OwnNotifierName.h"
#include "msg/tests/RecordingMessenger.h"

namespace {

using Bytes = std::vector<uint8_t>;
// A reply that is there ends the wait at once; one that never comes ends it after this.
constexpr uint32_t kShortWaitMs = 50;
// As int32_t this is -2147483647, so the destination arithmetic is also tried with a link number
// whose top bit is set.
constexpr int32_t kServerLink = int32_t(0x80000001u);

// The SDK core outlives every test (a module's last release would end it for good), and the Live module
// is made anew against each test's options table.
class LiveModuleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testsupport::UseOwnNotifierName();
        SdkCore::Instance().AddRef();
    }
    void SetUp() override {
        LiveModule::Instance().AddRef();
        // One link that may carry server requests. Its last field is false because a link marked
        // true is the listener, which sending skips.
        core.messenger.links = {{kServerLink, kConnectionServer, false}};
    }
    void TearDown() override {
        // Undoes the wait that some tests shorten, so that it cannot carry over into the next
        // test.
        LiveModule::SetReplyWaitMs(0);
        LiveModule::Instance().Release();
    }

    // The server answers each address request at once with count n and the records given; older: with
    // the number before the request's.
    void AnswerAddresses(int32_t n, uint32_t records, bool older = false) {
        // The hook runs after AnswerAddresses has returned, so the count, the number of records
        // and the flag are captured by value.
        core.messenger.onSend = [this, n, records, older](const uint8_t* m, uint32_t length) {
            // The request number is read from bytes 20 to 23 below, so a shorter message is left
            // unanswered, as is one with another id.
            if (length < 24 || MsgId(m) != MSG_ID_AskNumCityAddresses) return;
            Bytes answer(kMatchStopsHeadBytes + records * ServerAddressMatch::kBytes, 0);
            MsgHeader(MSG_ID_MatchStops).Write(answer.data());
            // The request carries its number at 20 and the answer echoes it at 16. One less stands
            // for a late answer to the request before.
            msgwire::PutU32(answer.data() + 16, msgwire::GetU32(m + 20) - (older ? 1 : 0));
            // The announced count is independent of the records really appended, which lets a test
            // announce more or fewer than the message holds.
            msgwire::PutI32(answer.data() + 20, n);
            for (uint32_t r = 0; r < records; ++r) {
                uint8_t* at = answer.data() + kMatchStopsHeadBytes + r * ServerAddressMatch::kBytes;
                std::memset(at, 'a' + int(r), 127); // an address without its zero, cut when read
                msgwire::PutI32(at + 288, 7400000 + int32_t(r));
                msgwire::PutI32(at + 292, 43700000);
            }
            // Going through the options table tests that the module registered a handler for this
            // id, not just that the handler can parse.
            MsgOptions::Dispatch(core.options.Find(MSG_ID_MatchStops), answer.data(), uint32_t(answer.size()));
        };
    }
    // Returns a copy, empty when nothing was sent, so the tests assert the size before they read
    // at fixed offsets.
    Bytes LastSent() {
        return core.messenger.sent.empty() ? Bytes() : core.messenger.sent.back().bytes;
    }

    // Built before SetUp and destroyed after TearDown, so the messenger and the options table
    // exist for as long as the fixture holds its module reference.
    InstalledCore core;
};

// Reads a text field: a 16-bit count, then that many bytes. The count includes the closing zero,
// so "12 Main St" comes back as 11 characters and has to be compared with a string of explicit
// length.
std::string Text(const Bytes& m, uint32_t at) {
    const uint16_t n = msgwire::GetU16(m.data() + at);
    return std::string(reinterpret_cast<const char*>(m.data() + at + 2), n);
}

TEST_F(LiveModuleTest, AnAddressRequestCarriesTheStreetAndPlaceLinesAndTheWaitersNumber) {
    // A count of 0 is a complete answer, so the call ends with kLiveNoMatch and the request can be
    // looked at without any records.
    AnswerAddresses(0, 0);
    ASSERT_EQ(AskCityAddresses(3, nullptr, nullptr, u"Springfield", u"Main St", u"12",
                               LiveModule::GetServerMatches()),
              kLiveNoMatch);
    const Bytes m = LastSent();
    // 24 fixed bytes and two 2-byte counts make 28. The lines take 11 and 12 bytes with their
    // zeros, 51 in all.
    ASSERT_EQ(m.size(), 28u + 11 + 12);
    EXPECT_EQ(MsgId(m.data()), MSG_ID_AskNumCityAddresses);
    EXPECT_EQ(msgwire::GetI32(m.data() + 16), 3);
    EXPECT_EQ(msgwire::GetU32(m.data() + 20), LiveModule::GetStopMatchWaiter()->RequestNumber());
    EXPECT_EQ(Text(m, 24), std::string("12 Main St", 11));
    // The second text starts after the first one's 2-byte count and 11 bytes, at 24 + 13 = 37.
    EXPECT_EQ(Text(m, 24 + 13), std::string("Springfield", 12));
    // Sent on the server connection, header bytes 12 to 15 zero.
    EXPECT_EQ(core.messenger.sent.back().destination, RecordingMessenger::kOnConnection - kServerLink);
    EXPECT_EQ(msgwire::GetU32(m.data() + 12), 0u);
}

// Null and empty parts count alike as missing, and a missing part takes its separator with it: an
// empty city gives "IL,62701" without a leading comma. The street line is joined with spaces, the
// place line with commas and no spaces.
TEST_F(LiveModuleTest, TheLinesJoinOnlyTheirNonEmptyParts) {
    struct Case {
        const char16_t* house;
        const char16_t* street;
        const char16_t* city;
        const char16_t* state;
        const char16_t* postcode;
        const char* streetLine;
        const char* placeLine;
    } cases[] = {
        {u"12", u"Main St", u"Springfield", u"IL", u"62701", "12 Main St", "Springfield,IL,62701"},
        {nullptr, u"Main St", u"", u"IL", u"62701", "Main St", "IL,62701"},
        {u"12", u"", nullptr, nullptr, u"62701", "12", "62701"},
        {u"", nullptr, u"Springfield", nullptr, nullptr, "", "Springfield"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(LiveStreetLine(c.house, c.street).GetNarrowText(), c.streetLine);
        EXPECT_STREQ(LivePlaceLine(c.city, c.state, c.postcode).GetNarrowText(), c.placeLine);
    }
}

// The count is checked against the bytes really there. 0x7FFFFFFF times the record size does not
// fit in 32 bits, so a product taken in 32 bits could wrap and let that count through.
TEST_F(LiveModuleTest, AMatchStopsAnswerGivesItsMatchesOrItsCode) {
    struct Case {
        int32_t count;
        uint32_t records;
        int32_t result;
        uint32_t kept;
    } cases[] = {
        {0, 0, kLiveNoMatch, 0},
        {-1, 0, kLiveTooManyMatches, 0},
        {3, 2, kLiveNoAnswer, 0}, // more announced than held: no usable answer
        {2, 2, kLiveMatchesStored, 2},
        {0x7FFFFFFF, 1, kLiveNoAnswer, 0},
        {1, 2, kLiveMatchesStored, 1},
    };
    CDynArray<ServerAddressMatch>& matches = *LiveModule::GetServerMatches();
    for (const Case& c : cases) {
        matches.SetCount(5); // emptied by every call
        AnswerAddresses(c.count, c.records);
        EXPECT_EQ(AskCityAddresses(0, nullptr, nullptr, u"Monaco", u"Boulevard", nullptr, &matches), c.result)
            << c.count;
        EXPECT_EQ(matches.Count(), c.kept) << c.count;
    }
    // Looks at what the last case left: of two records sent with a count of 1, the first is kept.
    // Its 127 letters without a zero have to come back ended at kAddressKept.
    ASSERT_EQ(matches.Count(), 1u);
    EXPECT_EQ(std::strlen(matches[0].address), ServerAddressMatch::kAddressKept);
    EXPECT_EQ(matches[0].longitude, 7400000);
    EXPECT_EQ(matches[0].latitude, 43700000);
}

TEST_F(LiveModuleTest, AnAnswerToAnOlderRequestIsDroppedAndTheCallTimesOut) {
    // No usable reply will come, so without the short wait this test would last as long as the
    // module's normal one.
    LiveModule::SetReplyWaitMs(kShortWaitMs);
    // One match announced and one held: apart from its number the answer is good, so the number
    // alone is the reason it is dropped.
    AnswerAddresses(1, 1, true);
    CDynArray<ServerAddressMatch> matches;
    EXPECT_EQ(AskCityAddresses(0, nullptr, nullptr, u"Monaco", u"Rue", nullptr, &matches), kLiveNoAnswer);
    EXPECT_EQ(matches.Count(), 0u);
}

TEST_F(LiveModuleTest, ARequestWithoutAConnectionThatMayCarryItIsNotSent) {
    core.messenger.links = {{kServerLink + 100, kConnectionSdk, true}, {kServerLink + 101, kConnectionSdk, false}};
    CDynArray<ServerAddressMatch> matches;
    // The filter does not let SDK links carry this id, so the call has to report kLiveNotSent,
    // which tells the caller more than a missing answer would.
    EXPECT_EQ(AskCityAddresses(0, nullptr, nullptr, u"Monaco", u"Rue", nullptr, &matches), kLiveNotSent);
    EXPECT_TRUE(core.messenger.sent.empty());
}

TEST_F(LiveModuleTest, SendToServerConnectionsSkipsTheListenerAndSendsWhereTheFilterAllows) {
    MsgIdFilter* filter = SdkCore::GetFilter();
    ASSERT_NE(filter, nullptr);
    // The zeroed body does not matter here: the filter decides by the id in the header.
    const Bytes request = [] {
        Bytes m(28, 0);
        MsgHeader(MSG_ID_AskNumCityAddresses).Write(m.data());
        return m;
    }();
    struct Case {
        std::vector<MessengerLink> links;
        int sendResult;
        int result;
        std::vector<int32_t> sentOn;
    } cases[] = {
        {{}, 1, 0, {}},
        {{{1, kConnectionServer, true}, {2, kConnectionServer, false}, {3, kConnectionServer, false}},
         1,
         1,
         {2, 3}},
        // SDK links may not carry it (no 0x10 in its word).
        {{{1, kConnectionSdk, true}, {2, kConnectionSdk, false}}, 1, 0, {}},
        // The last send's result counts (a refused send records nothing here).
        {{{4, kConnectionServer, false}}, 0, 0, {}},
    };
    for (const Case& c : cases) {
        // The recorder keeps adding to its list, so messages of the case before would show up in
        // this one.
        core.messenger.sent.clear();
        core.messenger.links = c.links;
        core.messenger.sendResult = c.sendResult;
        // The result is that of a single send and not a sum: two links sent on still give 1, and
        // no link gives 0.
        EXPECT_EQ(SendToServerConnections(request.data(), uint32_t(request.size())), c.result);
        std::vector<int32_t> on;
        // The destination is kOnConnection minus the link number, so the same subtraction gives
        // the link number back.
        for (const SentMessage& s : core.messenger.sent)
            on.push_back(RecordingMessenger::kOnConnection - s.destination);
        EXPECT_EQ(on, c.sentOn);
    }
    // An id SDK links may carry goes to them too.
    core.messenger.sent.clear();
    core.messenger.links = {{5, kConnectionSdk, false}, {6, kConnectionServer, false}};
    core.messenger.sendResult = 1;
    Bytes text(20, 0);
    MsgHeader(0xF1000502).Write(text.data());
    EXPECT_EQ(SendToServerConnections(text.data(), uint32_t(text.size())), 1);
    EXPECT_EQ(core.messenger.sent.size(), 2u);
}

TEST_F(LiveModuleTest, APoiPageRequestCarriesWhatIsHeldAndAPageOfTwenty) {
    const uint16_t categories[] = {351, 352};
    ASSERT_EQ(RequestPoiList(7424000, 43731000, 5.9, categories, 2, u"Caf", 0), kLiveSent);
    Bytes m = LastSent();
    // The 45 fixed bytes include the count of the closing text. Two categories add 4 bytes and
    // "Caf" with its zero 4 more, 53 in all.
    ASSERT_EQ(m.size(), 45u + 2 * 2 + 4);
    // Unlike the address request, which goes to one connection, this one is sent with destination
    // -1.
    EXPECT_EQ(core.messenger.sent.back().destination, -1);
    EXPECT_EQ(MsgId(m.data()), MSG_ID_CreatePoiList);
    EXPECT_EQ(msgwire::GetU32(m.data() + 20), LiveModule::GetPoiListWaiter()->RequestNumber());
    EXPECT_EQ(msgwire::GetI32(m.data() + 24), 7424000);
    EXPECT_EQ(msgwire::GetI32(m.data() + 28), 43731000);
    // The radius argument 5.9 is cut to a whole number, not rounded.
    EXPECT_EQ(msgwire::GetI32(m.data() + 32), 5);
    EXPECT_EQ(m[36], 0);
    EXPECT_EQ(msgwire::GetU16(m.data() + 37), 0);
    EXPECT_EQ(msgwire::GetU16(m.data() + 39), 20);
    EXPECT_EQ(msgwire::GetU16(m.data() + 41), 2);
    EXPECT_EQ(msgwire::GetU16(m.data() + 43), 351);
    EXPECT_EQ(msgwire::GetU16(m.data() + 45), 352);
    EXPECT_EQ(Text(m, 47), std::string("Caf", 4));
    const uint32_t first = msgwire::GetU32(m.data() + 20);

    ASSERT_EQ(RequestPoiList(7424000, 43731000, 5.9, nullptr, 0, nullptr, 20), kLiveSent);
    m = LastSent();
    // Null categories and a null name are allowed: both counts are still written, as zero, which
    // leaves just the fixed bytes.
    ASSERT_EQ(m.size(), 45u);
    EXPECT_EQ(msgwire::GetU16(m.data() + 37), 20);
    EXPECT_EQ(msgwire::GetU32(m.data() + 20), first + 1);
}

TEST_F(LiveModuleTest, OnlyAPoiListAnswerOfTheCurrentRequestReachesItsWaiter) {
    PoiListWaiter* waiter = LiveModule::GetPoiListWaiter();
    // This call returns once the request is sent, so the test can dispatch the answers itself
    // afterwards.
    ASSERT_EQ(RequestPoiList(0, 0, 1, nullptr, 0, nullptr, 0), kLiveSent);
    const uint32_t number = waiter->RequestNumber();
    const auto answer = [&](uint32_t id, uint32_t echo) {
        Bytes m(kPoiListHeadBytes, 0);
        MsgHeader(id).Write(m.data());
        msgwire::PutU32(m.data() + 16, echo);
        MsgOptions::Dispatch(core.options.Find(id), m.data(), uint32_t(m.size()));
    };
    answer(MSG_ID_PoiList, number - 1);
    // A wait of 0 just looks whether an answer has arrived, so the refused answer costs no time.
    EXPECT_EQ(waiter->Wait(0), kReplyTimedOut);
    // Both answer ids lead to the same waiter; either one completes the wait when its number fits.
    answer(MSG_ID_PoiListMore, number);
    EXPECT_EQ(waiter->Wait(0), kReplyArrived);
}

TEST(LiveAnswersTest, PoiListEntriesReadTheirFieldsAndRefuseWhatRunsPastTheEnd) {
    PoiListEntry written;
    written.distance = 12;
    written.x = 7424000;
    written.y = -43731000;
    written.type = 351;
    SetTextField(written.name, "Caf\xC3\xA9 de Paris");
    SetTextField(written.address, "Place du Casino");
    // Three spare bytes show that Write and Parse stop at the end of the entry and not at the end
    // of the buffer, as a list of entries needs.
    Bytes m(written.WireSize() + 3, 0);
    uint8_t* end = written.Write(m.data(), m.data() + m.size());
    ASSERT_EQ(end, m.data() + written.WireSize());
    PoiListEntry read;
    EXPECT_EQ(read.Parse(m.data(), m.data() + m.size()), end);
    EXPECT_EQ(read.distance, 12u);
    EXPECT_EQ(read.y, -43731000);
    EXPECT_EQ(read.type, 351);
    EXPECT_EQ(read.name.text.Equals(written.name.text), true);
    // The phone was not set. It still has its count on the wire and reads back as an empty text.
    EXPECT_EQ(read.phone.count, 0);
    // A rest under 20 bytes, and an entry whose last text is cut.
    EXPECT_EQ(read.Parse(m.data(), m.data() + 19), nullptr);
    EXPECT_EQ(read.Parse(m.data(), end - 1), nullptr);
}

TEST(LiveAnswersTest, RequestsReadBackAsWrittenAndShortOnesAreRefused) {
    PoiListRequest poi;
    poi.requestNumber = 9;
    poi.categories.Append(uint16_t(351));
    SetTextField(poi.name, "Bar");
    Bytes m(poi.WireSize(), 0);
    ASSERT_EQ(poi.Write(m.data(), uint32_t(m.size())), m.size());
    PoiListRequest back;
    ASSERT_TRUE(back.Read(m.data(), uint32_t(m.size())));
    EXPECT_EQ(back.requestNumber, 9u);
    ASSERT_EQ(back.categories.Count(), 1u);
    EXPECT_EQ(back.categories[0], 351);
    // A category count the message cannot hold.
    msgwire::PutU16(m.data() + 41, 0xFFFF);
    // 65535 categories would need 131070 bytes, far more than this message has, so the count is
    // refused before any are read.
    EXPECT_FALSE(back.Read(m.data(), uint32_t(m.size())));
    EXPECT_FALSE(back.Read(m.data(), kPoiListRequestFixedBytes - 1));

    CityAddressRequest city;
    SetTextField(city.street, "54 Boulevard d'Italie");
    Bytes c(city.WireSize(), 0);
    ASSERT_EQ(city.Write(c.data(), uint32_t(c.size())), c.size());
    CityAddressRequest cityBack;
    EXPECT_TRUE(cityBack.Read(c.data(), uint32_t(c.size())));
    EXPECT_FALSE(cityBack.Read(c.data(), uint32_t(c.size()) - 1));
    // One byte less than the 24 that come before the first text.
    EXPECT_FALSE(cityBack.Read(c.data(), 23));

    // Match Stops: 23 bytes, and a count above what is held.
    Bytes stops(kMatchStopsHeadBytes + ServerAddressMatch::kBytes, 0);
    MsgHeader(MSG_ID_MatchStops).Write(stops.data());
    msgwire::PutI32(stops.data() + 20, 1);
    MatchStopsHead head;
    EXPECT_TRUE(head.Read(stops.data(), uint32_t(stops.size())));
    EXPECT_FALSE(head.Read(stops.data(), 23));
    EXPECT_FALSE(head.Read(stops.data(), uint32_t(stops.size()) - 1));
}

} // namespace
