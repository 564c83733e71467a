#include "msg/MsgResultSets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "RecordingMessenger.h"
#include "msg/MsgTracking.h"
#include "testsupport/ModuleLog.h"
#include "testsupport/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;

int32_t I32(const Bytes& m, uint32_t at) {
    return msgwire::GetI32(m.data() + at);
}
uint16_t U16(const Bytes& m, uint32_t at) {
    return msgwire::GetU16(m.data() + at);
}

const Bytes& LastSent(RecordingMessenger& m) {
    return m.sent.back().bytes;
}

// A message from a peer, in a block of exactly its length.
Bytes Page(uint32_t id, std::initializer_list<int32_t> prefix) {
    Bytes m(16 + 4 * prefix.size(), 0);
    MsgHeader h(id, 3);
    h.source = 9;
    h.Write(m.data());
    uint32_t at = 16;
    for (int32_t v : prefix) {
        msgwire::PutI32(m.data() + at, v);
        at += 4;
    }
    return m;
}

void AppendText(Bytes& m, const std::string& text) {
    const uint16_t count = text.empty() ? 0 : uint16_t(text.size() + 1);
    m.push_back(uint8_t(count));
    m.push_back(uint8_t(count >> 8));
    if (count) m.insert(m.end(), text.c_str(), text.c_str() + count);
}

void AppendI32(Bytes& m, int32_t v) {
    for (int i = 0; i < 4; ++i)
        m.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}

TEST(MsgResultSets, GenericInformationBuiltSentAndReadBack) {
    InstalledCore core;
    const int32_t handle = Msg_CreateGenericInformation(kInfoIdClientName);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(Msg_GenericInformationAddDetail(handle, 0, 0, 0, 0, 0, 0, "Trip", nullptr), 0);
    ASSERT_EQ(Msg_SendGenericInformation(handle, 4, 7), 1);
    const Bytes m = LastSent(core.messenger);
    ASSERT_EQ(m.size(), 57u);
    EXPECT_EQ(msgwire::GetU32(m.data()), MSG_ID_GenericInformation);
    EXPECT_EQ(I32(m, 4), 7);
    EXPECT_EQ(I32(m, 8), 4);
    EXPECT_EQ(core.messenger.sent.back().destination, 4);
    EXPECT_EQ(msgwire::GetU32(m.data() + 16), kInfoIdClientName);
    EXPECT_EQ(I32(m, 20), 0);
    EXPECT_EQ(U16(m, 48), 5);
    EXPECT_EQ(U16(m, 55), 0);
    // Sending keeps the handle: rows can be added and the message sent again.
    EXPECT_EQ(Msg_GenericInformationAddDetail(handle, 1, 2, 3, 4, 5, 6, "a", "b"), 0);
    ASSERT_EQ(Msg_SendGenericInformation(handle, -1, -1), 1);
    EXPECT_EQ(LastSent(core.messenger).size(), 57u + 28 + 2 + 2);

    // Two parses, two handles, each with every row.
    const Bytes sent = LastSent(core.messenger);
    const int32_t a = Msg_GenericInformationParse(sent.data(), uint32_t(sent.size()));
    const int32_t b = Msg_GenericInformationParse(sent.data(), uint32_t(sent.size()));
    ASSERT_NE(a, b);
    for (int32_t h : {a, b}) {
        uint32_t info = 0;
        int32_t value = -5, rows = 0;
        ASSERT_EQ(Msg_GenericInformationGetHeader(h, &info, &value, &rows), 1);
        EXPECT_EQ(info, kInfoIdClientName);
        EXPECT_EQ(value, 0);
        EXPECT_EQ(rows, 2);
        int32_t n1 = 0, n2 = 0, p1[2] = {}, p2[2] = {};
        char t1[8], t2[8];
        ASSERT_EQ(Msg_GenericInformationGetDetails(h, 1, &n1, &n2, p1, p2, t1, sizeof t1, t2, sizeof t2), 1);
        EXPECT_EQ(n1, 1);
        EXPECT_EQ(n2, 2);
        EXPECT_EQ(p1[0], 3);
        EXPECT_EQ(p1[1], 4);
        EXPECT_EQ(p2[0], 5);
        EXPECT_EQ(p2[1], 6);
        EXPECT_STREQ(t1, "a");
        EXPECT_STREQ(t2, "b");
        Msg_ParserDelete(h);
    }
    Msg_ParserDelete(handle);
    EXPECT_EQ(Msg_GenericInformationAddDetail(handle, 0, 0, 0, 0, 0, 0, "x", "y"), 0);
    EXPECT_EQ(Msg_SendGenericInformation(handle, -1, -1), 0);
    EXPECT_EQ(Msg_GenericInformationGetHeader(handle, nullptr, nullptr, nullptr), 0);
}

