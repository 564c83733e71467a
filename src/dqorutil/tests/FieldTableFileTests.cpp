#include <gtest/gtest.h>

#include <string>

#include "DeviceFixture.h"
#include "dqorutil/CFileStream.h"
#include "dqorutil/FileFunctions.h"
#include "dqorutil/StopRecord.h"

namespace {

class FieldTableFile : public DeviceFixture {};

void Name(StopRecord& r, const char16_t* text) {
    size_t i = 0;
    for (; text[i] && i + 1 < sizeof(r.Name) / sizeof(r.Name[0]); ++i)
        r.Name[i] = text[i];
    r.Name[i] = 0;
}

} // namespace

TEST_F(FieldTableFile, BlocksRoundTripThroughAFileStreamInTurn) {
    StopRecord first, second;
    ResetStopRecord(&first);
    ResetStopRecord(&second);
    Name(first, u"Home\r\nGate 2");
    Name(second, u"Office");
    first.Longitude = -122419416;
    second.Latitude = 37774929;

    CFileStream* out = File_OpenA("\\save\\stops.lst", kOpenWrite, kKindBinary);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(FieldTable_WriteBlock(StopRecordFieldTable, out, &first, u"Start Stop"), 1);
    EXPECT_EQ(FieldTable_WriteBlock(StopRecordFieldTable, out, &second, u"Start Stop"), 1);
    File_Close(out);

    CFileStream* in = File_OpenA("\\save\\stops.lst", kOpenRead, kKindBinary);
    ASSERT_NE(in, nullptr);
    StopRecord a, b, c;
    ResetStopRecord(&a);
    ResetStopRecord(&b);
    ResetStopRecord(&c);
    EXPECT_EQ(FieldTable_ReadBlock(StopRecordFieldTable, in, &a), 1);
    EXPECT_EQ(FieldTable_ReadBlock(StopRecordFieldTable, in, &b), 1);
    EXPECT_EQ(FieldTable_ReadBlock(StopRecordFieldTable, in, &c), 0) << "the file ends";
    File_Close(in);
    EXPECT_EQ(StopRecord_Compare(&a, &first), 0);
    EXPECT_EQ(StopRecord_Compare(&b, &second), 0);
    EXPECT_EQ(std::u16string(a.Name), u"Home\r\nGate 2");

    EXPECT_EQ(FieldTable_WriteBlock(StopRecordFieldTable, static_cast<CFileStream*>(nullptr), &first,
                                    u"Start Stop"),
              0);
}
