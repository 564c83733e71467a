/*
 * Checks that the text lines of the region files turn into records and back without loss:
 * countries, regions, states, access rules, and the cutting of raw data into lines. The usual path
 * is to build a line with a helper of RegionTestFiles.h, parse it, compare the fields and write
 * the record again, so that a shift of one column shows as a wrong field or a changed line. Result
 * codes are compared as well, because a refused line must differ from an accepted one with empty
 * fields. The tests share no state and touch no files.
 */
#include "region/RegionFileFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RegionTestFiles.h"
#include "dqorutil/EncodingConversion.h"

using namespace region;
using namespace region::regionfile;
using regiontest::CountryLine;
using regiontest::RegionLine;
using regiontest::StateLine;

namespace {

// The records keep codes in char16_t arrays, which a plain comparison would compare by address; as
// a std::u16string they are compared by content.
std::u16string U(const char16_t* text) {
    return text;
}

// The length -1 has the text converted up to its terminating 0, so the sizes of the name fields
// need not be passed.
std::string Narrow(const CWideString& text) {
    char out[256];
    WideToNarrow(text.GetBuffer(), -1, out, sizeof out);
    return out;
}

// Gives back the record even when the line is refused; a test that expects a refusal must pass
// result, since the record alone does not tell.
CountryRecord ParseCountry(const std::string& line, int32_t* result = nullptr) {
    CountryRecord record;
    int32_t r = ParseCountryLine(line.data(), uint32_t(line.size()), record);
    if (result) *result = r;
    return record;
}

// The returned string ends at the first 0 in the buffer, so a zero byte written in the middle of a
// line shows as a line that is too short.
std::string FormatCountry(const CountryRecord& record) {
    char out[kFormattedLineBytes];
    FormatCountryLine(record, out, sizeof out);
    return out;
}

// Takes off a mixed or repeated run of CR and LF at the end only; an empty line stays empty
// because the test for empty comes before back().
std::string Strip(std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    return line;
}

TEST(CountryLineTest, FullLineGivesEveryField) {
    CountryRecord c = ParseCountry(
        CountryLine("United Kingdom", "GBR", 826, "GB", 212, "UK", "EU", 'L', 1, false, "GB", 'A', true));
    EXPECT_EQ(Narrow(c.name), "United Kingdom");
    EXPECT_EQ(U(c.iso3Code), u"GBR");
    EXPECT_EQ(c.numericCode, 826);
    EXPECT_EQ(U(c.shortCode), u"GB");
    EXPECT_EQ(c.code, 212);
    EXPECT_EQ(U(c.euCode), u"UK");
    EXPECT_EQ(U(c.regionCode), u"EU");
    EXPECT_EQ(c.side, 'L');
    EXPECT_TRUE(c.present);
    EXPECT_FALSE(c.showsRoutePrefix);
    EXPECT_EQ(U(c.iso2Code), u"GB");
    EXPECT_EQ(c.addressOrder, 'A');
    EXPECT_TRUE(c.postcodeFirst);
    // No truck limits are passed to CountryLine: they are set from the country code, and 212 is a
    // code without any.
    EXPECT_EQ(c.truckDefault[0], kNoTruckLimit);
}

TEST(CountryLineTest, SeventyCharactersCarryNoLaterFieldsAndWriteThemBackPlain) {
    std::string full =
        CountryLine("Chile", "CHL", 152, "RCH", 44, "RCH", "SA", 'R', 1, false, "CL", 'A', true);
    // Columns 0 to 69 hold everything up to the present flag. The prefix letter, the alpha-2 code,
    // the address order and the postcode letter come later and are lost here.
    std::string line = full.substr(0, 70);
    CountryRecord c = ParseCountry(line);
    EXPECT_TRUE(c.present);
    // The full line was built with false, so true can only be the default for a line that ends
    // before column 71.
    EXPECT_TRUE(c.showsRoutePrefix);
    EXPECT_EQ(U(c.iso2Code), u"");
    EXPECT_EQ(c.addressOrder, ' ');
    EXPECT_FALSE(c.postcodeFirst);

    std::string written = FormatCountry(c);
    EXPECT_EQ(written.substr(0, 70), line);
    // The defaults are written out in full: a blank at 70, Y at 71, thirteen blanks for columns 72
    // to 84, C at 85 and the line end, which makes 88 characters.
    EXPECT_EQ(written.substr(70), " Y" + std::string(13, ' ') + "C\r\n")
        << "Y/N at 71, iso2 73-74, order 76, P/C 85";
}

TEST(CountryLineTest, RoutePrefixLetterIgnoresCase) {
    std::string line = CountryLine("Italia", "ITA", 380, "I", 100, "I", "EU", 'R', 1, true, "IT", ' ', false);
    for (char letter : {'N', 'n'}) {
        // Column 71 is the prefix letter, counted from 0; the rest of the line stays as built, so
        // the flag can change for no other reason.
        line[71] = letter;
        EXPECT_FALSE(ParseCountry(line).showsRoutePrefix) << letter;
    }
    line[71] = 'y';
    EXPECT_TRUE(ParseCountry(line).showsRoutePrefix);
}

TEST(CountryLineTest, WrittenLineHasTheFilesLayout) {
    struct Case {
        const char* name;
        const char* region;
        const char* iso2;
        char order;
        bool prefix, postcodeFirst;
    } cases[] = {{"United States", "NA", "US", ' ', true, false},
                 {"Deutschland", "EU", "DE", 'A', false, true}};
    for (const Case& k : cases) {
        // 65535 and 255 are the largest numeric code and country code that fit, so both number
        // columns are tried at full width, together with a three-letter EU code.
        std::string line = CountryLine(k.name, "ABC", 65535, "XY", 255, "EUC", k.region, 'R', 1, k.prefix,
                                       k.iso2, k.order, k.postcodeFirst);
        EXPECT_EQ(FormatCountry(ParseCountry(line)), line) << k.name;
    }
}

// A region code of one or three characters, a side that was never read and a name longer than its
// columns must not move the columns after them, or the line reads back as another country.
TEST(CountryLineTest, WriterKeepsColumnsForOddFields) {
    CountryRecord c;
    c.name.Assign(u"A name that is much longer than its forty columns");
    std::u16string codes[] = {u"X", u"EUR"};
    for (const std::u16string& code : codes) {
        // The record is used again for the second code, so the terminator has to be set at the new
        // length. "EUR" takes three characters and the 0 a fourth.
        std::copy(code.begin(), code.end(), c.regionCode);
        c.regionCode[code.size()] = 0;
        c.code = 17;
        c.side = 0;
        c.present = true;
        c.iso2Code[0] = u'Q';
        c.iso2Code[1] = 0;
        c.postcodeFirst = true;
        std::string written = FormatCountry(c);
        ASSERT_EQ(written.find('\0'), std::string::npos);
        // 86 columns and the line end. A side of 0 written as it is would end the string early and
        // fail here.
        EXPECT_EQ(written.size(), 88u);
        CountryRecord back = ParseCountry(written);
        EXPECT_EQ(U(back.regionCode), code);
        // Exactly the first 40 characters of the name; the cut falls inside "forty".
        EXPECT_EQ(Narrow(back.name), "A name that is much longer than its fort");
        EXPECT_EQ(back.code, 17);
        EXPECT_TRUE(back.present);
        EXPECT_EQ(U(back.iso2Code), u"Q");
        EXPECT_TRUE(back.postcodeFirst);
        // What was cut or replaced on the first writing must not change again on the second.
        EXPECT_EQ(FormatCountry(back), written);
    }
}

// A record made by a program rather than read from a file may hold a lone surrogate: the line must
// still be written whole.
TEST(CountryLineTest, LoneSurrogateDoesNotCutTheLine) {
    CountryRecord c;
    // 0xD800 is half of a surrogate pair and has no UTF-8 form. It must come back as one '?', so
    // that the name keeps its three characters and the later columns their places.
    const char16_t name[] = {u'A', 0xD800, u'B', 0};
    c.name.Assign(name);
    c.code = 12;
    c.postcodeFirst = true;
    CountryRecord back = ParseCountry(FormatCountry(c));
    EXPECT_EQ(U(back.name.GetBuffer()), u"A?B");
    EXPECT_EQ(back.code, 12);
    // The postcode letter is in the last column, so reading it back shows that the line was
    // written to its end.
    EXPECT_TRUE(back.postcodeFirst);
}

TEST(CountryLineTest, NamesInEitherEncodingKeepTheirColumns) {
    // 0xF4 is the o with circumflex in code page 1252, and on its own it is no valid UTF-8, which
    // lets the parser tell the two encodings apart.
    std::string cp1252 =
        CountryLine("C\xf4te d'Ivoire", "CIV", 384, "CI", 53, "CI", "AF", 'R', 1, true, "CI", ' ', false);
    CountryRecord c = ParseCountry(cp1252);
    EXPECT_EQ(U(c.name.GetBuffer()), u"C\u00f4te d'Ivoire");
    EXPECT_EQ(c.code, 53);
    EXPECT_EQ(U(c.iso2Code), u"CI");
    // Written as UTF-8, the columns count characters, so the line reads back the same.
    std::string utf8 = FormatCountry(c);
    // The name now takes 14 bytes for its 13 characters. A reader that counted bytes would find
    // each later field one column too far left.
    EXPECT_NE(utf8.find("C\xc3\xb4te"), std::string::npos);
    CountryRecord back = ParseCountry(utf8);
    EXPECT_EQ(U(back.name.GetBuffer()), U(c.name.GetBuffer()));
    EXPECT_EQ(back.numericCode, 384);
    EXPECT_EQ(U(back.iso2Code), u"CI");
}

TEST(CountryLineTest, CodesOutsideTheTableAreRefused) {
    int32_t result = 0;
    // 256 is the first code past the highest one, 255; the negative code below is the other end of
    // the range.
    ParseCountry(CountryLine("Nowhere", "NOW", 1, "NW", 256, "NW", "EU", 'R', 1, true, "NW", ' ', false),
                 &result);
    EXPECT_EQ(result, kLineCodeOutOfRange);
    ParseCountry(CountryLine("Nowhere", "NOW", 1, "NW", -3, "NW", "EU", 'R', 1, true, "NW", ' ', false),
                 &result);
    EXPECT_EQ(result, kLineCodeOutOfRange);
    // The line is made by hand because the number needs ten columns: it starts at column 43 and
    // the country code 5 ends the line at column 59. Only the numeric code is dropped; the country
    // itself is still read.
    CountryRecord big = ParseCountry(std::string(43, ' ') + "9999999999 XX   5", &result);
    EXPECT_EQ(result, kLineParsed);
    EXPECT_EQ(big.numericCode, 0) << "a numeric code past 16 bits is not cut into another one";
}

TEST(CountryLineTest, TruckDefaultsFollowTheCode) {
    struct Case {
        int code;
        int32_t limits[4];
    } cases[] = {{224, {48, 96, 162, 8000}},
                 {37, {53, 102, 162, 8708}},
                 {80, {kNoTruckLimit, kNoTruckLimit, kNoTruckLimit, kNoTruckLimit}}};
    // Name and region are the same for all three lines, so the limits can depend on nothing but
    // the code: 80 gets none although its line says NA.
    for (const Case& k : cases) {
        CountryRecord c =
            ParseCountry(CountryLine("X", "XXX", 1, "X", k.code, "X", "NA", 'R', 1, true, "XX", ' ', false));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.truckDefault[i], k.limits[i]) << k.code << " " << i;
    }
}

