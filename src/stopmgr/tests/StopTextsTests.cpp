/*
 * Checks the texts made from a stop record and the setters that fill one. Place builds a record
 * from a few text fields, and Display and Short run the formatters into local buffers and return
 * what was written. The cases cover which parts a style picks, what stands in for missing ones,
 * and how texts are cut to their buffer or field. One test switches the locale of the process and
 * has to put it back.
 */
#include "stopmgr/StopTexts.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "StopTestSupport.h"

namespace {

using stoptest::SetText;

class StopTextsTest : public stoptest::StopFixture {
protected:
    // Fields not named here keep their reset values, so a test sets the position or type itself
    // when the text depends on it. SetText cuts what does not fit.
    static StopRecord Place(const std::u16string& name, const std::u16string& address, const std::u16string& city,
                            const std::u16string& state, const std::u16string& zip) {
        StopRecord s;
        ResetStopRecord(&s);
        SetText(s.Name, StopRecord::kNameUnits, name);
        SetText(s.Address, StopRecord::kAddressUnits, address);
        SetText(s.City, StopRecord::kCityUnits, city);
        SetText(s.State, StopRecord::kStateUnits, state);
        SetText(s.Zip, StopRecord::kZipUnits, zip);
        return s;
    }
    static std::u16string Display(const StopRecord& s, int32_t style, bool withState = true) {
        char16_t buffer[kStopDisplayNameUnits];
        StopRecord_GetDisplayName(&s, buffer, kStopDisplayNameUnits, style, withState);
        // The returned string is a copy up to the terminating zero, so the local buffer may go.
        return buffer;
    }
    static std::u16string Short(const StopRecord& s) {
        char16_t buffer[256];
        StopRecord_GetShortText(&s, buffer, 256);
        return buffer;
    }
};

TEST_F(StopTextsTest, DisplayStylesPickTheirParts) {
    const StopRecord full = Place(u"Cafe", u"1 Main St", u"Springfield", u"IL", u"62701");
    const StopRecord cityOnly = Place(u"", u"", u"Springfield", u"IL", u"");
    const StopRecord zipOnly = Place(u"", u"", u"", u"", u"62701");
    struct Case {
        const StopRecord* stop;
        int32_t style;
        bool withState;
        std::u16string text;
    };
    // An empty part is left out together with its separator. kFirstPart takes the first part
    // present: the name, else the city with its state, else the zip. kNameAddress falls back to
    // the city when it has neither name nor address, and the unknown style 9 gives the same text
    // as kNameAddressPlace.
    const Case cases[] = {
        {&full, StopDisplayStyle::kFirstPart, true, u"Cafe"},
        {&cityOnly, StopDisplayStyle::kFirstPart, true, u"Springfield, IL"},
        {&cityOnly, StopDisplayStyle::kFirstPart, false, u"Springfield"},
        {&zipOnly, StopDisplayStyle::kFirstPart, true, u"62701"},
        {&full, StopDisplayStyle::kNameAddressPlace, true, u"Cafe, 1 Main St, Springfield, IL 62701"},
        {&full, StopDisplayStyle::kNameAddress, true, u"Cafe, 1 Main St"},
        {&cityOnly, StopDisplayStyle::kNameAddress, true, u"Springfield, IL"},
        {&cityOnly, StopDisplayStyle::kNameOrCity, true, u"Springfield, IL"},
        {&full, StopDisplayStyle::kAddressPlace, true, u"1 Main St, Springfield, IL 62701"},
        {&full, 9, true, u"Cafe, 1 Main St, Springfield, IL 62701"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Display(*c.stop, c.style, c.withState), c.text) << c.style;

    // Five units hold the four letters of "Cafe" and the zero. The narrow buffer of 8 likewise
    // holds the seven characters of "Cafe, 1" and its zero.
    char16_t small[5];
    StopRecord_GetDisplayName(&full, small, 5, StopDisplayStyle::kNameAddressPlace, true);
    EXPECT_EQ(std::u16string(small), u"Cafe") << "cut and terminated";
    char narrow[8];
    StopRecord_GetDisplayNameNarrow(&full, narrow, sizeof narrow, StopDisplayStyle::kNameAddressPlace);
    EXPECT_EQ(std::string(narrow), "Cafe, 1");
}

TEST_F(StopTextsTest, CoordinatesAreWrittenWithAPointWhateverTheLocale) {
    StopRecord s = Place(u"", u"", u"", u"", u"");
    s.Type = kStopTypeCoordinates;
    // Positions are in millionths of a degree, so 40500000 reads 40.500000. In the short text the
    // sign turns into a letter: -74000000 becomes 74.000000W.
    s.Latitude = 40500000;
    s.Longitude = -74000000;
    EXPECT_EQ(Short(s), u"40.500000N,74.000000W");
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied at once, because the next setlocale call may overwrite the string behind the pointer.
    const std::string saved = previous ? previous : "C";
    // German writes a decimal comma, which would show up in the text. Where this locale is not
    // installed the call returns null and the block is skipped.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr) {
        EXPECT_EQ(Short(s), u"40.500000N,74.000000W");
        StopRecord bare = Place(u"", u"", u"", u"", u"");
        // Describe keeps the sign and adds no letter, unlike the short text.
        bare.Latitude = -33868800;
        bare.Longitude = 151209300;
        EXPECT_EQ(std::u16string(StopRecord_Describe(&bare, true, false).GetBuffer()),
                  u"Lat: -33.868800\nLon: 151.209300");
        // The locale belongs to the whole process, so it must not stay changed for later tests.
        std::setlocale(LC_ALL, saved.c_str());
    }
    // Zero counts as north and east.
    s.Latitude = 0;
    s.Longitude = 0;
    EXPECT_EQ(Short(s), u"0.000000N,0.000000E");
    // With the address type the short text is the address, and the position is not written.
    s.Type = kStopTypeAddress;
    SetText(s.Address, StopRecord::kAddressUnits, u"5 Elm St");
    EXPECT_EQ(Short(s), u"5 Elm St");
}

TEST_F(StopTextsTest, DescribeJoinsLinesAndFallsBackToTheCoordinates) {
    StopRecord s = Place(u"Home", u"1 Main St", u"Springfield", u"IL", u"62701");
    // The stop has a position, yet any text line is enough to keep the coordinates out; the same
    // goes for the name alone below.
    s.Latitude = 1;
    EXPECT_EQ(std::u16string(StopRecord_Describe(&s, true, false).GetBuffer()),
              u"Home\n1 Main St\nSpringfield, IL 62701");
    StopRecord named = Place(u"Home", u"", u"", u"", u"");
    named.Latitude = 40000000;
    EXPECT_EQ(std::u16string(StopRecord_Describe(&named, true, false).GetBuffer()), u"Home");
    StopRecord bare = Place(u"", u"", u"", u"", u"");
    bare.Latitude = 40500000;
    bare.Longitude = -74000000;
    EXPECT_EQ(std::u16string(StopRecord_Describe(&bare, false, false).GetBuffer()),
              u"Lat: 40.500000\nLon: -74.000000");
    EXPECT_EQ(StopRecord_Describe(&bare, false, true).GetLength(), 0u)
        << "the short text counts as a line, even an empty one";
}

TEST_F(StopTextsTest, SettersConvertAndCutAtTheField) {
    StopRecord s;
    ResetStopRecord(&s);
    // The whole input decides the conversion. This one is not valid UTF-8, so each byte becomes
    // one unit, and the fourth, 0x42, no longer fits the three units of the state.
    StopRecord_SetStateUtf8(&s, "\xE9\xFF\x41\x42", -1); // not UTF-8: bytes widened one by one
    EXPECT_EQ(std::u16string(s.State), (std::u16string{0xE9, 0xFF, 0x41}));
    // Valid UTF-8: C3 BC becomes a single unit. The cut is made after the conversion, so three
    // characters fit; cut by bytes, the r would be lost.
    StopRecord_SetStateUtf8(&s, "Z\xC3\xBCrich", -1);
    EXPECT_EQ(std::u16string(s.State), u"Z\u00fcr");
    StopRecord_SetZipUtf8(&s, "123456789012345");
    EXPECT_EQ(std::u16string(s.Zip), u"12345678901");
    // A length of -1 takes the text up to its zero, of which 31 units fit. The 6 below takes just
    // the first six bytes, and nothing of the longer city shows behind them.
    StopRecord_SetCity(&s, std::string(40, 'x').c_str(), -1);
    EXPECT_EQ(std::u16string(s.City), std::u16string(31, u'x'));
    StopRecord_SetCity(&s, "Berlin Mitte", 6);
    EXPECT_EQ(std::u16string(s.City), u"Berlin");
    char city[64];
    StopRecord_GetCityNarrow(&s, city, sizeof city);
    EXPECT_EQ(std::string(city), "Berlin");

    LiveAddressRecord live{};
    SetText(live.Address, LiveAddressRecord::kAddressUnits, u"2 Oak Ave");
    SetText(live.City, LiveAddressRecord::kCityUnits, u"Dover");
    live.Longitude = -75500000;
    live.Latitude = 39100000;
    live.Grid = 12;
    live.Link = 3;
    live.Percent = 250;
    live.Version = 9;
    // Fills the first attachment slot from the live record and leaves the second at its reset
    // value of -1. The record was in use before, so its former contents must not show through.
    StopRecord_FromLiveAddress(&live, &s);
    EXPECT_EQ(std::u16string(s.Name), u"");
    EXPECT_EQ(std::u16string(s.Address), u"2 Oak Ave");
    EXPECT_EQ(s.Grid[0], 12);
    EXPECT_EQ(s.Percent[0], 250);
    EXPECT_EQ(s.Version, 9);
    EXPECT_EQ(s.Grid[1], -1);
}

} // namespace
