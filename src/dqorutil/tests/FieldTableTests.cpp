#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dqorutil/FieldTable.h"
#include "dqorutil/StopRecord.h"

namespace {

// Collects written bytes; can be told to take fewer than offered.
class MemorySink : public FieldBlockSink {
public:
    uint32_t Write(const void* bytes, uint32_t byteCount) override {
        const uint32_t taken = byteCount < m_limit ? byteCount : m_limit;
        const uint8_t* p = static_cast<const uint8_t*>(bytes);
        m_bytes.insert(m_bytes.end(), p, p + taken);
        ++m_writes;
        return taken;
    }
    void Limit(uint32_t bytes) { m_limit = bytes; }
    // The bytes as UTF-16 little-endian text.
    std::u16string Text() const {
        std::u16string text;
        for (size_t i = 0; i + 1 < m_bytes.size(); i += 2) {
            text.push_back(static_cast<char16_t>(m_bytes[i] | (m_bytes[i + 1] << 8)));
        }
        return text;
    }
    int Writes() const { return m_writes; }

private:
    std::vector<uint8_t> m_bytes;
    uint32_t m_limit = UINT32_MAX;
    int m_writes = 0;
};

// Hands out lines of a text the way the UTF-16 line reader of a file stream does: split at line
// feeds, a carriage return before the feed dropped, cut to length - 1 units, null at the end.
class TextSource : public FieldBlockSource {
public:
    explicit TextSource(std::u16string text) : m_text(std::move(text)) {}

    char16_t* ReadLineW(char16_t* buffer, uint32_t length) override {
        if (m_pos >= m_text.size()) return nullptr;
        size_t end = m_text.find(u'\n', m_pos);
        if (end == std::u16string::npos) end = m_text.size();
        std::u16string line = m_text.substr(m_pos, end - m_pos);
        m_pos = end + 1;
        if (!line.empty() && line.back() == u'\r') line.pop_back();
        if (line.size() > length - 1) line.resize(length - 1);
        std::memcpy(buffer, line.data(), line.size() * sizeof(char16_t));
        buffer[line.size()] = 0;
        return buffer;
    }

private:
    std::u16string m_text;
    size_t m_pos = 0;
};

StopRecord Reset() {
    StopRecord r;
    ResetStopRecord(&r);
    return r;
}

template <size_t N> void SetText(char16_t (&field)[N], const std::u16string& text) {
    std::memset(field, 0, sizeof(field));
    std::memcpy(field, text.data(), std::min(text.size(), N) * sizeof(char16_t));
}

std::u16string WriteBlock(const StopRecord& r, const char16_t* startText = u"") {
    MemorySink sink;
    EXPECT_EQ(FieldTable_WriteBlock(StopRecordFieldTable, &sink, &r, startText), 1);
    EXPECT_EQ(sink.Writes(), 1) << "a block goes out in one write";
    return sink.Text();
}

int32_t ReadBlock(const std::u16string& text, StopRecord* r) {
    TextSource source(text);
    return FieldTable_ReadBlock(StopRecordFieldTable, &source, r);
}

bool SameBytes(const StopRecord& a, const StopRecord& b) {
    return std::memcmp(&a, &b, sizeof(StopRecord)) == 0;
}

// The block of a reset record as stop lists and trip files hold it.
const char16_t* const kResetBlockLines[kStopRecordFieldCount] = {
    u"Start Stop=7", u"Name=",         u"Address=",    u"City=",         u"State=",      u"County=",
    u"Zip=",         u"Longitude=0",   u"Latitude=0",  u"Version=2",     u"Grid=-1",     u"Link=-1",
    u"Distance=0",   u"Percent=5000",  u"Grid1=-1",    u"Link1=-1",      u"Distance1=0", u"Percent1=5000",
    u"Grid2=-1",     u"Link2=-1",      u"Distance2=0", u"Percent2=5000", u"Grid3=-1",    u"Link3=-1",
    u"Distance3=0",  u"Percent3=5000", u"Region=",     u"Direction=3",   u"Code=1",      u"Glyph=0",
    u"Type=0",       u"Size=0",        u"Show=1",      u"Sequence=0",    u"End Stop",
};

std::u16string ResetBlock() {
    std::u16string text;
    for (const char16_t* line : kResetBlockLines)
        text += std::u16string(line) + u"\r\n";
    return text;
}

} // namespace