TEST(RegionLineTest, FlagsSitAtFixedColumns) {
    RegionRecord r;
    // The two blanks before the name must be dropped in the record without moving the columns
    // after it.
    std::string line = RegionLine("  Europe", "EU", 3, 1, 0);
    ASSERT_EQ(ParseRegionLine(line.data(), uint32_t(line.size()), r), kLineParsed);
    EXPECT_EQ(Narrow(r.name), "Europe");
    EXPECT_EQ(Narrow(r.code), "EU");
    EXPECT_EQ(r.number, 3);
    EXPECT_TRUE(r.present);
    EXPECT_FALSE(r.current);

    // The name fills 16 columns, the code is at 16, the number at 20 and the present flag at 22,
    // which is the last character of the line.
    std::string shortLine = "Oceania         OC  5 1";
    ASSERT_EQ(ParseRegionLine(shortLine.data(), uint32_t(shortLine.size()), r), kLineParsed);
    EXPECT_TRUE(r.present);
    EXPECT_FALSE(r.current) << "a line of 23 characters carries no current flag";

    // The flags follow a one-digit number; a longer one cannot be stored with them.
    std::string twoDigits = RegionLine("Far", "FR", 12, 1, 0);
    EXPECT_EQ(ParseRegionLine(twoDigits.data(), uint32_t(twoDigits.size()), r), kLineCodeOutOfRange);
}

