#include "msg/FriendMessages.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

#include "LiveMsg/MsgBytes.h"
#include "msg/tests/FriendWire.h"

namespace {

std::string Narrow(const MsgString& field) {
    const char* text = field.text.GetNarrowText();
    return text ? text : "";
}

} // namespace

TEST(FriendRequests, EachRequestHasItsSizeIdAndFields) {
    uint8_t out[64] = {};
    EXPECT_EQ(BuildFriendBareRequest(out, MSG_ID_FriendListRequest), 16u);
    EXPECT_EQ(msgwire::GetU32(out), 0xF1000F01u);
    EXPECT_EQ(msgwire::GetI32(out + 4), -1);
    EXPECT_EQ(msgwire::GetI32(out + 8), -1);
    EXPECT_EQ(BuildFriendBareRequest(out, MSG_ID_FriendStatesRequest), 16u);
    EXPECT_EQ(msgwire::GetU32(out), 0xF1000F05u);
    EXPECT_EQ(BuildFriendOptionsChangeRequest(out, 2147483647, 3), 24u);
    EXPECT_EQ(msgwire::GetU32(out), 0xF1000F03u);
    EXPECT_EQ(msgwire::GetI32(out + 16), 2147483647);
    EXPECT_EQ(msgwire::GetI32(out + 20), 3);
    EXPECT_EQ(BuildAmicorVisibilityRequest(out, 0), 20u);
    EXPECT_EQ(msgwire::GetU32(out), 0xF1000F10u);
    EXPECT_EQ(msgwire::GetI32(out + 16), 0);
}

TEST(FriendRequests, AnAliasRequestCountsItsTextWithTheZeroAndAnEmptyAliasAsTheCountAlone) {
    struct Case {
        const char* alias;
        uint32_t size;
        uint16_t count;
    };
    for (const Case& c : {Case{"", 22, 0}, Case{nullptr, 22, 0}, Case{"ab", 25, 3}}) {
        uint8_t out[32] = {};
        ASSERT_EQ(FriendAliasRequestSize(c.alias), c.size);
        ASSERT_EQ(BuildFriendAliasChangeRequest(out, sizeof out, -1, c.alias), c.size);
        EXPECT_EQ(msgwire::GetU32(out), 0xF1000F0Cu);
        EXPECT_EQ(msgwire::GetI32(out + 16), -1);
        EXPECT_EQ(msgwire::GetU16(out + 20), c.count);
        if (c.count) EXPECT_EQ(out[24], 0);
    }
    uint8_t small[24] = {};
    EXPECT_EQ(BuildFriendAliasChangeRequest(small, sizeof small, 1, "ab"), 0u);
    const std::string tooLong(65535, 'x');
    EXPECT_EQ(FriendAliasRequestSize(tooLong.c_str()), 0u);
}

