/*
 * Checks how place records keep, cut, convert and print their texts. A POIRecord is filled through
 * SetField and SetName or from a StopRecord, then followed outward: FillStop makes a stop of it,
 * Describe display lines, POIDetailRecord a parsed address and POIInfoRecord::From fixed-size
 * fields. One test sends POIAttributes through its text form and back.
 */
#include "poi/POIRecords.h"

#include <gtest/gtest.h>

#include <string>

#include "POITestSupport.h"
#include "poi/POIAttributes.h"

namespace {

using poitest::U;

class POIRecordTest : public poitest::PlacesFixture {};

TEST_F(POIRecordTest, FieldsKeepTheirTextUnlessGivenOneAndNamesClear) {
    POIRecord* r = new POIRecord(3, 1);
    // Length -1 takes the whole text. A null text or length 0 leaves a field as it was, while a
    // null name clears the name.
    r->SetField('A', "1 Main St", -1);
    r->SetField('A', nullptr, -1);
    r->SetField('A', "ignored", 0);
    EXPECT_STREQ(r->GetField('A'), "1 Main St");
    r->SetField('P', "5551234", 3);
    EXPECT_STREQ(r->GetField('P'), "555");
    r->SetField('Q', "nowhere", -1);
    EXPECT_EQ(r->GetField('Q'), POIEmptyText());
    EXPECT_EQ(r->GetField('Z'), POIEmptyText()) << "absent texts share the empty text";
    r->SetName("Cafe", -1);
    r->SetName(nullptr, -1);
    EXPECT_EQ(r->Name(), POIEmptyText());
    delete r;
}

TEST_F(POIRecordTest, RecordsFromAStopCutTheirTextsAtACharacter) {
    StopRecord stop;
    ResetStopRecord(&stop);
    for (int i = 0; i < 200; ++i)
        stop.Name[i] = u'\u00e9'; // two bytes each: 400 bytes
    stop.Longitude = 7420000;
    stop.Latitude = 43730000;
    stop.Grid[0] = 9;
    POIRecord* r = new POIRecord(0, 2, stop, 55);
    // 127 characters of two bytes make 254; the 128th would end at byte 256.
    EXPECT_EQ(std::string(r->Name()).size(), 254u) << "255 bytes would cut a character";
    EXPECT_EQ(r->x, 7420000);
    EXPECT_EQ(r->gridId, 9);
    EXPECT_EQ(r->typeCode, 55);

    StopRecord out;
    r->typeCode = 2003;
    POIRecord::FillStop(&out, *r);
    EXPECT_EQ(out.Code, 2);
    EXPECT_EQ(U([&] {
                  CWideString s;
                  s.Assign(out.Name);
                  return s;
              }()),
              std::u16string(127, u'\u00e9'))
        << "what the record kept";
    r->typeCode = 2004;
    POIRecord::FillStop(&out, *r);
    EXPECT_EQ(out.Code, 3);
    r->typeCode = 17;
    // 0xE9 would open a three-byte UTF-8 sequence, which the letter t cannot continue.
    r->SetName("\xE9t\xE9", -1); // not UTF-8: the code page
    POIRecord::FillStop(&out, *r);
    EXPECT_EQ(out.Code, 1);
    EXPECT_EQ(std::u16string(out.Name), u"\u00e9t\u00e9");
    delete r;
}

TEST_F(POIRecordTest, DescribeStartsWithTheFirstPartPresent) {
    POIRecord* r = new POIRecord(0, 0);
    r->SetField('A', "1 Main St", -1);
    r->SetField('P', "555", -1);
    EXPECT_EQ(U(r->Describe(true, false, true)), u"1 Main St\n555");
    r->SetName("Cafe", -1);
    EXPECT_EQ(U(r->Describe(true, false, false)), u"Cafe\n1 Main St");
    POIDetailRecord* detail = new POIDetailRecord(*r);
    // The leading number goes to houseNumber and the rest becomes the one street.
    EXPECT_EQ(detail->houseNumber, 1);
    ASSERT_EQ(detail->streets.Count(), 1u);
    EXPECT_STREQ(detail->streets.GetAt(0)->text, "Main St");
    EXPECT_STREQ(detail->phone, "555");
    POIDetailRecord* copy = new POIDetailRecord(*detail);
    EXPECT_EQ(copy->address, detail->address) << "the address is shared";
    delete detail;
    delete copy;
    delete r;
}

TEST_F(POIRecordTest, AttributesRoundTripThroughTheirText) {
    POIAttributes a;
    // The quote, the ampersand and the angle bracket are reserved in markup, so printing must
    // escape them and parsing undo it.
    a.Set("Misc", "a&b\"<c");
    a.Set("HseNum", "70000");
    const CNarrowString text = a.GetText();
    const std::string printed = text.GetBuffer();
    EXPECT_EQ(printed.substr(printed.size() - 6), "</poi>");
    POIAttributes b;
    // Reading ends at the end tag, so the broken tag behind it does not count.
    ASSERT_TRUE(b.Parse((printed + "trailing <junk").c_str()));
    EXPECT_STREQ(b.Get("Misc").GetBuffer(), "a&b\"<c");
    EXPECT_STREQ(b.Get("HseNum").GetBuffer(), "70000");
    EXPECT_TRUE(b.Get("VP").IsEmpty());

    const std::string bad[] = {"<poi HseNum=\"1\"/>", "<poi a=\"x></poi>", std::string(4096, '<') + "</poi>",
                               "</poi>", "",
                               // A nested place element: what it prints would be cut at the inner end tag.
                               "<poi a=\"1\"><poi b=\"2\">x</poi\t>y</poi>"};
    // A refused text must leave no attributes behind. The first one closes itself and has no end
    // tag; the second leaves a quote open.
    for (const std::string& t : bad) {
        POIAttributes c;
        EXPECT_FALSE(c.Parse(t.c_str())) << t.substr(0, 20);
        EXPECT_TRUE(c.GetText().IsEmpty());
    }
    POIAttributes none;
    EXPECT_FALSE(none.Parse(nullptr));
}

TEST_F(POIRecordTest, TheDrawersCopyCutsEveryTextToItsField) {
    POIRecord* r = new POIRecord(1, 2);
    r->SetField('C', std::string(40, 'c').c_str(), -1);
    r->SetField('Z', "1234567890123", -1);
    const POIInfoRecord info = POIInfoRecord::From(*r);
    // std::string reads up to the zero, so this also proves that a cut text is terminated.
    EXPECT_EQ(std::string(info.city), std::string(31, 'c'));
    EXPECT_EQ(std::string(info.postcode), "123456789");
    EXPECT_EQ(info.county[0], 0);
    delete r;
}

} // namespace