TEST(FieldTable, ResetRecordWritesTheGoldenLinesAndReadsBackEqual) {
    const StopRecord reset = Reset();
    EXPECT_EQ(WriteBlock(reset, u"7"), ResetBlock());

    StopRecord read = Reset();
    read.Longitude = 5;
    read.Name[0] = u'x';
    read.Direction = 9;
    EXPECT_EQ(ReadBlock(ResetBlock(), &read), 1);
    EXPECT_TRUE(SameBytes(read, reset));
}

TEST(FieldTable, EveryFieldRoundTrips) {
    StopRecord r = Reset();
    SetText(r.Name, std::u16string(StopRecord::kNameUnits - 1, u'\u00e9')); // the longest name a field holds
    SetText(r.Address, u"12 High St\r\nFlat 3");
    SetText(r.City, u"K\u00f8benhavn");
    SetText(r.State, u"ON");
    SetText(r.County, u"York");
    SetText(r.Zip, u"M5V 2T6");
    r.Longitude = -79387100;
    r.Latitude = 43642600;
    r.Version = 7;
    for (int i = 0; i < StopRecord::kLinkSlots; ++i) {
        r.Grid[i] = 0x7F000000 + i;
        r.Link[i] = 100 + i;
        r.Distance[i] = -20 - i;
        r.Percent[i] = static_cast<uint16_t>(65535 - i);
    }
    r.Direction = -1;
    std::memcpy(r.Region, "CA", 3);
    r.Code = 255;
    r.Glyph = 40000;
    r.Type = 3;
    r.Size = -128;
    r.Show = 0;
    r.Sequence = 65535;

    const StopRecord before = r;
    const std::u16string text = WriteBlock(r);
    EXPECT_TRUE(SameBytes(r, before)) << "writing leaves the record as it was";
    EXPECT_NE(text.find(u"\r\nAddress=12 High St||Flat 3\r\n"), std::u16string::npos);
    EXPECT_NE(text.find(u"\r\nDirection=255\r\n"), std::u16string::npos);
    EXPECT_NE(text.find(u"\r\nPercent=65535\r\n"), std::u16string::npos);
    EXPECT_NE(text.find(u"\r\nSize=128\r\n"), std::u16string::npos);
    EXPECT_NE(text.find(u"\r\nRegion=CA\r\n"), std::u16string::npos);

    StopRecord read = Reset();
    ASSERT_EQ(ReadBlock(text, &read), 1);
    EXPECT_TRUE(SameBytes(read, r));
    EXPECT_EQ(read.Direction, -1);
    EXPECT_EQ(std::u16string(read.Address), u"12 High St\r\nFlat 3");
}

TEST(FieldTable, TextsLongerThanTheirFieldAreCutBeforeItsTerminator) {
    // Region holds two bytes and its terminator; a character of two bytes that would reach the
    // terminator's byte is left out whole.
    struct Case {
        const char16_t* region;
        const char* stored;
    };
    const Case cases[] = {{u"CA", "CA"}, {u"USA", "US"}, {u"C\u00e9", "C"}, {u"\u00e9", "\xc3\xa9"}};
    for (const Case& c : cases) {
        StopRecord r = Reset();
        std::memset(r.Region, 'x', sizeof(r.Region));
        const std::u16string name(StopRecord::kNameUnits + 40, u'n');
        ASSERT_EQ(ReadBlock(u"Start Stop=\r\nName=" + name + u"\r\nRegion=" + c.region + u"\r\nEnd Stop\r\n", &r), 1);
        EXPECT_STREQ(r.Region, c.stored);
        EXPECT_EQ(std::u16string(r.Name), name.substr(0, StopRecord::kNameUnits - 1));
    }
}