TEST(FriendListDecoding, RowsAreReadWholeAndAnythingElseEmptiesTheList) {
    using friendwire::Row;
    const std::vector<Row> rows = {{0, 1, 2, 43730000, 7420000, 10126, 180000, "bob", "Bobby"},
                                   {-1, 0, 0, 0, 0, -1, -1, "", ""},
                                   {2147483647, 2, 1, 0, 0, 0, 0, "carol", ""}};
    std::vector<uint8_t> message = friendwire::List(rows);
    OwnedPtrArray<FriendRow> list{8};
    ASSERT_EQ(DecodeFriendList(list, message.data(), uint32_t(message.size())), 3u);
    ASSERT_EQ(list.Count(), 3u);
    const FriendRow& bob = *list.GetAt(0);
    EXPECT_EQ(bob.friendId, 0);
    EXPECT_EQ(bob.relationFlags, 1);
    EXPECT_EQ(bob.presenceFlags, 2);
    EXPECT_EQ(bob.latitude, 43730000);
    EXPECT_EQ(bob.longitude, 7420000);
    EXPECT_EQ(bob.expiryDate, 10126);
    EXPECT_EQ(bob.expiryTime, 180000);
    EXPECT_EQ(Narrow(bob.accountName), "bob");
    EXPECT_EQ(Narrow(bob.alias), "Bobby");
    EXPECT_EQ(list.GetAt(1)->friendId, -1);
    EXPECT_EQ(list.GetAt(2)->friendId, 2147483647);

    // A cut anywhere in the last row (in its values, in a count, in a text) leaves that row out.
    const size_t lastRow = friendwire::List({rows[0], rows[1]}).size();
    for (size_t cut = lastRow + 1; cut < message.size(); ++cut) {
        EXPECT_EQ(DecodeFriendList(list, message.data(), uint32_t(cut)), 2u) << cut;
        EXPECT_EQ(list.Count(), 2u);
    }
    // A header alone empties the list; another id empties it and reads nothing.
    EXPECT_EQ(DecodeFriendList(list, message.data(), 16), 0u);
    EXPECT_EQ(list.Count(), 0u);
    DecodeFriendList(list, message.data(), uint32_t(message.size()));
    std::vector<uint8_t> other = friendwire::List(rows, 0xF1000F06);
    EXPECT_EQ(DecodeFriendList(list, other.data(), uint32_t(other.size())), 0u);
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(DecodeFriendList(list, nullptr, 100), 0u);
}

TEST(FriendListDecoding, ManyRowsAndLongTextsAreAllRead) {
    std::vector<friendwire::Row> rows(100000);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].id = int32_t(i);
    rows[7].name = std::string(65533, 'n');
    std::vector<uint8_t> message = friendwire::List(rows);
    OwnedPtrArray<FriendRow> list{8};
    ASSERT_EQ(DecodeFriendList(list, message.data(), uint32_t(message.size())), 100000u);
    EXPECT_EQ(list.GetAt(99999)->friendId, 99999);
    // The longest text a count allows; the row after it starts where its count says.
    EXPECT_GT(list.GetAt(7)->accountName.text.GetLength(), 65000u);
    EXPECT_EQ(list.GetAt(8)->friendId, 8);
}

TEST(FriendAliasParsing, TheIdComesFromTheBodyAndOtherIdsChangeNothing) {
    std::vector<uint8_t> message = friendwire::Header(0xF1000F0D);
    msgwire::PutI32(message.data() + 4, 77);
    friendwire::PutValue(message, 5);
    friendwire::PutText(message, std::string(400, 'a'));
    int32_t source = 0;
    int32_t id = 0;
    char alias[kFriendAliasBufferBytes];
    std::memset(alias, 'z', sizeof alias);
    ASSERT_EQ(ParseFriendAliasChange(message.data(), uint32_t(message.size()), &source, &id, alias), 1);
    EXPECT_EQ(source, 77);
    EXPECT_EQ(id, 5);
    EXPECT_EQ(std::string(alias), std::string(318, 'a'));
    EXPECT_EQ(alias[319], 'z');

    // Sixteen bytes hold no friend id; another id is not an alias message.
    std::vector<uint8_t> bare = friendwire::Header(0xF1000F0D);
    EXPECT_EQ(ParseFriendAliasChange(bare.data(), uint32_t(bare.size()), &source, &id, alias), 0);
    std::vector<uint8_t> other = friendwire::Records(0xF1000F04, {{9, 9}});
    id = 3;
    EXPECT_EQ(ParseFriendAliasChange(other.data(), uint32_t(other.size()), &source, &id, alias), 0);
    EXPECT_EQ(id, 3);
    // An id and no text: the alias is empty.
    std::vector<uint8_t> noText = friendwire::Records(0xF1000F0C, {{8}});
    ASSERT_EQ(ParseFriendAliasChange(noText.data(), uint32_t(noText.size()), &source, &id, alias), 1);
    EXPECT_EQ(id, 8);
    EXPECT_STREQ(alias, "");
}
