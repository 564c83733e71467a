#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CUrl.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/NmeaChecksum.h"
#include "dqorutil/WideLiteral.h"

namespace {

using wideliteral::Wide;

std::u16string Text(const CWideString& s) {
    return std::u16string(s.GetBuffer(), s.GetLength());
}

struct SplitCase {
    const char16_t* address;
    const char16_t* scheme;
    const char16_t* host;
    int32_t port;
    const char16_t* path;
    const char16_t* query;
    const char16_t* joined; // GetUrl's answer
};

const SplitCase kSplitCases[] = {
    {u"http://example.com:8080/a/b?x=1&y=2", u"http://", u"example.com", 8080, u"/a/b", u"?x=1&y=2",
     u"http://example.com:8080/a/b?x=1&y=2"},
    {u"https://example.com/index.html", u"https://", u"example.com", 0, u"/index.html", u"",
     u"https://example.com/index.html"},
    // Without "://" the address starts with the host.
    {u"example.com:81/p", u"", u"example.com", 81, u"/p", u"", u"example.com:81/p"},
    // A written port 0 is left out again.
    {u"http://h:0/p", u"http://", u"h", 0, u"/p", u"", u"http://h/p"},
    // Digits end at the first other character; none at all give 0.
    {u"http://h:12ab/p", u"http://", u"h", 12, u"/p", u"", u"http://h:12/p"},
    {u"http://h:/p", u"http://", u"h", 0, u"/p", u"", u"http://h/p"},
    {u"http://h:99999999999/p", u"http://", u"h", 0, u"/p", u"", u"http://h/p"},
    // Without a path the "?" stays in the host.
    {u"http://h?q=1", u"http://", u"h?q=1", 0, u"", u"", u"http://h?q=1"},
    {u"http://h", u"http://", u"h", 0, u"", u"", u"http://h"},
    {u"http://h/", u"http://", u"h", 0, u"/", u"", u"http://h/"},
    {u"http://h/?", u"http://", u"h", 0, u"/", u"?", u"http://h/?"},
    {u"", u"", u"", 0, u"", u"", u""},
};

TEST(CUrl, SplitsAndJoinsAddresses) {
    for (const SplitCase& c : kSplitCases) {
        SCOPED_TRACE(std::string(c.address, c.address + std::char_traits<char16_t>::length(c.address)));
        CUrl url;
        url.Clear();
        url.Parse(Wide(c.address));
        EXPECT_EQ(Text(url.scheme), c.scheme);
        EXPECT_EQ(Text(url.host), c.host);
        EXPECT_EQ(url.port, c.port);
        EXPECT_EQ(Text(url.path), c.path);
        EXPECT_EQ(Text(url.query), c.query);
        EXPECT_EQ(url.parsed, 1);
        CWideString joined;
        EXPECT_EQ(Text(url.GetUrl(joined)), c.joined);
    }
}

TEST(CUrl, ClearKeepsTheOwnersTextAndAnotherPortCanBeJoinedIn) {
    CUrl url;
    url.text.Assign(u"kept");
    url.Parse(Wide(u"http://h:1/p?q"));
    url.port = 8443;
    CWideString joined;
    EXPECT_EQ(Text(url.GetUrl(joined)), u"http://h:8443/p?q");

    url.Clear();
    EXPECT_EQ(Text(url.text), u"kept");
    EXPECT_TRUE(url.scheme.IsEmpty() && url.host.IsEmpty() && url.path.IsEmpty() && url.query.IsEmpty());
    EXPECT_EQ(url.port, 0);
    EXPECT_EQ(url.parsed, 0);
}

int g_fillRequests = 0;
int32_t CountFillRequest(uint32_t, CEventPayload* payload) {
    EXPECT_EQ(payload, nullptr);
    ++g_fillRequests;
    return 0;
}

// Only the first address object of a run asks for the port list, and only while it is empty.
TEST(CUrl, FirstConstructionAsksOnceForAnEmptyPortList) {
    CDynArray<uint32_t>* ports = GetTcpPortList();
    CEventBus* bus = GetEventBus();
    ASSERT_NE(ports, nullptr);
    ASSERT_NE(bus, nullptr);
    const uint32_t ids[] = {kEventFillPortList};
    bus->AddCallback(&CountFillRequest, ids, 1);

    ports->SetCount(0);
    g_fillRequests = 0;
    CUrl::ResetPortListCheckForTesting();
    { CUrl first, second; }
    CUrl third;
    EXPECT_EQ(g_fillRequests, 1);

    ports->Append(uint32_t(8080));
    g_fillRequests = 0;
    CUrl::ResetPortListCheckForTesting();
    CUrl withPorts;
    EXPECT_EQ(g_fillRequests, 0);

    ports->SetCount(0);
    bus->RemoveCallback(&CountFillRequest);
}

TEST(NmeaChecksum, MatchesTheCheckDigitsOfValidSentences) {
    // Sample sentences of the published NMEA 0183 GGA and RMC descriptions (gpsinformation.org).
    const char* sentences[] = {
        "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n",
        "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n",
    };
    for (const char* sentence : sentences) {
        SCOPED_TRACE(sentence);
        const char* body = sentence + 1;
        const char* star = std::strchr(body, '*');
        ASSERT_NE(star, nullptr);
        unsigned long digits = std::strtoul(star + 1, nullptr, 16);
        EXPECT_EQ(NmeaChecksum(body, int32_t(std::strlen(body))), digits);
        // The length may end the text before the "*".
        EXPECT_EQ(NmeaChecksum(body, int32_t(star - body)), digits);
    }
}

TEST(NmeaChecksum, StopsAtTheEndMarksAndTheLength) {
    EXPECT_EQ(NmeaChecksum("AB*CD", 5), 'A' ^ 'B');
    EXPECT_EQ(NmeaChecksum("AB\rCD", 5), 'A' ^ 'B');
    EXPECT_EQ(NmeaChecksum("AB\nCD", 5), 'A' ^ 'B');
    EXPECT_EQ(NmeaChecksum("ABC", 2), 'A' ^ 'B');
    EXPECT_EQ(NmeaChecksum("ABC", 0), 0);
    EXPECT_EQ(NmeaChecksum("ABC", -3), 0);
}

} // namespace
