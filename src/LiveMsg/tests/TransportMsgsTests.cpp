/*
 * Checks the header and the messenger's own messages against their byte layout and by reading them
 * back. Written serializes a record and keeps as many bytes as Write answered; the tests then look
 * at offsets or read the bytes into another record. Lengths one byte short must be refused, and
 * the login messages are cut at every possible length.
 */
#include "LiveMsg/TransportMsgs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The 0xEE filler makes a byte that Write skipped stand out, where a zero could pass for a real
// value. A refused Write gives an empty vector.
template <class T> Bytes Written(const T& m, uint32_t capacity = 256) {
    Bytes out(capacity, 0xEE);
    out.resize(m.Write(out.data(), capacity));
    return out;
}

TEST(MsgHeaderWire, FieldsAtTheirOffsets) {
    MsgHeader h(0xF1000201, 7);
    h.source = -2;
    h.ackByte = 0xFF;
    h.flags = MSGFLAG_PRIORITY | MSGFLAG_COMPRESSED;
    uint8_t out[16];
    h.Write(out);
    // Little-endian: the id 0xF1000201 starts with 0x01, and -2 becomes FE FF FF FF. The array was
    // not initialized, so the two zeros at the end must come from Write.
    const Bytes expected = {0x01, 0x02, 0x00, 0xF1, 0xFE, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0, 0xFF, 0x09, 0, 0};
    EXPECT_EQ(Bytes(out, out + 16), expected);
    MsgHeader r;
    EXPECT_FALSE(r.Read(out, 15));
    ASSERT_TRUE(r.Read(out, 16));
    EXPECT_EQ(r.id, h.id);
    EXPECT_EQ(r.source, -2);
    EXPECT_EQ(r.destination, 7);
    EXPECT_EQ(r.flags, 0x09);
}

TEST(TransportMsgs, UserIds) {
    UserIdsMsg m;
    // Ids with the top bit set are negative as int32_t; the same 32 bits have to come back.
    m.header.destination = int32_t(0x80000065);
    m.assignedId = int32_t(0x80000065);
    const Bytes b = Written(m);
    ASSERT_EQ(b.size(), 44u);
    EXPECT_EQ(msgwire::GetI32(&b[20]), int32_t(0x80000065));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(msgwire::GetI32(&b[24 + 4 * i]), -1);
    EXPECT_EQ(msgwire::GetU32(&b[40]), 4u);

    UserIdsMsg r;
    EXPECT_FALSE(r.Read(b.data(), 43));
    ASSERT_TRUE(r.Read(b.data(), 44));
    EXPECT_EQ(r.assignedId, m.assignedId);
    Bytes bad = b;
    // Five groups do not fit the four slots, so Read refuses although the length is right.
    msgwire::PutU32(&bad[40], 5);
    EXPECT_FALSE(r.Read(bad.data(), uint32_t(bad.size())));
}

// Fills the extended fields for both ids, so a plain "Login" shows that they stay off the wire.
// The empty login name covers a text that consists of its count alone.
LoginMsg SampleLogin(uint32_t id) {
    LoginMsg m;
    m.header.id = id;
    SetTextField(m.screenName, "driver");
    SetTextField(m.deviceId, "dev-1");
    SetTextField(m.loginName, "");
    SetTextField(m.password, "s3cret");
    m.loginType = kLoginTypeNamed;
    m.roleWord = 0x0001;
    m.deviceType = 2;
    m.vehicleType = 3;
    m.loginFlags = kLoginFlagFeature | kLoginFlagCompression;
    SetTextField(m.platformName, "Linux");
    return m;
}