TEST(RegionLineTest, WrittenLineHasTheFilesLayout) {
    RegionRecord r;
    r.name.Assign(u"North America and more");
    r.code.Assign(u"NA");
    r.number = 4;
    r.present = true;
    r.current = true;
    char out[kFormattedLineBytes];
    FormatRegionLine(r, out, sizeof out);
    // The name is cut to its 16 columns, "North America an", so that the code still starts at
    // column 16.
    EXPECT_EQ(std::string(out), RegionLine("North America an", "NA", 4, 1, 1));
}

TEST(JurisdictionLineTest, ReadsNameAbbreviationAndNumbers) {
    // The name has 28 columns, the abbreviation 4, and the numbers start at column 32. The second
    // line fills both texts to the last column, so "17" follows "ABCD" without a blank.
    struct Case {
        std::string line;
        int32_t result;
        const char* name;
        const char16_t* abbrev;
        int32_t code, country;
    } cases[] = {
        {StateLine("  New Brunswick", "NB", 8, 37), kLineParsed, "New Brunswick", u"NB", 8, 37},
        {std::string("Nowhere Land without a code!ABCD17 224"), kLineParsed, "Nowhere Land without a code!",
         u"ABCD", 17, 224},
        // No abbreviation: the code's digits do not become one.
        {StateLine("District", "", 9, 224), kLineParsed, "District", u"", 9, 224},
        {StateLine("Broken", "BR", 0, 0).substr(0, 33), kLineNumbersMissing, "", u"", 0, 0},
        {std::string(32, ' ') + "x 5", kLineNumbersMissing, "", u"", 0, 0},
        {StateLine("Huge", "HG", 40000, 224), kLineCodeOutOfRange, "", u"", 0, 0},
        {StateLine("Negative", "NG", -1, 224), kLineCodeOutOfRange, "", u"", 0, 0},
    };
    for (const Case& k : cases) {
        JurisdictionRecord s;
        std::string line = Strip(k.line);
        ASSERT_EQ(ParseJurisdictionLine(line.c_str(), s), k.result) << line;
        // A refused line has only its result compared; the fields given for it in the table are
        // fillers.
        if (k.result != kLineParsed) continue;
        EXPECT_EQ(Narrow(s.name), k.name);
        EXPECT_EQ(U(s.abbrev.GetBuffer()), k.abbrev);
        EXPECT_EQ(s.code, k.code);
        EXPECT_EQ(s.countryCode, k.country);
        char out[kFormattedLineBytes];
        FormatJurisdictionLine(s, out, sizeof out);
        JurisdictionRecord back;
        // The round trip must hold for the odd lines too: a name of full width and a state without
        // an abbreviation.
        ASSERT_EQ(ParseJurisdictionLine(Strip(out).c_str(), back), kLineParsed);
        EXPECT_EQ(U(back.name.GetBuffer()), U(s.name.GetBuffer()));
        EXPECT_EQ(U(back.abbrev.GetBuffer()), k.abbrev);
        EXPECT_EQ(back.code, k.code);
    }
}