TEST(MsgResultSets, GenericInformationDetailsBoundsAndBuffers) {
    InstalledCore core;
    const Bytes empty = Page(MSG_ID_GenericInformation, {9, 14});
    const int32_t h = Msg_GenericInformationParse(empty.data(), uint32_t(empty.size()));
    int32_t rows = -1;
    ASSERT_EQ(Msg_GenericInformationGetHeader(h, nullptr, nullptr, &rows), 1);
    EXPECT_EQ(rows, 0);
    for (int32_t index : {0, -1})
        EXPECT_EQ(Msg_GenericInformationGetDetails(h, index, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                                                   nullptr, 0),
                  -1)
            << index;
    Msg_ParserDelete(h);

    // A float pair reads back as the float; a size-0 buffer is untouched.
    const int32_t g = Msg_CreateGenericInformation(9);
    const double value = 2.5;
    int32_t halves[2];
    std::memcpy(halves, &value, sizeof value);
    GenericInformation_AddRow(
        dynamic_cast<GenericInformationResult*>(GetParsedMessageRegistry()->GetQueue(g)), 1, 2, halves[0],
        halves[1], 0, 0, "Genève", nullptr);
    ASSERT_EQ(Msg_SendGenericInformation(g, -3, -1), 1);
    const Bytes m = LastSent(core.messenger);
    const int32_t r = Msg_GenericInformationParse(m.data(), uint32_t(m.size()));
    int32_t pair[2] = {};
    char untouched[4] = {'z', 'z', 'z', 'z'};
    char small[4];
    ASSERT_EQ(Msg_GenericInformationGetDetails(r, 0, nullptr, nullptr, pair, nullptr, untouched, 0, small,
                                               sizeof small),
              1);
    double back = 0;
    std::memcpy(&back, pair, sizeof back);
    EXPECT_EQ(back, 2.5);
    EXPECT_EQ(untouched[0], 'z');
    EXPECT_EQ(small[0], 0);
    // A text cut by a small buffer ends inside it.
    char three[3];
    ASSERT_EQ(Msg_GenericInformationGetDetails(r, 0, nullptr, nullptr, nullptr, nullptr, three, sizeof three,
                                               nullptr, 0),
              1);
    EXPECT_EQ(std::string(three), "Ge");
    Msg_ParserDelete(r);
    Msg_ParserDelete(g);
}

// Rows cut anywhere are dropped with what follows; nothing is read past the length.
TEST(MsgResultSets, PagesCutShortKeepTheWholeRows) {
    InstalledCore core;
    Bytes m = Page(MSG_ID_GenericInformation, {5, 6});
    for (int row = 0; row < 2; ++row) {
        for (int i = 0; i < 6; ++i)
            AppendI32(m, row * 10 + i);
        AppendText(m, "row");
        AppendText(m, "");
    }
    const uint32_t whole = uint32_t(m.size());
    const uint32_t oneRow = 24 + 28 + 4;
    struct Case {
        uint32_t length;
        int32_t rows;
    } cases[] = {{whole, 2}, {whole - 1, 1}, {oneRow + 1, 1}, {oneRow, 1}, {oneRow - 1, 0}, {25, 0}, {24, 0}};
    for (const Case& c : cases) {
        Bytes block(m.begin(), m.begin() + c.length);
        const int32_t h = Msg_GenericInformationParse(block.data(), c.length);
        int32_t rows = -1;
        ASSERT_EQ(Msg_GenericInformationGetHeader(h, nullptr, nullptr, &rows), 1);
        EXPECT_EQ(rows, c.rows) << c.length;
        Msg_ParserDelete(h);
    }
    // Under the prefix, or of another id: an empty object under a valid handle.
    for (uint32_t length : {0u, 16u, 23u}) {
        const int32_t h = Msg_GenericInformationParse(length ? m.data() : nullptr, length);
        uint32_t info = 7;
        int32_t value = 7, rows = 7;
        ASSERT_EQ(Msg_GenericInformationGetHeader(h, &info, &value, &rows), 1);
        EXPECT_EQ(info, 0u);
        EXPECT_EQ(value, 0);
        EXPECT_EQ(rows, 0);
        Msg_ParserDelete(h);
    }
    // A text count past the end drops the row.
    Bytes bad = Page(MSG_ID_GenericInformation, {1, 1});
    for (int i = 0; i < 6; ++i)
        AppendI32(bad, 0);
    bad.push_back(0xFF);
    bad.push_back(0xFF);
    bad.push_back('x');
    const int32_t h = Msg_GenericInformationParse(bad.data(), uint32_t(bad.size()));
    int32_t rows = -1;
    Msg_GenericInformationGetHeader(h, nullptr, nullptr, &rows);
    EXPECT_EQ(rows, 0);
    Msg_ParserDelete(h);
}