TEST(FieldTable, BarsDecodeToLineBreaksAndStrayFeedsCannotForgeLines) {
    StopRecord r = Reset();
    ASSERT_EQ(ReadBlock(u"Start Stop=\r\nName=||||\r\nEnd Stop\r\n", &r), 1);
    EXPECT_EQ(std::u16string(r.Name), u"\r\n\r\n");

    StopRecord trailing = Reset();
    SetText(trailing.Address, u"Unit 4\r\n");
    StopRecord back = Reset();
    ASSERT_EQ(ReadBlock(WriteBlock(trailing), &back), 1);
    EXPECT_EQ(std::u16string(back.Address), u"Unit 4\r\n");

    // A lone line feed in a text (say from an SDK client) must not end the line and let the rest of
    // the text pass for lines of the block.
    StopRecord hostile = Reset();
    SetText(hostile.Name, u"Cafe\nEnd Stop\nStart Stop=\nShow=0");
    const std::u16string text = WriteBlock(hostile);
    StopRecord read = Reset();
    ASSERT_EQ(ReadBlock(text, &read), 1);
    EXPECT_EQ(std::u16string(read.Name), u"Cafe\r\nEnd Stop\r\nStart Stop=\r\nShow=0");
    EXPECT_EQ(read.Show, 1);
}

TEST(FieldTable, ReaderSkipsForeignAndMiscasedKeys) {
    StopRecord r = Reset();
    const std::u16string text = u"Start Stop=\r\n"
                                u"name=wrong case\r\n"
                                u"NAME=wrong case\r\n"
                                u"Trip Name=another table\r\n"
                                u"Nam=short\r\n"
                                u"Names=long\r\n"
                                u"\r\n"
                                u"=no key\r\n"
                                u"City=Leeds\r\n"
                                u"End Stop\r\n";
    ASSERT_EQ(ReadBlock(text, &r), 1);
    EXPECT_EQ(r.Name[0], 0);
    EXPECT_EQ(std::u16string(r.City), u"Leeds");
}

TEST(FieldTable, IncompleteBlocksFailKeepingWhatWasRead) {
    struct Case {
        const char16_t* text;
        const char16_t* city; // what the record holds afterwards
    };
    const Case cases[] = {
        {u"Start Stop=\r\nCity=Leeds\r\n", u"Leeds"},                            // no "End Stop"
        {u"Start Stop=\r\nCity=Leeds\r\nStart Stop=\r\nEnd Stop\r\n", u"Leeds"}, // second start
        {u"City=Leeds\r\nStart Stop=\r\nEnd Stop\r\n", u""},                     // field before start
        {u"End Stop\r\n", u""},                                                  // end without start
        {u"", u""},
    };
    for (const Case& c : cases) {
        StopRecord r = Reset();
        EXPECT_EQ(ReadBlock(c.text, &r), 0) << std::string(c.text, c.text + std::u16string(c.text).size());
        EXPECT_EQ(std::u16string(r.City), c.city);
    }
    TextSource none(u"");
    EXPECT_EQ(FieldTable_ReadBlock(StopRecordFieldTable, &none, nullptr), 0);
}

TEST(FieldTable, SuccessiveBlocksReadInTurn) {
    StopRecord a = Reset(), b = Reset();
    a.Latitude = 1;
    b.Latitude = 2;
    TextSource source(u"header line\r\n" + WriteBlock(a) + u"\r\n" + WriteBlock(b));
    StopRecord first = Reset(), second = Reset(), third = Reset();
    EXPECT_EQ(FieldTable_ReadBlock(StopRecordFieldTable, &source, &first), 1);
    EXPECT_EQ(FieldTable_ReadBlock(StopRecordFieldTable, &source, &second), 1);
    EXPECT_EQ(FieldTable_ReadBlock(StopRecordFieldTable, &source, &third), 0);
    EXPECT_EQ(first.Latitude, 1);
    EXPECT_EQ(second.Latitude, 2);
}