TEST(AccessRuleLineTest, ReadsAllFiveFieldsOrNothing) {
    AccessRule rule;
    ASSERT_EQ(ParseAccessRuleLine("TRK 224 1.5 -0.25 3e2", rule), kLineParsed);
    EXPECT_EQ(Narrow(rule.code), "TRK");
    EXPECT_EQ(rule.number, 224);
    EXPECT_DOUBLE_EQ(rule.value1, 1.5);
    EXPECT_DOUBLE_EQ(rule.value2, -0.25);
    EXPECT_DOUBLE_EQ(rule.value3, 300.0);
    // The written line goes back in without Strip, so the parser has to accept it exactly as the
    // writer ends it.
    char out[kFormattedLineBytes];
    FormatAccessRuleLine(rule, out, sizeof out);
    AccessRule back;
    ASSERT_EQ(ParseAccessRuleLine(out, back), kLineParsed);
    EXPECT_EQ(back.number, 224);
    EXPECT_EQ(back.value2, rule.value2);

    // A missing fifth field, a word for the number, an empty line and a word for a value all count
    // as missing numbers; a number that can be read but not stored has its own result below.
    for (const char* broken : {"TRK 224 1.5 2.5", "TRK x 1 2 3", "", "TRK 5 a 1 1"})
        EXPECT_EQ(ParseAccessRuleLine(broken, rule), kLineNumbersMissing) << broken;
    EXPECT_EQ(ParseAccessRuleLine("TRK 99999 1 1 1", rule), kLineCodeOutOfRange);
    EXPECT_EQ(ParseAccessRuleLine("TRK -1 1 1 1", rule), kLineCodeOutOfRange);
}