TEST(MsgResultSets, PoiRequestsHaveTheirLayouts) {
    InstalledCore core;
    ASSERT_EQ(Msg_SearchPOI("Fuel", 7, 25, 12, 48100000, 11500000, 2, 8), 1);
    Bytes m = LastSent(core.messenger);
    ASSERT_EQ(m.size(), 51u);
    EXPECT_EQ(I32(m, 4), 8);
    EXPECT_EQ(I32(m, 8), 2);
    EXPECT_EQ(I32(m, 16), 7);
    EXPECT_EQ(I32(m, 20), 25);
    EXPECT_EQ(I32(m, 24), 48100000);
    EXPECT_EQ(I32(m, 28), 11500000);
    EXPECT_EQ(I32(m, 32), 5);
    EXPECT_EQ(I32(m, 36), 12);
    EXPECT_EQ(I32(m, 40), 1);
    EXPECT_EQ(U16(m, 44), 5);
    ASSERT_EQ(Msg_SearchPOIEx("", 1, 2, 3, 4, 5, 3, -1, -1), 1);
    EXPECT_EQ(I32(LastSent(core.messenger), 32), 3);

    ASSERT_EQ(Msg_RequestMorePOI(10, -1, -1), 1);
    m = LastSent(core.messenger);
    ASSERT_EQ(m.size(), 46u);
    for (uint32_t at = 16; at < 36; at += 4)
        EXPECT_EQ(I32(m, at), 0) << at;
    EXPECT_EQ(I32(m, 36), 10);
    EXPECT_EQ(I32(m, 40), 2);
    EXPECT_EQ(U16(m, 44), 0);
}

TEST(MsgResultSets, PoiRequestDecoding) {
    InstalledCore core;
    const std::string longName(200, 'n');
    ASSERT_EQ(Msg_SearchPOI(longName.c_str(), 7, 25, 12, 1, 2, -1, -1), 1);
    const Bytes m = LastSent(core.messenger);
    ASSERT_EQ(m.size(), 46u + 201);
    char name[kPoiNameBufferBytes];
    int32_t n[7] = {};
    ASSERT_EQ(DecodePoiSearchRequest(m.data(), uint32_t(m.size()), name, sizeof name, &n[0], &n[1], &n[2],
                                     &n[3], &n[4], &n[5], &n[6]),
              1);
    EXPECT_EQ(std::string(name), std::string(127, 'n'));
    EXPECT_EQ(n[0], 7);
    EXPECT_EQ(n[1], 25);
    EXPECT_EQ(n[2], 12);
    EXPECT_EQ(n[3], 1);
    EXPECT_EQ(n[4], 2);
    EXPECT_EQ(n[5], 5);
    EXPECT_EQ(n[6], 1);
    // A smaller buffer is honoured.
    char guarded[12];
    std::memset(guarded, 'g', sizeof guarded);
    DecodePoiSearchRequest(m.data(), uint32_t(m.size()), guarded, 8, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr);
    EXPECT_EQ(std::string(guarded), std::string(7, 'n'));
    EXPECT_EQ(guarded[8], 'g');

    // Another id, or a message cut before its numbers: the defaults.
    Bytes other = m;
    msgwire::PutU32(other.data(), MSG_ID_AddressSearch);
    for (int32_t& v : n)
        v = 99;
    ASSERT_EQ(DecodePoiSearchRequest(other.data(), uint32_t(other.size()), name, sizeof name, &n[0], &n[1],
                                     &n[2], &n[3], &n[4], &n[5], &n[6]),
              1);
    EXPECT_EQ(std::string(name), "");
    const int32_t defaults[7] = {0, 0, 0, 0, 0, 5, 1};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(n[i], defaults[i]) << i;
    Bytes cut(m.begin(), m.begin() + 30);
    DecodePoiSearchRequest(cut.data(), uint32_t(cut.size()), name, sizeof name, &n[0], &n[1], &n[2], &n[3],
                           &n[4], &n[5], &n[6]);
    EXPECT_EQ(n[0], 7);
    EXPECT_EQ(n[3], 1); // latitude at 24 is whole; longitude at 28 is not
    EXPECT_EQ(n[4], 0);
    EXPECT_EQ(std::string(name), "");
}