TEST(FieldTable, WriteReportsWhatItCouldNotWrite) {
    const StopRecord r = Reset();
    MemorySink sink;
    EXPECT_EQ(FieldTable_WriteBlock(StopRecordFieldTable, &sink, nullptr, u""), 0);
    EXPECT_EQ(FieldTable_WriteBlock(StopRecordFieldTable, static_cast<FieldBlockSink*>(nullptr), &r, u""), 0);
    sink.Limit(100);
    EXPECT_EQ(FieldTable_WriteBlock(StopRecordFieldTable, &sink, &r, u""), 0) << "a short write is a failure";

    // A start text longer than the first buffer step still goes out whole.
    const std::u16string longStart(5000, u's');
    MemorySink big;
    EXPECT_EQ(FieldTable_WriteBlock(StopRecordFieldTable, &big, &r, longStart.c_str()), 1);
    EXPECT_EQ(big.Text().substr(0, 11 + longStart.size() + 2), u"Start Stop=" + longStart + u"\r\n");
}

TEST(FieldTable, MatchLineDecodesValues) {
    char16_t value[32];
    int32_t integer = 12345;
    const FieldTableEntry* e =
        FieldTable_MatchLine(StopRecordFieldTable, u"Latitude=-42abc\r", value, 32, &integer);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::u16string(e->key), u"Latitude");
    EXPECT_EQ(integer, -42);

    e = FieldTable_MatchLine(StopRecordFieldTable, u"Grid=99999999999", value, 32, &integer);
    EXPECT_EQ(integer, INT32_MAX) << "out-of-range numbers clamp";

    // A key without "=" has an empty value, never the bytes behind the line.
    char16_t line[16] = u"Name";
    line[5] = u'X';
    e = FieldTable_MatchLine(StopRecordFieldTable, line, value, 32, &integer);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(value[0], 0);

    e = FieldTable_MatchLine(StopRecordFieldTable, u"End Stop", value, 32, &integer);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, kFieldBlockEnd);

    e = FieldTable_MatchLine(StopRecordFieldTable, u"City=A very long city name indeed", value, 8, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::u16string(value), u"A very ") << "bounded by the value buffer";

    EXPECT_EQ(FieldTable_MatchLine(StopRecordFieldTable, u"=City", value, 32, nullptr), nullptr);
    EXPECT_EQ(FieldTable_MatchLine(StopRecordFieldTable, u"Unknown=1", value, 32, nullptr), nullptr);
}

TEST(FieldTable, FormatLineBoundsAndUnknownKinds) {
    const StopRecord r = Reset();
    char16_t out[8];
    const FieldTableEntry percent = StopRecordFieldTable[13];
    EXPECT_EQ(FieldTable_FormatLine(&percent, &r, nullptr, out, 8), 7);
    EXPECT_EQ(std::u16string(out), u"Percent") << "cut to the buffer, terminated";
    const FieldTableEntry odd = MakeFieldTableEntry(u"Odd", 0, 4, 6);
    EXPECT_EQ(FieldTable_FormatLine(&odd, &r, nullptr, out, 8), 0);
}

TEST(StopRecordFormatBlock, WholeLinesOnlyThenAnEmptyLine) {
    const StopRecord r = Reset();
    std::vector<char16_t> big(4096);
    const int32_t n = StopRecord_FormatBlock(&r, u"7", big.data(), static_cast<int32_t>(big.size()));
    EXPECT_EQ(std::u16string(big.data(), n), ResetBlock() + u"\r\n");

    // 24 units hold the first two lines; every later one would leave no room for the terminator, and
    // the closing empty line still fits.
    char16_t small[24];
    const int32_t m = StopRecord_FormatBlock(&r, u"", small, 24);
    EXPECT_EQ(std::u16string(small, m), u"Start Stop=\r\nName=\r\n\r\n");
    EXPECT_EQ(small[m], 0);

    EXPECT_EQ(StopRecord_FormatBlock(nullptr, u"", small, 24), 0);
    EXPECT_EQ(StopRecord_FormatBlock(&r, u"", nullptr, 24), 0);
}