TEST(TransportMsgs, LoginRoundTripsAndItsSizes) {
    for (uint32_t id : {MSG_ID_Login, MSG_ID_LoginExt}) {
        const LoginMsg m = SampleLogin(id);
        const Bytes b = Written(m);
        // Texts with their NULs: 7 + 6 + 0 + 7, platform 6.
        const uint32_t texts = 7 + 6 + 0 + 7 + (id == MSG_ID_LoginExt ? 6 : 0);
        const uint32_t fixed = id == MSG_ID_LoginExt ? kLoginExtFixedBytes : kLoginFixedBytes;
        // Plain: 32 + 20 = 52 bytes. Extended: 38 + 26 = 64. The counts in front of the texts are
        // part of the fixed sizes.
        EXPECT_EQ(b.size(), fixed + texts);
        EXPECT_EQ(m.WireSize(), b.size());
        LoginMsg r;
        ASSERT_TRUE(r.Read(b.data(), uint32_t(b.size())));
        // Writing the record again and comparing bytes covers every field on the wire in one
        // check.
        EXPECT_EQ(Written(r), b);
        EXPECT_STREQ(r.password.text.GetNarrowText(), "s3cret");
        EXPECT_EQ(r.vehicleType, 3);
        // Cut anywhere, the read fails and the record stays as it was.
        for (size_t n = 0; n < b.size(); ++n) {
            Bytes cut(b.begin(), b.begin() + long(n));
            LoginMsg c = SampleLogin(MSG_ID_Login);
            EXPECT_FALSE(c.Read(cut.data(), uint32_t(n))) << n;
            EXPECT_STREQ(c.screenName.text.GetNarrowText(), "driver");
        }
    }
    Bytes other = Written(SampleLogin(MSG_ID_Login));
    // Changes just the id, the first four bytes. The body is still a complete login, so the
    // refusal comes from the id alone.
    msgwire::PutU32(other.data(), MSG_ID_Ping);
    LoginMsg r;
    EXPECT_FALSE(r.Read(other.data(), uint32_t(other.size())));
}

TEST(TransportMsgs, WordMessages) {
    struct Case {
        WordMsg m;
        uint32_t id;
        int32_t value;
    };
    // The three acknowledgements show the sign extension on both sides of 127: 1 stays 1, while
    // 128 becomes -128 and 0xFF becomes -1.
    const Case cases[] = {
        {MakeAckMsg(0xFF, 5), MSG_ID_Ack, -1},
        {MakeAckMsg(1, 5), MSG_ID_Ack, 1},
        {MakeAckMsg(128, 5), MSG_ID_Ack, -128},
        {MakeDisconnectMsg(int32_t(0x80000002), -1), MSG_ID_Disconnect, int32_t(0x80000002)},
        {MakePingMsg(-1), MSG_ID_Ping, 0},
    };
    for (const Case& c : cases) {
        const Bytes b = Written(c.m);
        ASSERT_EQ(b.size(), 20u);
        EXPECT_EQ(msgwire::GetU32(&b[0]), c.id);
        // Offset 4 is the source, which the Make functions leave at the header's default of -1.
        EXPECT_EQ(msgwire::GetI32(&b[4]), -1);
        EXPECT_EQ(msgwire::GetI32(&b[16]), c.value);
        WordMsg r;
        EXPECT_FALSE(r.Read(b.data(), 19));
        ASSERT_TRUE(r.Read(b.data(), 20));
        EXPECT_EQ(r.value, c.value);
    }
}

TEST(TransportMsgs, GenericData) {
    GenericDataMsg m;
    m.header.destination = 3;
    m.dataId = kGenericDataCompression;
    m.value = 1;
    const Bytes b = Written(m);
    ASSERT_EQ(b.size(), 28u);
    EXPECT_EQ(msgwire::GetI32(&b[16]), 19);
    GenericDataMsg r;
    // 27 is one byte short of the 28 that header and three words take.
    EXPECT_FALSE(r.Read(b.data(), 27));
    ASSERT_TRUE(r.Read(b.data(), 28));
    EXPECT_EQ(r.value, 1);
    EXPECT_EQ(r.header.destination, 3);
}

} // namespace