TEST(MsgResultSets, PoiPagesRoundTrip) {
    InstalledCore core;
    ParsedMessageRegistry* registry = GetParsedMessageRegistry();
    const int32_t h = registry->CreateParser(MSG_ID_PoiSearch);
    auto* page = dynamic_cast<PoiSearchResult*>(registry->GetQueue(h));
    ASSERT_NE(page, nullptr);
    uint64_t nanBits = 0x7FF8000000012345ull;
    double nan = 0;
    std::memcpy(&nan, &nanBits, sizeof nan);
    const double distances[] = {-0.0, nan, 1234.5};
    for (double d : distances)
        PoiSearchResult_AddRow(page, "Boulevard d'Italie", "1 rue", "Genève", "GE", "1204", "CH", 46200000,
                               6150000, "+41", "x", 12, d);
    struct Case {
        int32_t moreFlag;
        uint8_t more;
    } cases[] = {{3, 1}, {0, 0}, {-1, 0}};
    for (const Case& c : cases) {
        page->moreFlag = c.moreFlag;
        ASSERT_EQ(PoiSearchResult_Send(page), 1);
        const Bytes m = LastSent(core.messenger);
        EXPECT_EQ(core.messenger.sent.back().destination, -1);
        EXPECT_EQ(I32(m, 4), -1);
        const int32_t r = Msg_POIParse(m.data(), uint32_t(m.size()));
        int32_t status = 9, rows = 0;
        uint8_t more = 9;
        ASSERT_EQ(Msg_POIGetHeader(r, &status, &rows, &more), 1);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(rows, 3);
        EXPECT_EQ(more, c.more) << c.moreFlag;
        for (int32_t i = 0; i < 3; ++i) {
            char t[8][32];
            int32_t lat = 0, lon = 0, category = 0;
            double distance = 0;
            ASSERT_EQ(Msg_POIGetDetails(r, i, t[0], 32, t[1], 32, t[2], 32, t[3], 32, t[4], 32, t[5], 32,
                                        &lat, &lon, t[6], 32, t[7], 32, &category, &distance),
                      1);
            EXPECT_STREQ(t[0], "Boulevard d'Italie");
            EXPECT_STREQ(t[2], "Genève");
            EXPECT_STREQ(t[7], "x");
            EXPECT_EQ(lat, 46200000);
            EXPECT_EQ(lon, 6150000);
            EXPECT_EQ(category, 12);
            EXPECT_EQ(std::memcmp(&distance, &distances[i], sizeof distance), 0) << i;
        }
        EXPECT_EQ(Msg_POIGetDetails(r, 3, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                                    0, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr),
                  -1);
        Msg_ParserDelete(r);
    }
    // Latitude travels at 12, longitude at 16.
    const Bytes m = LastSent(core.messenger);
    EXPECT_EQ(I32(m, 24 + 12), 46200000);
    EXPECT_EQ(I32(m, 24 + 16), 6150000);
    registry->Delete(h);
    EXPECT_EQ(Msg_POIGetHeader(h, nullptr, nullptr, nullptr), 0);
}

