// The live-service proxy against the project's own service on 127.0.0.1, over the Monaco import: flows
// keyed by its TMC locations, an image of the asked size, the canned searches, the credentials.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "qorwebservices/StoreServiceProxy.h"
#include "qorwebservices/TrovelaWebServiceProxy.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestCertificates.h"
#include "tools/tests/ImportedMonaco.h"

namespace {

constexpr uint32_t kStartMs = 60000;
constexpr char kUser[] = "driver";
constexpr char kPassword[] = "pw-Monaco-42";
// Monaco, micro-degrees.
constexpr int32_t kSouth = 43720000, kWest = 7400000, kNorth = 43760000, kEast = 7450000;

char* Text(const char* text) {
    return const_cast<char*>(text);
}

// A port of 127.0.0.1 that nothing listens on: bound, named, closed.
int RefusedPort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
    close(s);
    return ntohs(a.sin_port);
}

uint32_t BigEndian(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

class TrovelaServiceTest : public tooltest::ImportedMonacoTest {
protected:
    void SetUp() override {
        ImportedMonacoTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const std::string passwordFile = s_dir->File("password");
        std::ofstream(passwordFile) << kPassword << "\n";
        ASSERT_TRUE(m_service.Start(TROVELASERVICE_PATH, {"--port", "0", "--data", s_dir->File("monaco"),
                                                          "--user", kUser, "--password-file", passwordFile}));
        ASSERT_TRUE(m_service.WaitForOutput("listening on 127.0.0.1:", kStartMs)) << m_service.Output();
        m_service.WaitForOutput("\n", 1000);
        const std::string& out = m_service.Output();
        const size_t at = out.find("listening on 127.0.0.1:");
        m_endpoint =
            "http://127.0.0.1:" + std::to_string(std::stoi(out.substr(at + 23))) + "/TrovelaWebService.asmx";
        m_proxy.endpoint = m_endpoint.c_str();
        m_live.soap_default(m_proxy.Soap());
        m_live.Username = Text(kUser);
        m_live.Password = Text(kPassword);
        m_proxy.SetHeader(nullptr, &m_live);
    }
    void TearDown() override {
        if (m_service.Running()) m_service.Stop(SIGTERM, 10000);
        EXPECT_EQ(m_service.Output().find(kPassword), std::string::npos)
            << "no log line carries the password";
    }

    testsupport::ChildProcess m_service;
    std::string m_endpoint;
    TrovelaWebServiceProxy m_proxy;
    qor3__AuthHeader m_live;
};

TEST_F(TrovelaServiceTest, ABoxOverMonacoGetsFlowsOfItsLocationsSomeCongested) {
    qor3__LocationPairWithFrc box;
    box.soap_default(m_proxy.Soap());
    box.Lat1 = kSouth;
    box.Lon1 = kWest;
    box.Lat2 = kNorth;
    box.Lon2 = kEast;
    box.Frcs = 4;
    qor3__LocationPairWithFrc* boxes[] = {&box};
    _qor3__TrafficFlowBox request;
    request.soap_default(m_proxy.Soap());
    request.__sizeboxes = 1;
    request.boxes = boxes;
    request.units = qor3__Units__Metric;
    request.tmcSupported = true;
    _qor3__TrafficFlowBoxResponse response;
    ASSERT_EQ(m_proxy.TrafficFlowBox(&request, &response), SOAP_OK) << (m_proxy.FaultString() ?: "");
    ASSERT_NE(response.TrafficFlowBoxResult, nullptr);
    const qor3__FlowResults& flows = *response.TrafficFlowBoxResult;
    ASSERT_GT(flows.__sizeFlows, 20);
    int heavy = 0, light = 0, free = 0;
    for (int i = 0; i < flows.__sizeFlows; ++i) {
        const qor3__Flow& f = *flows.Flows[i];
        ASSERT_NE(f.Tmc, nullptr);
        EXPECT_EQ(std::string(f.Tmc).substr(0, 3), "950") << "a key of the import's table";
        EXPECT_EQ(std::strlen(f.Tmc), 9u);
        ASSERT_GT(f.RefSpd, 0);
        if (f.Spd * 10 <= f.RefSpd * 3)
            ++heavy;
        else if (f.Spd < f.RefSpd)
            ++light;
        else
            ++free;
    }
    EXPECT_GT(heavy, 0);
    EXPECT_GT(light, 0);
    EXPECT_GT(free, 0);

    // The route flows answer the keys asked.
    char* keys[] = {flows.Flows[0]->Tmc, Text("950+99999")};
    _qor3__TrafficFlowRoute route;
    route.soap_default(m_proxy.Soap());
    route.__sizetmcs = 2;
    route.tmcs = keys;
    _qor3__TrafficFlowRouteResponse routeResponse;
    m_proxy.SetHeader(nullptr, &m_live);
    ASSERT_EQ(m_proxy.TrafficFlowRoute(&route, &routeResponse), SOAP_OK);
    ASSERT_NE(routeResponse.TrafficFlowRouteResult, nullptr);
    ASSERT_EQ(routeResponse.TrafficFlowRouteResult->__sizeFlows, 2);
    EXPECT_STREQ(routeResponse.TrafficFlowRouteResult->Flows[0]->Tmc, flows.Flows[0]->Tmc);
    EXPECT_EQ(m_proxy.GetHeader(), nullptr) << "the reply echoes no header";
}

TEST_F(TrovelaServiceTest, AnImageOfTheAskedSizeAndARisingSnapshot) {
    _qor3__TrafficFlowBoxImage request;
    request.soap_default(m_proxy.Soap());
    request.Lat1 = kSouth;
    request.Lon1 = kWest;
    request.Lat2 = kNorth;
    request.Lon2 = kEast;
    request.Width = 64;
    request.Height = 48;
    request.Pen = 1;
    _qor3__TrafficFlowBoxImageResponse response;
    ASSERT_EQ(m_proxy.TrafficFlowBoxImage(&request, &response), SOAP_OK) << (m_proxy.FaultString() ?: "");
    ASSERT_NE(response.TrafficFlowBoxImageResult, nullptr);
    const xsd__base64Binary& png = *response.TrafficFlowBoxImageResult;
    ASSERT_GT(png.__size, 33);
    EXPECT_EQ(std::memcmp(png.__ptr, "\x89PNG\r\n\x1a\n", 8), 0);
    EXPECT_EQ(std::memcmp(png.__ptr + 12, "IHDR", 4), 0);
    EXPECT_EQ(BigEndian(png.__ptr + 16), 64u);
    EXPECT_EQ(BigEndian(png.__ptr + 20), 48u);

    _qor3__TrafficFlowTakeSnapshot snapshot;
    snapshot.soap_default(m_proxy.Soap());
    _qor3__TrafficFlowTakeSnapshotResponse first, second;
    m_proxy.SetHeader(nullptr, &m_live);
    ASSERT_EQ(m_proxy.TrafficFlowTakeSnapshot(&snapshot, &first), SOAP_OK);
    m_proxy.SetHeader(nullptr, &m_live);
    ASSERT_EQ(m_proxy.TrafficFlowTakeSnapshot(&snapshot, &second), SOAP_OK);
    EXPECT_GT(second.TrafficFlowTakeSnapshotResult, first.TrafficFlowTakeSnapshotResult);
}

TEST_F(TrovelaServiceTest, TheSearchesAnswerAndAWrongPasswordIsAClientFault) {
    _qor3__LocalSearch search;
    search.soap_default(m_proxy.Soap());
    search.searchQuery = Text("cafe");
    // With the data set the places answer: the category "cafe", nearest first.
    search.latitude = 43.7310;
    search.longitude = 7.4240;
    search.numResults = 3;
    _qor3__LocalSearchResponse found;
    ASSERT_EQ(m_proxy.LocalSearch(&search, &found), SOAP_OK);
    ASSERT_NE(found.LocalSearchResult, nullptr);
    ASSERT_NE(found.LocalSearchResult->Results, nullptr);
    ASSERT_EQ(found.LocalSearchResult->Results->__sizeLocalSearchResult, 3);
    EXPECT_STREQ(found.LocalSearchResult->Results->LocalSearchResult[0]->Title, "Snack Bar La Pampa");

    _qor3__WeatherConditions weather;
    weather.soap_default(m_proxy.Soap());
    weather.tempUnit = qor3__TempUnit__Celsius;
    _qor3__WeatherConditionsResponse conditions;
    m_proxy.SetHeader(nullptr, &m_live);
    ASSERT_EQ(m_proxy.WeatherConditions(&weather, &conditions), SOAP_OK);
    ASSERT_NE(conditions.WeatherConditionsResult, nullptr);
    EXPECT_EQ(conditions.WeatherConditionsResult->CurrentConditions->Temperature, 21);

    _qor3__FuelPriceSearch fuel;
    fuel.soap_default(m_proxy.Soap());
    // With the data set the stations answer: a page of one near Monaco.
    fuel.latitude = 43.7310;
    fuel.longitude = 7.4240;
    fuel.numResults = 1;
    _qor3__FuelPriceSearchResponse stations;
    m_proxy.SetHeader(nullptr, &m_live);
    ASSERT_EQ(m_proxy.FuelPriceSearch(&fuel, &stations), SOAP_OK);
    ASSERT_NE(stations.FuelPriceSearchResult, nullptr);
    EXPECT_EQ(stations.FuelPriceSearchResult->__sizeFuelPriceResult, 1);

    qor3__AuthHeader wrong = m_live;
    wrong.Password = Text("guess");
    m_proxy.SetHeader(nullptr, &wrong);
    _qor3__LocalSearchResponse refused;
    EXPECT_EQ(m_proxy.LocalSearch(&search, &refused), SOAP_CLI_FAULT);
    EXPECT_STREQ(m_proxy.FaultString(), "Authentication failed");
    EXPECT_EQ(refused.LocalSearchResult, nullptr);
    m_proxy.NoHeader();
    EXPECT_EQ(m_proxy.LocalSearch(&search, &refused), SOAP_CLI_FAULT) << "no header at all";
    EXPECT_TRUE(m_service.WaitForOutput("LocalSearch user=driver refused", 5000)) << m_service.Output();
}

// With the data set the local search answers from its places: the category named by the query (else
// the names holding it), nearest first, a page from the offset.
TEST_F(TrovelaServiceTest, LocalSearchListsTheDataSetsPlacesNearestFirstByPages) {
    auto page = [&](const char* query, int offset, std::vector<std::string>* titles,
                    std::vector<double>* miles) {
        _qor3__LocalSearch search;
        search.soap_default(m_proxy.Soap());
        search.searchQuery = Text(query);
        search.latitude = 43.7310;
        search.longitude = 7.4240;
        search.radius = 250;
        search.offset = offset;
        search.numResults = 10;
        _qor3__LocalSearchResponse found;
        m_proxy.SetHeader(nullptr, &m_live);
        ASSERT_EQ(m_proxy.LocalSearch(&search, &found), SOAP_OK);
        ASSERT_NE(found.LocalSearchResult, nullptr);
        ASSERT_NE(found.LocalSearchResult->Results, nullptr);
        const qor3__ArrayOfLocalSearchResult& list = *found.LocalSearchResult->Results;
        for (int i = 0; i < list.__sizeLocalSearchResult; ++i) {
            titles->push_back(list.LocalSearchResult[i]->Title);
            const double dLat = list.LocalSearchResult[i]->Latitude - 43.7310;
            const double dLon = (list.LocalSearchResult[i]->Longitude - 7.4240) * 0.7226; // cos 43.73
            miles->push_back(dLat * dLat + dLon * dLon);
        }
    };
    std::vector<std::string> first, second, casino;
    std::vector<double> near, far, unused;
    page("pharmacy", 0, &first, &near);
    page("pharmacy", 10, &second, &far);
    page("Casino", 0, &casino, &unused);
    ASSERT_EQ(first.size(), 10u);
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(first[0], "Pharmacie Marsan") << "the nearest";
    EXPECT_TRUE(std::is_sorted(near.begin(), near.end()));
    EXPECT_GE(far.front(), near.back()) << "the next page lies farther";
    for (const std::string& t : second)
        EXPECT_EQ(std::find(first.begin(), first.end(), t) == first.end() || t == "Pharmacy", true) << t;
    ASSERT_FALSE(casino.empty());
    for (const std::string& t : casino)
        EXPECT_NE(t.find("Casino"), std::string::npos) << t;
}

// With the data set the fuel search answers its fuel stations, nearest first, each priced by the
// fixed pattern, with the preferred grade's price.
TEST_F(TrovelaServiceTest, FuelPricesAreTheDataSetsStationsWithPatternPrices) {
    _qor3__FuelPriceSearch fuel;
    fuel.soap_default(m_proxy.Soap());
    fuel.latitude = 43.7310;
    fuel.longitude = 7.4240;
    fuel.radius = 100;
    fuel.numResults = 5;
    fuel.preferredGrade = qor3__FuelGrades__Diesel;
    _qor3__FuelPriceSearchResponse stations;
    ASSERT_EQ(m_proxy.FuelPriceSearch(&fuel, &stations), SOAP_OK);
    ASSERT_NE(stations.FuelPriceSearchResult, nullptr);
    const qor3__ArrayOfFuelPriceResult& list = *stations.FuelPriceSearchResult;
    ASSERT_EQ(list.__sizeFuelPriceResult, 5);
    EXPECT_FALSE(list.LimitExceeded);
    for (int i = 0; i < list.__sizeFuelPriceResult; ++i) {
        SCOPED_TRACE(i);
        const qor3__FuelPriceResult& s = *list.FuelPriceResult[i];
        ASSERT_NE(s.PreferredGradePrice, nullptr);
        EXPECT_EQ(s.PreferredGradePrice->Grade, qor3__FuelGrades__Diesel);
        EXPECT_NEAR(s.PreferredGradePrice->Price->Value, 1.659 + 0.02 * i, 1e-9);
        EXPECT_EQ(s.PreferredGradePrice->Price->Code, qor3__CurrencyCode__EUR);
        ASSERT_NE(s.GradePrices, nullptr);
        EXPECT_EQ(s.GradePrices->__sizeGradePrice, 2);
    }
}

TEST_F(TrovelaServiceTest, TheSecondEndpointAnswersWhenTheFirstIsRefused) {
    const std::string both =
        "http://127.0.0.1:" + std::to_string(RefusedPort()) + "/TrovelaWebService.asmx " + m_endpoint;
    m_proxy.endpoint = both.c_str();
    _qor3__TrafficFlowTakeSnapshot snapshot;
    snapshot.soap_default(m_proxy.Soap());
    _qor3__TrafficFlowTakeSnapshotResponse response;
    EXPECT_EQ(m_proxy.TrafficFlowTakeSnapshot(&snapshot, &response), SOAP_OK);
    EXPECT_GT(response.TrafficFlowTakeSnapshotResult, 0);

    // Refused alone: a TCP error, nothing read, the response as the caller left it.
    const std::string refused = "http://127.0.0.1:" + std::to_string(RefusedPort()) + "/";
    m_proxy.endpoint = refused.c_str();
    m_proxy.SetHeader(nullptr, &m_live);
    response.TrafficFlowTakeSnapshotResult = 77;
    EXPECT_EQ(m_proxy.TrafficFlowTakeSnapshot(&snapshot, &response), SOAP_TCP_ERROR);
    EXPECT_EQ(response.TrafficFlowTakeSnapshotResult, 77);
}

TEST_F(TrovelaServiceTest, TheListingOfTheTableHasTheLocationsTheServiceServes) {
    testsupport::ChildProcess listing;
    ASSERT_TRUE(listing.Start(MAPSET_PATH, {"tmc", s_dir->File("monaco")}));
    ASSERT_EQ(listing.WaitForExit(kStartMs), 0) << listing.Output();
    size_t lines = 0;
    std::istringstream text(listing.Output());
    for (std::string line; std::getline(text, line);)
        if (line.find(" 950+") != std::string::npos || line.find(" 950-") != std::string::npos) ++lines;
    const std::string& out = m_service.Output();
    const size_t served = std::stoul(out.substr(out.find("trovelaservice: ") + 16));
    EXPECT_EQ(lines, served) << "every record with its point";
    EXPECT_NE(listing.Output().find("Boulevard"), std::string::npos) << "road texts";
}

// What reaches the service from a socket: its answer (up to the end of the connection), or "" when
// the connection was closed without one.
std::string RawExchange(int port, const std::string& bytes) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = send(s, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break; // the service closed the connection early
            sent += size_t(n);
        }
        shutdown(s, SHUT_WR);
        char buffer[4096];
        for (ssize_t n; (n = recv(s, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, size_t(n));
    }
    close(s);
    return answer;
}

std::string Post(const std::string& body) {
    return "POST /TrovelaWebService.asmx HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\n"
           "Content-Length: " +
           std::to_string(body.size()) + "\r\nSOAPAction: \"x\"\r\n\r\n" + body;
}

TEST_F(TrovelaServiceTest, BadRequestsGetAFaultOrAClosedConnectionAndTheServiceGoesOn) {
    const int port = std::stoi(m_endpoint.substr(std::strlen("http://127.0.0.1:")));
    const std::string envelope =
        "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/"
        "envelope/\" xmlns:q=\"http://services.trovela.invalid/TrovelaWebService/\">"
        "<s:Body>";
    struct Case {
        const char* name;
        std::string request;
    };
    const Case cases[] = {
        {"not XML", Post("hello")},
        {"cut", Post(envelope + "<q:TrafficFlowBox units=\"Metric\"")},
        {"an unknown request", Post(envelope + "<q:DeleteEverything/></s:Body></s:Envelope>")},
        {"no credentials", Post(envelope + "<q:TrafficFlowTakeSnapshot/></s:Body></s:Envelope>")},
        {"ten megabytes", Post(envelope + "<q:LocalSearch><q:searchQuery>" + std::string(10 << 20, 'a') +
                               "</q:searchQuery></q:LocalSearch></s:Body></s:Envelope>")},
        {"a document type", Post("<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"b\">]>" +
                                 envelope.substr(21) + "</s:Body></s:Envelope>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string answer = RawExchange(port, c.request);
        if (!answer.empty()) {
            EXPECT_NE(answer.find("Fault"), std::string::npos) << answer.substr(0, 300);
            EXPECT_EQ(answer.find("200 OK"), std::string::npos) << answer.substr(0, 300);
        }
    }
    // Still serving.
    _qor3__TrafficFlowTakeSnapshot snapshot;
    snapshot.soap_default(m_proxy.Soap());
    _qor3__TrafficFlowTakeSnapshotResponse response;
    EXPECT_EQ(m_proxy.TrafficFlowTakeSnapshot(&snapshot, &response), SOAP_OK);
}

} // namespace

namespace {

// https: the chain and the host name are checked against the authorities SSL_CERT_FILE names.
TEST(TrovelaServiceTls, OnlyACertificateOfATrustedAuthorityForTheHostIsTaken) {
    testsupport::TempDir dir;
    struct Case {
        const char* name;
        const char* subjectAltName;
        bool selfSigned;
        bool taken;
    };
    const Case cases[] = {
        {"trusted", "IP:127.0.0.1", false, true},
        {"self-signed", "IP:127.0.0.1", true, false},
        {"another name", "DNS:other.invalid", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TestCertificateFiles files;
        ASSERT_TRUE(
            testsupport::MakeTestCertificates(dir.Path(), c.name, c.subjectAltName, c.selfSigned, &files));
        testsupport::ChildProcess service;
        ASSERT_TRUE(
            service.Start(TROVELASERVICE_PATH, {"--port", "0", "--tls", files.serverKeyAndCertificate}));
        ASSERT_TRUE(service.WaitForOutput("listening on 127.0.0.1:", kStartMs)) << service.Output();
        const std::string& out = service.Output();
        const int port = std::stoi(out.substr(out.find("listening on 127.0.0.1:") + 23));
        setenv("SSL_CERT_FILE", files.caCertificate.c_str(), 1);
        const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/TrovelaWebService.asmx";
        TrovelaWebServiceProxy proxy;
        proxy.endpoint = url.c_str();
        _qor3__TrafficFlowTakeSnapshot snapshot;
        snapshot.soap_default(proxy.Soap());
        _qor3__TrafficFlowTakeSnapshotResponse response;
        response.TrafficFlowTakeSnapshotResult = -5;
        const int result = proxy.TrafficFlowTakeSnapshot(&snapshot, &response);
        if (c.taken) {
            EXPECT_EQ(result, SOAP_OK) << (proxy.FaultString() ?: "");
            EXPECT_EQ(response.TrafficFlowTakeSnapshotResult, 1);
        } else {
            EXPECT_EQ(result, SOAP_SSL_ERROR);
            EXPECT_EQ(response.TrafficFlowTakeSnapshotResult, -5) << "nothing read";
        }
        unsetenv("SSL_CERT_FILE");
        service.Stop(SIGTERM, 10000);
    }
}

} // namespace

namespace {

// The store (--store): the content answers come from its folder; an upload through liveclient lands
// unpacked in its uploads; a pack that does not read is a fault.
class TrovelaStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(m_dir.File("store"));
        std::ofstream(m_dir.File("store/cvlversion.dat"))
            << "Product Name: CVL_Europe\r\nData Version: 3.2\r\n";
        std::ofstream(m_dir.File("store/mapsets.txt")) << "17;http://a/17-1.pds;100\n5;http://a/5.pds;7\n"
                                                       << "17;http://a/17-2.pds;200\r\nbroken line\n";
        for (const char* name :
             {"Speech_English_1.9.pds", "Speech_English_1.10.pds", "Speech_Englishman_9.pds"})
            std::ofstream(m_dir.File(std::string("store/") + name)) << "pack";
        ASSERT_TRUE(m_service.Start(TROVELASERVICE_PATH, {"--port", "0", "--store", m_dir.File("store")}));
        ASSERT_TRUE(m_service.WaitForOutput("listening on 127.0.0.1:", kStartMs)) << m_service.Output();
        const std::string& out = m_service.Output();
        m_port = std::stoi(out.substr(out.find("listening on 127.0.0.1:") + 23));
        // The store's files are served on a port of their own, named on the next line.
        ASSERT_TRUE(m_service.WaitForOutput("store files on 127.0.0.1:", kStartMs)) << m_service.Output();
        const std::string& files = m_service.Output();
        m_filePort = std::stoi(files.substr(files.find("store files on 127.0.0.1:") + 25));
        m_endpoint = "http://127.0.0.1:" + std::to_string(m_port) + "/service.asmx";
        m_proxy.endpoint = m_endpoint.c_str();
    }
    void TearDown() override {
        if (m_service.Running()) m_service.Stop(SIGTERM, 10000);
    }
    std::string StoreUrl(const std::string& name) const {
        return "http://127.0.0.1:" + std::to_string(m_filePort) + "/store/" + name;
    }

    testsupport::TempDir m_dir;
    testsupport::ChildProcess m_service;
    int m_port = 0;
    int m_filePort = 0;
    std::string m_endpoint;
    StoreServiceProxy m_proxy;
};

TEST_F(TrovelaStoreTest, TheContentAnswersComeFromTheStoreFolder) {
    struct Check {
        const char* device;
        bool update;
    };
    for (const Check& c : {Check{"3.1", true}, Check{"3.2", false}, Check{nullptr, true}}) {
        SCOPED_TRACE(c.device ? c.device : "none");
        _qor1__CheckForContentListUpdate check;
        check.soap_default(m_proxy.Soap());
        check.deviceVersion = Text(c.device);
        _qor1__CheckForContentListUpdateResponse checked;
        ASSERT_EQ(m_proxy.CheckForContentListUpdate(&check, &checked), SOAP_OK);
        ASSERT_NE(checked.CheckForContentListUpdateResult, nullptr);
        EXPECT_EQ(checked.CheckForContentListUpdateResult->UpdateAvailable, c.update);
        if (c.update)
            EXPECT_EQ(checked.CheckForContentListUpdateResult->DownloadURL,
                      StoreUrl("contentversionlist.pds"));
    }

    struct File {
        const char* type;
        const char* url;
    };
    for (const File& f : {File{"Speech_English", "Speech_English_1.10.pds"}, File{"Speech_Eng", nullptr},
                          File{"../store", nullptr}}) {
        SCOPED_TRACE(f.type);
        _qor1__GetContentFile file;
        file.soap_default(m_proxy.Soap());
        file.contentType = Text(f.type);
        _qor1__GetContentFileResponse found;
        ASSERT_EQ(m_proxy.GetContentFile(&file, &found), SOAP_OK);
        ASSERT_NE(found.GetContentFileResult, nullptr);
        if (f.url) {
            EXPECT_EQ(found.GetContentFileResult->DownloadURL, StoreUrl(f.url));
            EXPECT_STREQ(found.GetContentFileResult->Version, "1.10");
        } else {
            EXPECT_EQ(found.GetContentFileResult->DownloadURL, nullptr);
        }
    }

    _qor1__GetMapSetInfo mapSet;
    mapSet.soap_default(m_proxy.Soap());
    mapSet.mapSetId = 17;
    _qor1__GetMapSetInfoResponse info;
    ASSERT_EQ(m_proxy.GetMapSetInfo(&mapSet, &info), SOAP_OK);
    ASSERT_NE(info.GetMapSetInfoResult, nullptr);
    ASSERT_EQ(info.GetMapSetInfoResult->__sizeVersions, 2);
    EXPECT_STREQ(info.GetMapSetInfoResult->Versions[0]->URL, "http://a/17-1.pds");
    EXPECT_EQ(info.GetMapSetInfoResult->Versions[0]->FileSize, 100);
    EXPECT_STREQ(info.GetMapSetInfoResult->Versions[1]->URL, "http://a/17-2.pds");
    EXPECT_EQ(info.GetMapSetInfoResult->Versions[1]->FileSize, 200);
}

TEST_F(TrovelaStoreTest, LiveclientUploadsTheTracksAndTheStoreUnpacksThem) {
    std::filesystem::create_directories(m_dir.File("tracks"));
    std::ofstream(m_dir.File("tracks/one.gps")) << "$GPRMC,1\r\n";
    std::ofstream(m_dir.File("tracks/two.gps")) << "$GPRMC,2\r\n";
    testsupport::ChildProcess client;
    ASSERT_TRUE(
        client.Start(LIVECLIENT_PATH, {"--endpoint", "http://127.0.0.1:" + std::to_string(m_port) + "/",
                                       "upload", "--tracks", m_dir.File("tracks")}));
    EXPECT_EQ(client.WaitForExit(kStartMs), 0) << client.Output();
    EXPECT_NE(client.Output().find("status 0 result 0"), std::string::npos) << client.Output();
    EXPECT_TRUE(std::filesystem::exists(m_dir.File("store/uploads/1/one.gps")));
    EXPECT_TRUE(std::filesystem::exists(m_dir.File("store/uploads/1/two.gps")));
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("tracks/one.gps"))) << "deleted after the upload";

    // Empty now: nothing sent, status 1.
    testsupport::ChildProcess again;
    ASSERT_TRUE(
        again.Start(LIVECLIENT_PATH, {"--endpoint", m_endpoint, "upload", "--tracks", m_dir.File("tracks")}));
    EXPECT_EQ(again.WaitForExit(kStartMs), 1);
    EXPECT_NE(again.Output().find("status 1 result -2"), std::string::npos) << again.Output();

    // A pack that does not read: a fault, nothing unpacked.
    unsigned char junk[] = {'n', 'o', 't', 'a', 'p', 'a', 'c', 'k'};
    xsd__base64Binary pack;
    pack.soap_default(m_proxy.Soap());
    pack.__ptr = junk;
    pack.__size = sizeof junk;
    _qor1__SubmitGPSTracks upload;
    upload.soap_default(m_proxy.Soap());
    upload.gpsTracks = &pack;
    _qor1__SubmitGPSTracksResponse uploaded;
    EXPECT_EQ(m_proxy.SubmitGPSTracks(&upload, &uploaded), SOAP_CLI_FAULT);
    EXPECT_STREQ(m_proxy.FaultString(), "The pack does not read");
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.File("store/uploads/2")));
}

} // namespace