TEST(CutLinesTest, LineEndsAndLongLines) {
    auto cut = [](const std::string& data, int mode) {
        std::vector<std::string> lines;
        CutLines(data.data(), data.size(), mode,
                 [&](const char* line, uint32_t n) { lines.emplace_back(line, n); });
        return lines;
    };
    // This literal becomes a string only up to its \0, so the cut sees "a", empty lines and a last
    // "b" without a line end. Empty lines are not handed on.
    EXPECT_EQ(cut("a\r\n\r\n\nb\0c\rd", kDropByteAfterCut), (std::vector<std::string>{"a", "b"}));
    // With the length given, all 11 bytes are kept, and both the 0 and the lone CR end a line.
    std::string withNul("a\r\n\r\n\nb\0c\rd", 11);
    EXPECT_EQ(cut(withNul, kDropByteAfterCut), (std::vector<std::string>{"a", "b", "c", "d"}));

    std::string longLine = std::string(255, 'x') + "YZ\n";
    // A line is cut after 255 characters. This mode then skips one byte, here the Y, while the
    // other mode below keeps it.
    EXPECT_EQ(cut(longLine, kDropByteAfterCut), (std::vector<std::string>{std::string(255, 'x'), "Z"}));
    EXPECT_EQ(cut(longLine, kKeepByteAfterCut), (std::vector<std::string>{std::string(255, 'x'), "YZ"}));
    std::string exact = std::string(255, 'x') + "\nQ";
    // When the text is exactly 255 long, the skipped byte is the line end itself, so nothing of
    // the next line is lost.
    EXPECT_EQ(cut(exact, kDropByteAfterCut), (std::vector<std::string>{std::string(255, 'x'), "Q"}));
}

} // namespace