TEST(MsgResultSets, AddressRequestsHaveTheirLayouts) {
    InstalledCore core;
    ASSERT_EQ(Msg_SearchCity("xxxxx", "CA", 10, -1, -1), 1);
    Bytes m = LastSent(core.messenger);
    ASSERT_EQ(m.size(), 67u);
    EXPECT_EQ(I32(m, 16), 1);
    EXPECT_EQ(I32(m, 20), 10);
    for (uint32_t at = 24; at < 48; at += 4)
        EXPECT_EQ(I32(m, at), 0) << at;
    EXPECT_EQ(U16(m, 48), 6);
    EXPECT_EQ(U16(m, 56), 0);
    EXPECT_EQ(U16(m, 58), 0);
    EXPECT_EQ(U16(m, 60), 3);
    EXPECT_EQ(U16(m, 65), 0);

    const size_t before = core.messenger.sent.size();
    EXPECT_EQ(Msg_RequestMoreSearch(5, 10, -1, -1), 0);
    EXPECT_EQ(Msg_RequestMoreSearch(0, 10, -1, -1), 0);
    EXPECT_EQ(core.messenger.sent.size(), before);
    ASSERT_EQ(Msg_RequestMoreSearch(2, 10, -1, -1), 1);
    EXPECT_EQ(I32(LastSent(core.messenger), 16), 6);

    ASSERT_EQ(Msg_SearchStreet("Main St", "Springfield", "123456789012", "ABCDE", "Cook", 41000000, -87000000,
                               3, 4, 5, 6, 20, 2, 7),
              1);
    m = LastSent(core.messenger);
    int32_t type = 0, n[7] = {};
    char t[5][64];
    ASSERT_EQ(DecodeAddressSearchRequest(m.data(), uint32_t(m.size()), &type, t[0], 64, t[1], 64, t[2], 64,
                                         t[3], 64, t[4], 64, &n[0], &n[1], &n[2], &n[3], &n[4], &n[5], &n[6]),
              1);
    EXPECT_EQ(type, 3);
    EXPECT_STREQ(t[0], "Main St");
    EXPECT_STREQ(t[1], "Springfield");
    EXPECT_STREQ(t[2], "1234567890");
    EXPECT_STREQ(t[3], "AB");
    EXPECT_STREQ(t[4], "Cook");
    const int32_t numbers[7] = {41000000, -87000000, 3, 4, 5, 6, 20};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(n[i], numbers[i]) << i;
    // A smaller caller size is honoured; another id decodes as zeros and empty texts.
    char state[2] = {'q', 'q'};
    DecodeAddressSearchRequest(m.data(), uint32_t(m.size()), nullptr, nullptr, 0, nullptr, 0, nullptr, 0,
                               state, 2, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr);
    EXPECT_EQ(std::string(state, 2), std::string("A\0", 2));
    msgwire::PutU32(m.data(), MSG_ID_PoiSearch);
    DecodeAddressSearchRequest(m.data(), uint32_t(m.size()), &type, t[0], 64, nullptr, 0, nullptr, 0, nullptr,
                               0, nullptr, 0, &n[0], nullptr, nullptr, nullptr, nullptr, nullptr, &n[6]);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(n[0], 0);
    EXPECT_EQ(n[6], 0);
    EXPECT_STREQ(t[0], "");

    ASSERT_EQ(Msg_RequestGeocode("Home", 12, "Main St", "Springfield", "IL", "62701", "Sangamon", 3, 4), 1);
    m = LastSent(core.messenger);
    EXPECT_EQ(m.size(), 40u + 5 + 8 + 12 + 3 + 6 + 9);
    EXPECT_EQ(msgwire::GetU32(m.data()), MSG_ID_RequestGeocode);
    EXPECT_EQ(I32(m, 4), 4);
    EXPECT_EQ(I32(m, 8), 3);
    EXPECT_EQ(I32(m, 16), 12);
    GeocodeRequestRecord back;
    ASSERT_EQ(back.Read(m.data() + 20, m.data() + m.size()), m.data() + m.size());
    EXPECT_EQ(std::string(back.county.text.GetNarrowText()), "Sangamon");
    EXPECT_EQ(back.number1, 0);
    EXPECT_EQ(back.number2, 0);
    ASSERT_EQ(Msg_RequestGeocode(nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, -1, -1), 1);
    EXPECT_EQ(LastSent(core.messenger).size(), 40u);
}