namespace {

// liveclient's searches print what the clients read: the service's canned place, its three days and
// its canned station.
TEST_F(TrovelaStoreTest, LiveclientPrintsTheLocalSearchAndTheForecast) {
    testsupport::ChildProcess local;
    ASSERT_TRUE(local.Start(LIVECLIENT_PATH,
                            {"--endpoint", m_endpoint, "local", "cafe", "--near", "43.7310,7.4240"}));
    EXPECT_EQ(local.WaitForExit(kStartMs), 0) << local.Output();
    EXPECT_NE(
        local.Output().find("result 0 0.6 mi 43.739400,7.427600 Café de Paris | +377 98 06 76 23\ncount 1"),
        std::string::npos)
        << local.Output();
    testsupport::ChildProcess weather;
    ASSERT_TRUE(
        weather.Start(LIVECLIENT_PATH, {"--endpoint", m_endpoint, "weather", "--at", "43.7310,7.4240"}));
    EXPECT_EQ(weather.WaitForExit(kStartMs), 0) << weather.Output();
    EXPECT_NE(weather.Output().find(
                  "day 0 Today 70° w_sunny\nday 1 Tomorrow 71° w_cloudy\nday 2 Monday 72° w_rain\n"
                  "count 3"),
              std::string::npos)
        << weather.Output();
    testsupport::ChildProcess fuel;
    ASSERT_TRUE(fuel.Start(LIVECLIENT_PATH, {"--endpoint", m_endpoint, "fuel", "--near", "43.7310,7.4240"}));
    EXPECT_EQ(fuel.WaitForExit(kStartMs), 0) << fuel.Output();
    EXPECT_NE(fuel.Output().find("station 0 Trovela Fuel  0.3 mi\ncount 1"), std::string::npos)
        << fuel.Output();
    testsupport::ChildProcess refused;
    ASSERT_TRUE(
        refused.Start(LIVECLIENT_PATH, {"--endpoint", "http://127.0.0.1:1/", "weather", "--at", "43.7,7.4"}));
    EXPECT_EQ(refused.WaitForExit(kStartMs), 1);
    EXPECT_NE(refused.Output().find("error -2"), std::string::npos) << refused.Output();
}

} // namespace