// Both result ids, through the search and the multi-stop exports, over 0, 1 and 100 rows of UTF-8 texts.
TEST(MsgResultSets, AddressPagesRoundTrip) {
    InstalledCore core;
    core.messenger.logging = true;
    ParsedMessageRegistry* registry = GetParsedMessageRegistry();
    for (uint32_t id : {MSG_ID_AddressSearch, MSG_ID_GeocodeResultSet}) {
        for (int32_t count : {0, 1, 100}) {
            const int32_t h = registry->CreateParser(id);
            auto* page = dynamic_cast<AddressSearchResult*>(registry->GetQueue(h));
            ASSERT_NE(page, nullptr);
            page->kind = id == MSG_ID_AddressSearch ? 3 : 0;
            page->status = 7;
            page->moreFlag = 1;
            for (int32_t i = 0; i < count; ++i)
                AddressSearchResult_AddRow(page, i, -i, 1, 2, 3, i, "Boulevard d'Italie", "Genève", "1204",
                                           "GE", i % 2 ? "" : "Genève");
            ASSERT_EQ(AddressSearchResult_Send(page, id), 1);
            const Bytes m = LastSent(core.messenger);
            EXPECT_EQ(msgwire::GetU32(m.data()), id);
            for (bool multi : {false, true}) {
                const int32_t r = multi ? Msg_MultiStopParse(m.data(), uint32_t(m.size()))
                                        : Msg_SearchParse(m.data(), uint32_t(m.size()));
                int32_t kind = -1, status = -1, rows = -1;
                uint8_t more = 0;
                if (multi)
                    ASSERT_EQ(Msg_MultiStopGetHeader(r, &status, &rows), 1);
                else {
                    ASSERT_EQ(Msg_SearchGetHeader(r, &kind, &status, &rows, &more), 1);
                    EXPECT_EQ(kind, page->kind);
                    EXPECT_EQ(more, 1);
                }
                EXPECT_EQ(status, 7);
                ASSERT_EQ(rows, count);
                for (int32_t i = 0; i < count; ++i) {
                    char t[5][32];
                    int32_t lat = 0, lon = 0, index = -1;
                    if (multi)
                        ASSERT_EQ(Msg_MultiStopGetDetails(r, i, t[0], 32, t[1], 32, t[2], 32, t[3], 32, t[4],
                                                          32, &lat, &lon),
                                  1);
                    else
                        ASSERT_EQ(Msg_SearchGetDetails(r, i, t[0], 32, t[1], 32, t[2], 32, t[3], 32, t[4], 32,
                                                       &lat, &lon, nullptr, nullptr, nullptr, &index),
                                  1);
                    EXPECT_STREQ(t[0], "Boulevard d'Italie");
                    EXPECT_STREQ(t[1], "Genève");
                    EXPECT_STREQ(t[4], i % 2 ? "" : "Genève");
                    EXPECT_EQ(lat, i);
                    EXPECT_EQ(lon, -i);
                    if (!multi) EXPECT_EQ(index, i);
                }
                EXPECT_EQ(Msg_SearchGetDetails(r, count, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                               nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                               nullptr),
                          -1);
                Msg_ParserDelete(r);
            }
            registry->Delete(h);
        }
    }
}

// The records' texts, the deviations among them and the multi-stop exports' second record.
TEST(MsgResultSets, LogRecords) {
    testsupport::TempDir dir;
    std::vector<testsupport::LogLine> lines;
    int32_t h = -1, r = -1;
    {
        testsupport::ModuleLog log(dir);
        {
            InstalledCore core;
            core.messenger.logging = true;
            h = Msg_CreateGenericInformation(1);
            Msg_GenericInformationAddDetail(h, 0, 0, 0, 0, 0, 0, nullptr, nullptr);
            Msg_ParserDelete(h);
            Msg_SearchPOIEx("a", 0, 0, 0, 0, 0, 1, -1, -1); // never logs
            const Bytes page = Page(MSG_ID_GeocodeResultSet, {0, 0, 0});
            r = Msg_MultiStopParse(page.data(), uint32_t(page.size()));
            Msg_MultiStopGetHeader(r, nullptr, nullptr);
            Msg_MultiStopGetDetails(r, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                                    nullptr);
            Msg_ParserDelete(r);
        }
        lines = log.Lines("all");
    }
    std::vector<std::string> ours;
    for (const testsupport::LogLine& l : lines)
        if (l.category == "sdkmessage" && l.message.find("Msg_ParserDelete") == std::string::npos)
            ours.push_back(l.message);
    EXPECT_EQ(ours, (std::vector<std::string>{
                        "Msg_CreateGenericInformation - Return " + std::to_string(h),
                        "Msg_GenericInformationAddDetails - Return 0",
                        "Msg_SearchParse - Return " + std::to_string(r),
                        "Msg_MultiStopParse - Return " + std::to_string(r), "Msg_SearchGetHeader - Return 1",
                        "Msg_MultiStopGetHeader - Return 1", "Msg_SearchGetDetails - Return -1",
                        "Msg_MultiStopGetDetails - Return -1"}));
}

} // namespace
