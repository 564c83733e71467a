#include "TrovelaService.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include "compress/api/PdsPack.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/ProgressHandle.h"
#include "grfxengine/DisplaySurface.h"
#include "grid/GridRef.h"
#include "grid/LinkBaseRecord.h"
#include "platform/fs/DeviceFiles.h"
#include "poi/POICategory.h"
#include "poi/POIRecords.h"
#include "poi/POISearch.h"
#include "poi/POISearchWrapper.h"
#include "poi/POISetManager.h"
#include "qortmc/TmcLocationTable.h"
#include "qorwebservices/QorSoapContext.h"
#include "soapH.h"
#include "testsupport/HttpTestServer.h"
#include "tools/dataset/ToolDataSet.h"
#include "tools/dataset/ToolTripSet.h"

namespace {

constexpr int kBacklog = 16;
// Reference speeds by road class, km/h.
constexpr int32_t kClassSpeeds[] = {50, 110, 90, 70, 50};
// Used for speeds and lengths alike when a request does not ask for metric units; 110 km/h becomes
// 68 mph after rounding.
constexpr float kMilesPerKilometre = 0.6213712f;
// Heavy and light congestion every few codes: measured speed = reference * numerator / 10.
constexpr uint16_t kPatternLength = 4;
// Tenths of the reference speed, kept as integers so that the box image can compare against the
// same figure that ServiceMeasuredSpeed multiplies by.
constexpr int32_t kHeavyTenths = 2;
constexpr int32_t kLightTenths = 6;
constexpr float kFlowLengthKm = 0.4f;
// Bounds both sides of an image, which also keeps the PNG buffer's size in ServiceDrawPng within
// 32 bits: 2048 * 2048 * 4 + 4096 = 16781312 bytes.
constexpr int32_t kMaxImageSide = 2048;
constexpr uint32_t kFree = 0x00A000, kLight = 0xF0C000, kHeavy = 0xD00000, kBackground = 0xF4F4F4;

// Valid only on a context whose user pointer RunTrovelaService has set; the operations use the
// result without a null check.
ServiceState* StateOf(struct soap* soap) {
    return static_cast<ServiceState*>(soap->user);
}

// The runtime's own response writer, behind the hold of --delay-ms.
int (*g_plainResponse)(struct soap*, int, ULONG64) = nullptr;

// The request has been read and answered in memory; only the sending waits. A client that gives up
// meanwhile (its socket shut) ends the hold at once, and nothing is sent to it.
int HeldResponse(struct soap* soap, int status, ULONG64 count) {
    ServiceState* state = StateOf(soap);
    pollfd peer{soap->socket, POLLIN, 0};
    // The poll is the wait itself: it returns 0 when the whole delay has passed with the client
    // silent, and the answer then goes out. A closed socket counts as readable and so wakes it
    // early.
    if (poll(&peer, 1, state->delayMs) > 0) {
        char byte = 0;
        // Tells a closed peer from one that has merely sent more. The peek leaves such bytes in
        // the socket for the next read, and the hold then ends early with the answer sent.
        if (recv(soap->socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) {
            std::fprintf(state->log, "trovelaservice: the client left before the answer\n");
            std::fflush(state->log);
            // SOAP_EOF is the one error the serving loop does not report as a failed request, so a
            // client that gave up leaves just the line above in the log.
            return soap->error = SOAP_EOF;
        }
    }
    return g_plainResponse(soap, status, count);
}

// The user name comes from the qor3 header if that has one, else from the qor1 header, else it is
// "-". The header must therefore still be in place when this is called. The flush lets whoever
// follows the log see the line at once.
void Log(struct soap* soap, const char* operation, const char* outcome) {
    ServiceState* state = StateOf(soap);
    const SOAP_ENV__Header* header = soap->header;
    const char* user = "-";
    if (header && header->qor3__AuthHeader_ && header->qor3__AuthHeader_->Username)
        user = header->qor3__AuthHeader_->Username;
    else if (header && header->qor1__AuthHeader_ && header->qor1__AuthHeader_->Username)
        user = header->qor1__AuthHeader_->Username;
    std::fprintf(state->log, "trovelaservice: %s user=%s %s\n", operation, user, outcome);
    std::fflush(state->log);
}

// The null checks come first because comparing a std::string with a null char pointer is
// undefined. A header that lacks either field is thus a refusal.
bool Matches(const ServiceState* state, const char* username, const char* password) {
    return username && password && state->user == username && state->password == password;
}

// The reply never carries the request's header back (it holds the caller's password). The live
// operations read the qor3 account, the store's the qor1 one.
int Authorise(struct soap* soap, const char* operation, bool store = false) {
    // Gate of all the operations: SOAP_OK lets the caller go on, anything else is a fault already
    // set in soap->error, which the caller returns as it is.
    ServiceState* state = StateOf(soap);
    const SOAP_ENV__Header* header = soap->header;
    // With no user configured every request is let in, with or without a header, and the two
    // checks below are skipped.
    bool ok = state->user.empty();
    if (!ok && !store && header && header->qor3__AuthHeader_)
        ok = Matches(state, header->qor3__AuthHeader_->Username, header->qor3__AuthHeader_->Password);
    if (!ok && store && header && header->qor1__AuthHeader_)
        ok = Matches(state, header->qor1__AuthHeader_->Username, header->qor1__AuthHeader_->Password);
    // Logged before the header is dropped in the next step, since Log takes the user's name from
    // it.
    Log(soap, operation, ok ? "answered" : "refused");
    soap->header = nullptr;
    return ok ? SOAP_OK
              : soap_sender_fault(soap, "Authentication failed", "The user name or password is wrong");
}

// Takes two opposite corners in any order; a location exactly on an edge counts as inside.
bool Inside(const ServiceLocation& l, int32_t lat1, int32_t lon1, int32_t lat2, int32_t lon2) {
    return l.lat >= std::min(lat1, lat2) && l.lat <= std::max(lat1, lat2) && l.lon >= std::min(lon1, lon2) &&
           l.lon <= std::max(lon1, lon2);
}

// Builds one flow in the request's units. Example for class 1 and a code divisible by 4: reference
// 110 and measured 22 km/h, given as 110 and 22 in metric units, or as 68 and 14 mph with a length
// of about 0.25 miles.
qor3__Flow* MakeFlow(struct soap* soap, const ServiceLocation* location, const char* key, bool metric) {
    qor3__Flow* flow = soap_new_qor3__Flow(soap);
    if (flow == nullptr) return nullptr;
    // A key with no location behind it still gets a flow: class 0's speed of 50 km/h for both
    // figures, which reads as free traffic.
    const int32_t reference = location ? ServiceReferenceSpeed(location->roadClass) : kClassSpeeds[0];
    const int32_t measured = location ? ServiceMeasuredSpeed(*location) : reference;
    const float scale = metric ? 1.0f : kMilesPerKilometre;
    // Adding 0.5 rounds to the nearest whole number, as the cast alone would cut 68.35 and 68.9
    // alike to 68. The speeds are not negative, so this holds for all of them.
    flow->RefSpd = int32_t(float(reference) * scale + 0.5f);
    flow->Spd = int32_t(float(measured) * scale + 0.5f);
    flow->Len = kFlowLengthKm * scale;
    // Copied into the context's memory, so the flow does not depend on how long the caller's key
    // lives.
    flow->Tmc = soap_strdup(soap, key);
    return flow;
}

// Wraps the flows as the counted array gSOAP serialises. The pointers are copied, the flows stay
// where MakeFlow put them; for an empty vector the count is 0 and no array is allocated.
qor3__FlowResults* MakeResults(struct soap* soap, const std::vector<qor3__Flow*>& flows) {
    qor3__FlowResults* results = soap_new_qor3__FlowResults(soap);
    if (results == nullptr) return nullptr;
    results->Time = soap_strdup(soap, "2026-01-01T12:00:00Z");
    results->__sizeFlows = int(flows.size());
    if (!flows.empty()) {
        results->Flows = static_cast<qor3__Flow**>(soap_malloc(soap, flows.size() * sizeof(qor3__Flow*)));
        if (results->Flows == nullptr) return nullptr;
        std::copy(flows.begin(), flows.end(), results->Flows);
    }
    return results;
}

// Frcs 0 in a request means no limit on the road class. Any other value is the highest class
// number let through: with 2, classes 0 to 2 pass.
uint32_t MaxClass(unsigned char frcs) {
    return frcs == 0 ? 255 : frcs;
}

} // namespace

// Classes outside 1 to 4 get the speed of class 0, so no class can index past the table.
int32_t ServiceReferenceSpeed(uint32_t roadClass) {
    return roadClass >= 1 && roadClass <= 4 ? kClassSpeeds[roadClass] : kClassSpeeds[0];
}

// Derives the speed from the location code alone, so the same location has the same traffic in
// each request. For class 1 (110 km/h), code 8 gives 8 % 4 = 0 and 22 km/h, code 5 gives 66 km/h,
// codes 6 and 7 the full 110. The division cuts the fraction off.
int32_t ServiceMeasuredSpeed(const ServiceLocation& location) {
    const int32_t reference = ServiceReferenceSpeed(location.roadClass);
    switch (location.code % kPatternLength) {
    case 0:
        return reference * kHeavyTenths / 10;
    case 1:
        return reference * kLightTenths / 10;
    default:
        return reference;
    }
}

// Copies what the traffic operations need out of the data set's TMC table into the state. The data
// set itself is local and gone on return, so nothing kept in the state may point into it. False
// with a message when there are no grids or no location came out.
bool LoadServiceLocations(const std::string& folder, ServiceState* state, std::string* error) {
    ToolDataSet set(ToolDataFolder(folder));
    if (!set.HasGrids()) {
        *error = "no data set in " + folder;
        return false;
    }
    TmcTableSources sources;
    sources.registry = &set.Registry();
    sources.grids = &set.Manager();
    TmcLocationTable table(sources);
    for (int32_t i = 0;; ++i) {
        TmcLocationRecord r;
        // The table is walked by index until it has no further record; its size is not asked for.
        if (!table.Record(i, &r)) break;
        ServiceLocation l;
        char key[16];
        // Builds the key that TrafficFlowRoute compares requests with: a country digit, two table
        // digits, the direction sign and five digits of the code. Country 1, table 5, direction
        // key 1 and code 1234 give "105+01234"; any other direction key puts '-' there.
        std::snprintf(key, sizeof key, "%d%02d%c%05u", int(r.country) % 10, int(r.tableNumber) % 100,
                      r.directionKey == 1 ? '+' : '-', unsigned(r.locationCode));
        l.key = key;
        l.code = r.locationCode;
        // A record whose point cannot be found is left out and the walk goes on, as it could be
        // matched to no box.
        if (!table.PointOf(i, &l.lat, &l.lon)) continue;
        GridRef grid;
        // The class is taken from the location's own link when GetGridHeader gives non-zero.
        // Otherwise roadClass keeps its initial value and the location stays in the list.
        if (GetGridHeader(&set.Manager(), r.gridId, grid, false, false) != 0)
            l.roadClass = LinkBaseView(grid).Get(r.Link()).RoadClass();
        state->locations.push_back(l);
    }
    // Also the outcome when the table has records but none of them has a point.
    if (state->locations.empty()) {
        *error = "no TMC location table in " + folder;
        return false;
    }
    return true;
}

namespace {

constexpr char kStorePathPrefix[] = "/store/";
// The whole file is read into memory for a transfer, hence a ceiling on its size; larger files are
// answered as if they did not exist.
constexpr uintmax_t kMaxServedFileBytes = 512u * 1024u * 1024u;

// The store's files over HTTP GET at /store/<name>: only plain names of files directly in the folder
// (no separator, no "." or ".."), with an entity tag of the file's size and time, so that ranges and
// If-Match behave as a real store's would. With --cut, each name's first transfer is cut short.
bool StoreFile(ServiceState* state, std::set<std::string>* served, std::mutex* lock, const std::string& path,
               testsupport::HttpTestServer::Resource* resource) {
    // rfind with position 0 tests for the prefix at the very start and nowhere else.
    if (path.rfind(kStorePathPrefix, 0) != 0) return false;
    // sizeof counts the terminating zero, so 1 is taken off: for "/store/a.pds" the name starts at
    // index 7 and is "a.pds".
    const std::string name = path.substr(sizeof kStorePathPrefix - 1);
    // '%' is refused as well, so an encoded separator does not get through, and '?' so that a
    // query is not taken as part of the name. A store file with such a character in its name
    // cannot be fetched.
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\?%") != std::string::npos)
        return false;
    const std::filesystem::path file = std::filesystem::path(state->storeFolder) / name;
    std::error_code error;
    // Directories and missing files end here; the error_code overloads report trouble by value
    // instead of throwing.
    if (!std::filesystem::is_regular_file(file, error)) return false;
    const uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size > kMaxServedFileBytes) return false;
    const auto stamp = std::filesystem::last_write_time(file, error).time_since_epoch().count();
    std::ifstream in(file, std::ios::binary);
    resource->body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    char tag[64];
    // Size and modification time in hex, inside the quotes an HTTP entity tag needs. Rewriting the
    // file changes the tag, so a download resumed with the old one is recognised as outdated.
    std::snprintf(tag, sizeof tag, "\"%llx-%llx\"", static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(stamp));
    resource->etag = tag;
    // Held for the set of names and the log line below; reading the file above needs no lock.
    std::lock_guard<std::mutex> guard(*lock);
    // insert reports true the first time a name is seen, so a retry of the same file gets all of
    // it. A cutBytes of 0 is a valid cut, a negative one turns cutting off and leaves the set
    // untouched.
    if (state->cutBytes >= 0 && served->insert(name).second)
        resource->cutAfter = size_t(state->cutBytes);
    std::fprintf(state->log, "trovelaservice: file %s\n", name.c_str());
    std::fflush(state->log);
    return true;
}

} // namespace

// Returns 1 when something cannot be set up. Once the port is bound it stays in the accept loop,
// which has no way out, so the caller needs a thread for it or nothing else to do.
int RunTrovelaService(int port, ServiceState* state) {
    std::unique_ptr<testsupport::HttpTestServer> files;
    std::set<std::string> served;
    std::mutex servedLock;
    if (!state->storeFolder.empty()) {
        files = std::make_unique<testsupport::HttpTestServer>();
        if (!files->IsRunning()) return 1;
        files->KeepRunningWhenIdle();
        // The source holds references to this function's locals, which works because the serving
        // loop below does not return.
        files->SetSource([state, &served, &servedLock](const std::string& path,
                                                       testsupport::HttpTestServer::Resource* resource) {
            return StoreFile(state, &served, &servedLock, path, resource);
        });
        // StoreUrl builds the download links from this port, so it has to be known before the
        // first store request is served.
        state->filePort = files->Port();
    }
    struct soap soap;
    soap_init(&soap);
    QorSoap_SetUpContext(&soap);
    soap.bind_flags = SO_REUSEADDR;
    soap.user = state;
    if (state->delayMs > 0) {
        // The original writer is saved before it is replaced, since HeldResponse passes the answer
        // on to it. Without a delay neither pointer is touched.
        g_plainResponse = soap.fresponse;
        soap.fresponse = &HeldResponse;
    }
    if (!state->storeFolder.empty()) DQorUtil::Instance().AddRef();
    if (!state->tlsKeyFile.empty()) {
        soap_ssl_init();
        // SOAP_SSL_NO_AUTHENTICATION means no certificate is asked of the client; the key file is
        // the server's own. The file server beside it stays on plain HTTP.
        if (soap_ssl_server_context(&soap, SOAP_SSL_NO_AUTHENTICATION, state->tlsKeyFile.c_str(), nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr) != SOAP_OK) {
            soap_print_fault(&soap, stderr);
            soap_done(&soap);
            return 1;
        }
    }
    if (!soap_valid_socket(soap_bind(&soap, "127.0.0.1", port, kBacklog))) {
        soap_print_fault(&soap, stderr);
        soap_done(&soap);
        return 1;
    }
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    // Port 0 lets the system choose, so the real port is read back from the socket. It goes to the
    // state and the log line, where a test can learn it.
    getsockname(soap.master, reinterpret_cast<sockaddr*>(&bound), &length);
    state->port = int(ntohs(bound.sin_port));
    std::fprintf(state->log, "trovelaservice: listening on 127.0.0.1:%d\n", state->port);
    if (files) std::fprintf(state->log, "trovelaservice: store files on 127.0.0.1:%d\n", state->filePort);
    std::fflush(state->log);
    for (;;) {
        // A failed accept affects one connection only; the loop goes on to the next.
        if (!soap_valid_socket(soap_accept(&soap))) continue;
        if (!state->tlsKeyFile.empty() && soap_ssl_accept(&soap) != SOAP_OK) {
            std::fprintf(state->log, "trovelaservice: TLS handshake failed\n");
            std::fflush(state->log);
            soap_closesock(&soap);
            continue;
        }
        // Held while the request is read, worked on and answered, including the wait of
        // HeldResponse, because all that happens within soap_serve. Whoever else wants the data
        // waits as long, so a large delay holds them up too.
        std::unique_lock<std::mutex> data(state->dataLock);
        if (soap_serve(&soap) != SOAP_OK && soap.error != SOAP_EOF) {
            std::fprintf(state->log, "trovelaservice: request failed (%d)\n", soap.error);
            std::fflush(state->log);
        }
        data.unlock();
        // Deletes the objects made with soap_new, then soap_end frees what soap_malloc and
        // soap_strdup gave. The order matters, as soap_end drops the memory those objects may
        // refer to. This is why the operations free none of their answers, even when they give up
        // half way.
        soap_destroy(&soap);
        soap_end(&soap);
    }
}

// ---- the seven operations (the service side the generator declares) ----

int __qor3__TrafficFlowTakeSnapshot(struct soap* soap, _qor3__TrafficFlowTakeSnapshot*,
                                    _qor3__TrafficFlowTakeSnapshotResponse* response) {
    if (Authorise(soap, "TrafficFlowTakeSnapshot") != SOAP_OK) return soap->error;
    // The snapshot is a number counted up per accepted call; a refused one does not use up a
    // number. The flow operations pay no heed to it.
    response->TrafficFlowTakeSnapshotResult = ++StateOf(soap)->snapshot;
    return SOAP_OK;
}

int __qor3__TrafficFlowBox(struct soap* soap, _qor3__TrafficFlowBox* request,
                           _qor3__TrafficFlowBoxResponse* response) {
    if (Authorise(soap, "TrafficFlowBox") != SOAP_OK) return soap->error;
    std::vector<qor3__Flow*> flows;
    // A missing request or no boxes gives an empty result, not a fault. A location inside two
    // overlapping boxes is listed twice, once for each box.
    for (int b = 0; request && b < request->__sizeboxes; ++b) {
        const qor3__LocationPairWithFrc* box = request->boxes[b];
        if (box == nullptr) continue;
        for (const ServiceLocation& l : StateOf(soap)->locations)
            if (l.roadClass <= MaxClass(box->Frcs) && Inside(l, box->Lat1, box->Lon1, box->Lat2, box->Lon2))
                flows.push_back(MakeFlow(soap, &l, l.key.c_str(), request->units == qor3__Units__Metric));
    }
    response->TrafficFlowBoxResult = MakeResults(soap, flows);
    return SOAP_OK;
}

int __qor3__TrafficFlowRoute(struct soap* soap, _qor3__TrafficFlowRoute* request,
                             _qor3__TrafficFlowRouteResponse* response) {
    if (Authorise(soap, "TrafficFlowRoute") != SOAP_OK) return soap->error;
    std::vector<qor3__Flow*> flows;
    // The flows come in the order of the keys asked for, so the caller can match them by position
    // as long as none of its keys is null; a null key is skipped without a place of its own.
    for (int i = 0; request && i < request->__sizetmcs; ++i) {
        const char* key = request->tmcs[i];
        if (key == nullptr) continue;
        const ServiceLocation* found = nullptr;
        // The search runs to the end of the list, so among locations with equal keys the last one
        // counts. Without a match, found stays null and MakeFlow answers with free traffic.
        for (const ServiceLocation& l : StateOf(soap)->locations)
            if (l.key == key) found = &l;
        flows.push_back(MakeFlow(soap, found, key, request->units == qor3__Units__Metric));
    }
    response->TrafficFlowRouteResult = MakeResults(soap, flows);
    return SOAP_OK;
}

int __qor3__TrafficFlowBoxImage(struct soap* soap, _qor3__TrafficFlowBoxImage* request,
                                _qor3__TrafficFlowBoxImageResponse* response) {
    if (Authorise(soap, "TrafficFlowBoxImage") != SOAP_OK) return soap->error;
    const int32_t width = request->Width, height = request->Height;
    // Checked here as well as in ServiceDrawPng so that a bad size is reported as the caller's
    // mistake and not as a failure of the service.
    if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide)
        return soap_sender_fault(soap, "Bad image size", nullptr);
    const int32_t lat1 = std::min(request->Lat1, request->Lat2),
                  lat2 = std::max(request->Lat1, request->Lat2);
    const int32_t lon1 = std::min(request->Lon1, request->Lon2),
                  lon2 = std::max(request->Lon1, request->Lon2);
    // The pen is half the mark's width: a mark covers 2 * pen + 1 pixels each way, so the smallest
    // is 3 by 3.
    const int32_t pen = std::max(1, request->Pen);
    std::vector<uint8_t> png;
    const bool drawn = ServiceDrawPng(width, height, &png, [&](DisplaySurface565& surface) {
        for (const ServiceLocation& l : StateOf(soap)->locations) {
            // A box without height or width would divide by zero below. Its image is still sent,
            // with the background alone.
            if (!Inside(l, lat1, lon1, lat2, lon2) || lat2 == lat1 || lon2 == lon1) continue;
            // Maps the box onto pixels 0 to width - 1, in 64 bits because the product can pass the
            // 32-bit range. With a width of 101, a span of 1000 and a location 250 from the left
            // edge, x is 250 * 100 / 1000 = 25.
            const int32_t x = int32_t(int64_t(l.lon - lon1) * (width - 1) / (lon2 - lon1));
            // Counted from the northern edge, since row 0 is the top of the image while latitude
            // grows northwards.
            const int32_t y = int32_t(int64_t(lat2 - l.lat) * (height - 1) / (lat2 - lat1));
            const int32_t speed = ServiceMeasuredSpeed(l), reference = ServiceReferenceSpeed(l.roadClass);
            // Recovers the congestion from the two speeds without dividing. At reference 110, a
            // speed of 22 gives 220 <= 220 and is heavy, 66 is light, 110 is free.
            const uint32_t colour = speed * 10 <= reference * kHeavyTenths ? kHeavy
                                    : speed < reference                    ? kLight
                                                                           : kFree;
            surface.FillRectXYColor(x - pen, y - pen, x + pen + 1, y + pen + 1, colour, 0, nullptr);
        }
    });
    if (!drawn) return soap_receiver_fault(soap, "No image", nullptr);
    const uint32_t length = uint32_t(png.size());
    xsd__base64Binary* image = soap_new_xsd__base64Binary(soap);
    if (image == nullptr) return soap->error = SOAP_EOM;
    image->__ptr = static_cast<unsigned char*>(soap_malloc(soap, length));
    if (image->__ptr == nullptr) return soap->error = SOAP_EOM;
    // The image is copied because png ends with this function, while the answer is written after
    // it has returned.
    std::memcpy(image->__ptr, png.data(), length);
    image->__size = int(length);
    response->TrafficFlowBoxImageResult = image;
    return SOAP_OK;
}

// Draws an image through the callback and leaves it in png. On false png is empty, so a caller
// cannot take an older image for the new one. The callback runs once, on a surface already filled
// with the background.
bool ServiceDrawPng(int32_t width, int32_t height, std::vector<uint8_t>* png,
                    const std::function<void(DisplaySurface565&)>& draw) {
    png->clear();
    if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide) return false;
    // A display of the image's size in memory, drawn by the graphics engine's own surface.
    DlContext context;
    // Describes a display of 16-bit pixels, so a row takes width * 2 bytes. All of this has to be
    // set before the surface is created on it, and the context is declared first so that it
    // outlives the surface.
    DlDevice& device = *context.Device();
    device.properties.width = width;
    device.properties.height = height;
    device.properties.xPitch = 2;
    device.properties.yPitch = width * 2;
    device.properties.bitsPerPixel = 16;
    device.properties.formatFlags = kDlFormatRgb565 | kDlFormatDirect;
    device.open = 1;
    DisplaySurface565 surface(&context);
    if (surface.Create(0, width, height) != kSurfaceOk) return false;
    surface.FillRectXYColor(0, 0, width, height, kBackground, 0, nullptr);
    draw(surface);
    // Room for four bytes a pixel plus a margin, before the real size is known: 100 by 50 pixels
    // give 24096 bytes. SavePngToMemory gets the capacity in length and leaves the bytes used
    // there, to which the vector is then cut.
    png->resize(size_t(width) * size_t(height) * 4 + 4096);
    uint32_t length = uint32_t(png->size());
    if (surface.SavePngToMemory(png->data(), &length) != 1) {
        png->clear();
        return false;
    }
    png->resize(length);
    return true;
}

// The trips route over the data set, whose places the searches read.
struct ServicePlaces {
    // Depends on the members' order: data refers into trips, so trips must be declared, and
    // thereby constructed, before it.
    explicit ServicePlaces(const std::string& folder) : trips(ToolDataFolder(folder)), data(trips.DataSet()) {}
    ToolTripSet trips;
    ToolDataSet& data;
    POISetManager manager;
};

// On success the state owns the new object and FreeServicePlaces releases it. On failure the
// object is deleted here and state->places stays as it was.
bool LoadServicePlaces(const std::string& folder, ServiceState* state, std::string* error) {
    auto* places = new ServicePlaces(folder);
    CWideString placesFolder;
    placesFolder.Assign(u"\\places");
    // The grids are tested first, so a folder without a data set is not scanned for places at all.
    if (!places->data.HasGrids() || places->manager.ScanFolder(placesFolder) == 0) {
        *error = "no places in " + folder;
        delete places;
        return false;
    }
    state->places = places;
    return true;
}

ToolDataSet& ServicePlacesData(ServicePlaces& places) {
    return places.data;
}

ToolTripSet& ServicePlacesTrips(ServicePlaces& places) {
    return places.trips;
}

POISetManager& ServicePlacesManager(ServicePlaces& places) {
    return places.manager;
}

// Can be called again or without a load, as deleting null does nothing. With the pointer cleared,
// the searches go back to their fixed samples.
void FreeServicePlaces(ServiceState* state) {
    delete state->places;
    state->places = nullptr;
}

namespace {

// Farthest a search reaches, miles, whatever radius is asked; most results one call answers.
constexpr double kMaxSearchMiles = 25.0;
// A larger numResults is cut to this without a fault; the caller gets at the rest by raising the
// offset.
constexpr int32_t kMaxPage = 100;
constexpr double kServiceMicroDegrees = 1000000.0;

// The category whose key is the text (0 when none).
uint16_t CategoryNamed(POISetManager& manager, const std::string& key) {
    // Walks the category ids of the tree and compares keys exactly, upper and lower case being
    // different. The result 0 serves as "none", which makes LocalSearch look for the text in the
    // places instead.
    CDynArray<uint16_t> ids(64);
    POICategory::CollectIds(manager.GetCategoryTree(0), ids);
    for (uint32_t i = 0; i < ids.Count(); ++i) {
        POICategoryRef category;
        if (!manager.GetCategory(ids[i], category)) continue;
        const char* name = category->GetKey().GetNarrowText();
        if (name != nullptr && key == name) return ids[i];
    }
    return 0;
}

// The places of the data set for the request, nearest first: its page of them.
int AnswerFromPlaces(struct soap* soap, ServicePlaces& places, const _qor3__LocalSearch& request,
                     qor3__ArrayOfLocalSearchResult* list, int* total) {
    // The isfinite tests are needed besides the ranges: a comparison with NaN is false, so NaN
    // would pass both limits and reach lround.
    if (!std::isfinite(request.latitude) || !std::isfinite(request.longitude) ||
        std::fabs(request.latitude) > 90 || std::fabs(request.longitude) > 180)
        return soap_sender_fault(soap, "Bad position", nullptr);
    // A negative offset or count becomes 0. Offset 20 with 10 results sets a limit of 30 below,
    // and the loop then starts at result 20.
    const int32_t offset = std::max(0, request.offset);
    const int32_t page = std::min(std::max(0, request.numResults), kMaxPage);
    const std::string query = request.searchQuery ? request.searchQuery : "";
    POISearchWrapper* search = places.manager.CreateSearch();
    if (search == nullptr) return soap->error = SOAP_EOM;
    // Positions are whole millionths of a degree, x the longitude and y the latitude: 7.4276
    // becomes 7427600. Rounding matters, since the product may come out just below the whole
    // number.
    const int32_t x = int32_t(std::lround(request.longitude * kServiceMicroDegrees));
    const int32_t y = int32_t(std::lround(request.latitude * kServiceMicroDegrees));
    // A radius that is missing, zero, negative or not finite means the farthest reach. So 5 stays
    // 5, while 100 and 0 both become 25.
    const double radius = std::isfinite(request.radius) && request.radius > 0
                              ? std::min(request.radius, kMaxSearchMiles)
                              : kMaxSearchMiles;
    search->SetCircle(x, y, radius);
    // The circle limits which places are found; this point is what their distance is measured
    // from.
    search->SetReferencePoint(x, y);
    search->SetLimit(offset + page);
    // The one query text serves two purposes: if it is a category's key, the places of that
    // category are found, otherwise those whose text holds it at any position.
    if (const uint16_t category = CategoryNamed(places.manager, query)) {
        search->SetCategory(category);
    } else {
        CWideString text;
        text.AssignNarrow(query.c_str());
        search->SetQuery(text, kPOIMatchAnywhere);
    }
    search->Start(true, nullptr, true);
    std::vector<qor3__LocalSearchResult*> found;
    // An offset at or beyond the number of results skips the loop and gives an empty page, not a
    // fault.
    for (uint32_t i = uint32_t(offset); i < search->GetCount(); ++i) {
        const auto* r = static_cast<const POIRecord*>(search->GetResultAt(i));
        if (r == nullptr) continue;
        qor3__LocalSearchResult* place = soap_new_qor3__LocalSearchResult(soap);
        if (place == nullptr) break;
        // The strings are copied out, so the answer holds nothing of the search when it is deleted
        // below.
        place->Title = soap_strdup(soap, r->Name());
        place->Description = soap_strdup(soap, r->GetField('A'));
        place->Phone = soap_strdup(soap, r->GetField('P'));
        place->Latitude = r->y / kServiceMicroDegrees;
        place->Longitude = r->x / kServiceMicroDegrees;
        found.push_back(place);
    }
    *total = int(search->GetCount());
    // Done after the count has been read and before the allocations that may return early, so
    // those returns leave no search behind.
    delete search;
    list->__sizeLocalSearchResult = int(found.size());
    if (!found.empty()) {
        list->LocalSearchResult = static_cast<qor3__LocalSearchResult**>(
            soap_malloc(soap, found.size() * sizeof(qor3__LocalSearchResult*)));
        if (list->LocalSearchResult == nullptr) return soap->error = SOAP_EOM;
        std::copy(found.begin(), found.end(), list->LocalSearchResult);
    }
    return SOAP_OK;
}

} // namespace

int __qor3__LocalSearch(struct soap* soap, _qor3__LocalSearch* request,
                        _qor3__LocalSearchResponse* response) {
    if (Authorise(soap, "LocalSearch") != SOAP_OK) return soap->error;
    // Needs loaded places and a request; lacking either, the fixed sample below is the answer.
    if (ServicePlaces* places = StateOf(soap)->places; places != nullptr && request != nullptr) {
        qor3__LocalSearchResults* results = soap_new_qor3__LocalSearchResults(soap);
        qor3__ArrayOfLocalSearchResult* list = soap_new_qor3__ArrayOfLocalSearchResult(soap);
        if (!results || !list) return soap->error = SOAP_EOM;
        int total = 0;
        if (AnswerFromPlaces(soap, *places, *request, list, &total) != SOAP_OK) return soap->error;
        results->EstimatedTotal = total;
        results->Results = list;
        response->LocalSearchResult = results;
        return SOAP_OK;
    }
    qor3__LocalSearchResults* results = soap_new_qor3__LocalSearchResults(soap);
    qor3__ArrayOfLocalSearchResult* list = soap_new_qor3__ArrayOfLocalSearchResult(soap);
    qor3__LocalSearchResult* place = soap_new_qor3__LocalSearchResult(soap);
    if (!results || !list || !place) return soap->error = SOAP_EOM;
    place->Title = soap_strdup(soap, "Café de Paris");
    // The sample's description repeats the query, which shows a client that its text came through
    // whole.
    place->Description = soap_strdup(soap, request && request->searchQuery ? request->searchQuery : "");
    place->Phone = soap_strdup(soap, "+377 98 06 76 23");
    place->Latitude = 43.7394;
    place->Longitude = 7.4276;
    list->__sizeLocalSearchResult = 1;
    list->LocalSearchResult = static_cast<qor3__LocalSearchResult**>(soap_malloc(soap, sizeof place));
    if (list->LocalSearchResult == nullptr) return soap->error = SOAP_EOM;
    list->LocalSearchResult[0] = place;
    results->EstimatedTotal = 1;
    results->Results = list;
    response->LocalSearchResult = results;
    return SOAP_OK;
}

int __qor3__WeatherConditions(struct soap* soap, _qor3__WeatherConditions* request,
                              _qor3__WeatherConditionsResponse* response) {
    if (Authorise(soap, "WeatherConditions") != SOAP_OK) return soap->error;
    qor3__WeatherResults* results = soap_new_qor3__WeatherResults(soap);
    qor3__Conditions* now = soap_new_qor3__Conditions(soap);
    if (!results || !now) return soap->error = SOAP_EOM;
    now->Description = soap_strdup(soap, "Sunny");
    now->TempUnit = request ? request->tempUnit : qor3__TempUnit__Celsius;
    // The base of all the temperatures below: 21 for Celsius, 70 for any other unit.
    now->Temperature = now->TempUnit == qor3__TempUnit__Celsius ? 21 : 70;
    now->IsDaylight = true;
    results->CacheMinutes = StateOf(soap)->cacheMinutes;
    results->LocationName = soap_strdup(soap, "Monaco");
    results->CurrentConditions = now;
    // Three days, each with its day and night.
    constexpr int kForecastDays = 3;
    static const char* const kDayNames[kForecastDays] = {"Saturday", "Sunday", "Monday"};
    static const char* const kIcons[kForecastDays] = {"sunny", "cloudy", "rain"};
    qor3__ArrayOfForecastDay* days = soap_new_qor3__ArrayOfForecastDay(soap);
    if (days == nullptr) return soap->error = SOAP_EOM;
    days->ForecastDay =
        static_cast<qor3__ForecastDay**>(soap_malloc(soap, kForecastDays * sizeof(qor3__ForecastDay*)));
    if (days->ForecastDay == nullptr) return soap->error = SOAP_EOM;
    for (int d = 0; d < kForecastDays; ++d) {
        qor3__ForecastDay* day = soap_new_qor3__ForecastDay(soap);
        qor3__Conditions* light = soap_new_qor3__Conditions(soap);
        qor3__Conditions* dark = soap_new_qor3__Conditions(soap);
        if (!day || !light || !dark) return soap->error = SOAP_EOM;
        day->DayName = soap_strdup(soap, kDayNames[d]);
        for (qor3__Conditions* c : {light, dark}) {
            c->TempUnit = now->TempUnit;
            c->Icon = soap_strdup(soap, kIcons[d]);
            c->Description = soap_strdup(soap, kIcons[d]);
        }
        light->IsDaylight = true;
        // Each day is a degree warmer than the one before and each night 8 below its day: in
        // Celsius 21, 22, 23 by day and 13, 14, 15 by night.
        light->Temperature = now->Temperature + d;
        dark->Temperature = now->Temperature - 8 + d;
        light->Url = soap_strdup(soap, "http://127.0.0.1/weather");
        day->DaytimeConditions = light;
        day->NighttimeConditions = dark;
        days->ForecastDay[d] = day;
    }
    days->__sizeForecastDay = kForecastDays;
    results->ForecastDays = days;
    response->WeatherConditionsResult = results;
    return SOAP_OK;
}

namespace {

constexpr char kFuelCategory[] = "fuel";
// The prices of a station, in euros: a base per grade and a step over the station's place in the list.
constexpr double kUnleadedBase = 1.789, kDieselBase = 1.659, kPriceStep = 0.02;
// The step starts over after this many stations, so the dearest price is 4 * 0.02 = 0.08 above its
// base.
constexpr int kPricePattern = 5;

// Null when either object could not be made; callers have to test for it before they put the price
// in a list.
qor3__GradePrice* MakePrice(struct soap* soap, qor3__FuelGrades grade, double value) {
    qor3__GradePrice* price = soap_new_qor3__GradePrice(soap);
    qor3__Currency* currency = soap_new_qor3__Currency(soap);
    if (!price || !currency) return nullptr;
    currency->Code = qor3__CurrencyCode__EUR;
    currency->Value = value;
    price->Grade = grade;
    price->Price = currency;
    price->UpdatedDate = soap_strdup(soap, "2026-01-01");
    return price;
}

// The data set's fuel stations near the point, a page from the offset, each with two prices of a fixed
// pattern and the preferred grade's when it is one of them.
int StationsFromPlaces(struct soap* soap, ServicePlaces& places, const _qor3__FuelPriceSearch& request,
                       qor3__ArrayOfFuelPriceResult* list) {
    // The same position, page and radius rules as in AnswerFromPlaces; the two should be changed
    // together.
    if (!std::isfinite(request.latitude) || !std::isfinite(request.longitude) ||
        std::fabs(request.latitude) > 90 || std::fabs(request.longitude) > 180)
        return soap_sender_fault(soap, "Bad position", nullptr);
    const int32_t offset = std::max(0, request.offset);
    const int32_t page = std::min(std::max(0, request.numResults), kMaxPage);
    const uint16_t category = CategoryNamed(places.manager, kFuelCategory);
    POISearchWrapper* search = places.manager.CreateSearch();
    if (search == nullptr) return soap->error = SOAP_EOM;
    const int32_t x = int32_t(std::lround(request.longitude * kServiceMicroDegrees));
    const int32_t y = int32_t(std::lround(request.latitude * kServiceMicroDegrees));
    const double radius = std::isfinite(request.radius) && request.radius > 0
                              ? std::min(double(request.radius), kMaxSearchMiles)
                              : kMaxSearchMiles;
    search->SetCircle(x, y, radius);
    search->SetReferencePoint(x, y);
    search->SetLimit(offset + page);
    if (category != 0) search->SetCategory(category);
    search->Start(true, nullptr, true);
    std::vector<qor3__FuelPriceResult*> found;
    // Without a fuel category the search had no filter and holds places of any kind, so none of
    // its results may be listed as a station.
    for (uint32_t i = uint32_t(offset); category != 0 && i < search->GetCount(); ++i) {
        const auto* r = static_cast<const POIRecord*>(search->GetResultAt(i));
        if (r == nullptr) continue;
        qor3__FuelPriceResult* station = soap_new_qor3__FuelPriceResult(soap);
        qor3__ArrayOfGradePrice* prices = soap_new_qor3__ArrayOfGradePrice(soap);
        // When memory runs out the loop stops, and the stations finished so far are still offered
        // as the list. A half-built one is not added, since push_back is the last step.
        if (!station || !prices) break;
        station->Title = soap_strdup(soap, r->Name());
        station->Brand = soap_strdup(soap, r->Name());
        station->Description = soap_strdup(soap, r->GetField('A'));
        station->Latitude = r->y / kServiceMicroDegrees;
        station->Longitude = r->x / kServiceMicroDegrees;
        // Taken from the place in the whole result list, not in the page, so a station has the
        // same prices whichever page it is on. For i = 7 the step is 7 % 5 = 2 times 0.02, giving
        // 1.829 for unleaded and 1.699 for diesel.
        const double step = kPriceStep * double(i % kPricePattern);
        qor3__GradePrice* unleaded = MakePrice(soap, qor3__FuelGrades__Unleaded95, kUnleadedBase + step);
        qor3__GradePrice* diesel = MakePrice(soap, qor3__FuelGrades__Diesel, kDieselBase + step);
        prices->GradePrice =
            static_cast<qor3__GradePrice**>(soap_malloc(soap, 2 * sizeof(qor3__GradePrice*)));
        if (!unleaded || !diesel || !prices->GradePrice) break;
        prices->GradePrice[0] = unleaded;
        prices->GradePrice[1] = diesel;
        prices->__sizeGradePrice = 2;
        station->GradePrices = prices;
        // Points to the same price object as the list, not to a copy. For a grade other than these
        // two the field is left unset.
        if (request.preferredGrade == qor3__FuelGrades__Unleaded95) station->PreferredGradePrice = unleaded;
        if (request.preferredGrade == qor3__FuelGrades__Diesel) station->PreferredGradePrice = diesel;
        found.push_back(station);
    }
    delete search;
    list->__sizeFuelPriceResult = int(found.size());
    if (!found.empty()) {
        list->FuelPriceResult = static_cast<qor3__FuelPriceResult**>(
            soap_malloc(soap, found.size() * sizeof(qor3__FuelPriceResult*)));
        if (list->FuelPriceResult == nullptr) return soap->error = SOAP_EOM;
        std::copy(found.begin(), found.end(), list->FuelPriceResult);
    }
    return SOAP_OK;
}

} // namespace

int __qor3__FuelPriceSearch(struct soap* soap, _qor3__FuelPriceSearch* request,
                            _qor3__FuelPriceSearchResponse* response) {
    if (Authorise(soap, "FuelPriceSearch") != SOAP_OK) return soap->error;
    if (ServicePlaces* places = StateOf(soap)->places; places != nullptr && request != nullptr) {
        qor3__ArrayOfFuelPriceResult* stations = soap_new_qor3__ArrayOfFuelPriceResult(soap);
        if (stations == nullptr) return soap->error = SOAP_EOM;
        if (StationsFromPlaces(soap, *places, *request, stations) != SOAP_OK) return soap->error;
        response->FuelPriceSearchResult = stations;
        return SOAP_OK;
    }
    qor3__ArrayOfFuelPriceResult* list = soap_new_qor3__ArrayOfFuelPriceResult(soap);
    qor3__FuelPriceResult* station = soap_new_qor3__FuelPriceResult(soap);
    if (!list || !station) return soap->error = SOAP_EOM;
    station->Title = soap_strdup(soap, "Station du Port");
    station->Brand = soap_strdup(soap, "Trovela Fuel");
    station->Latitude = 43.7351;
    station->Longitude = 7.4215;
    // A station is shown for its prices: the sample has one, though no preferred grade.
    qor3__ArrayOfGradePrice* prices = soap_new_qor3__ArrayOfGradePrice(soap);
    qor3__GradePrice* diesel = MakePrice(soap, qor3__FuelGrades__Diesel, kDieselBase);
    if (!prices || !diesel) return soap->error = SOAP_EOM;
    prices->GradePrice = static_cast<qor3__GradePrice**>(soap_malloc(soap, sizeof diesel));
    if (prices->GradePrice == nullptr) return soap->error = SOAP_EOM;
    prices->GradePrice[0] = diesel;
    prices->__sizeGradePrice = 1;
    station->GradePrices = prices;
    list->__sizeFuelPriceResult = 1;
    list->FuelPriceResult = static_cast<qor3__FuelPriceResult**>(soap_malloc(soap, sizeof station));
    if (list->FuelPriceResult == nullptr) return soap->error = SOAP_EOM;
    list->FuelPriceResult[0] = station;
    response->FuelPriceSearchResult = list;
    return SOAP_OK;
}

// ---- the store's four operations ----

namespace {

constexpr char kContentListFile[] = "contentversionlist.pds";
constexpr char kContentListVersionFile[] = "cvlversion.dat";
constexpr char kMapSetsFile[] = "mapsets.txt";
constexpr char kDataVersionKey[] = "Data Version:";
constexpr char kReportLineEnd[] = "<br>";

// The common answer of the four store operations when no folder is set; it makes and returns the
// fault, so the caller can return it directly.
int NoStore(struct soap* soap) {
    return soap_receiver_fault(soap, "No store", "The service runs without --store");
}

// The name is put in unescaped, and StoreFile takes names back just as they are, so the two must
// agree on the form of the path.
std::string StoreUrl(const ServiceState* state, const std::string& name) {
    return "http://127.0.0.1:" + std::to_string(state->filePort) + "/store/" + name;
}

// The value after "Data Version:" in a version file of the store folder; empty when there is none.
std::string DataVersionOf(const std::string& path) {
    // The first line that starts with the key decides. "Data Version: 1.10" with a carriage return
    // at its end gives "1.10". A file that cannot be opened yields no lines and so an empty
    // version.
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(kDataVersionKey, 0) != 0) continue;
        std::string value = line.substr(std::strlen(kDataVersionKey));
        // If the value is nothing but blanks, find_first_not_of gives npos and the erase empties
        // the string, which callers read as no version.
        value.erase(0, value.find_first_not_of(" \t"));
        while (!value.empty() && (value.back() == '\r' || value.back() == ' '))
            value.pop_back();
        return value;
    }
    return "";
}

// Dotted versions compared number by number ("1.10" after "1.9").
bool VersionBefore(const std::string& a, const std::string& b) {
    // Strictly before: equal versions give false. "1.9" against "1.10" ties on 1 and is decided by
    // 9 < 10.
    std::istringstream x(a), y(b);
    for (;;) {
        std::string p, q;
        const bool more = bool(std::getline(x, p, '.')), moreB = bool(std::getline(y, q, '.'));
        // Reached with one side used up. If only the first has ended it is the earlier one, as
        // "1.10" is before "1.10.1"; if both have, they are equal. An empty version therefore
        // comes before any other.
        if (!more || !moreB) return !more && moreB;
        // A part that does not start with a number counts as 0.
        const long m = std::strtol(p.c_str(), nullptr, 10), n = std::strtol(q.c_str(), nullptr, 10);
        if (m != n) return m < n;
    }
}

qor1__ContentQueryResult* ContentResult(struct soap* soap, bool available, const std::string& type,
                                        const std::string& url, const std::string& version) {
    qor1__ContentQueryResult* result = soap_new_qor1__ContentQueryResult(soap);
    if (result == nullptr) return nullptr;
    result->UpdateAvailable = available;
    result->ContentType = soap_strdup(soap, type.c_str());
    // An empty URL or version leaves the field unset, so the client sees it as absent and not as
    // an empty text.
    if (!url.empty()) result->DownloadURL = soap_strdup(soap, url.c_str());
    if (!version.empty()) result->Version = soap_strdup(soap, version.c_str());
    return result;
}

} // namespace

int __qor1__SubmitGPSTracks(struct soap* soap, _qor1__SubmitGPSTracks* request,
                            _qor1__SubmitGPSTracksResponse*) {
    if (Authorise(soap, "SubmitGPSTracks", true) != SOAP_OK) return soap->error;
    ServiceState* state = StateOf(soap);
    if (state->storeFolder.empty()) return NoStore(soap);
    if (request == nullptr || request->gpsTracks == nullptr || request->gpsTracks->__ptr == nullptr ||
        request->gpsTracks->__size <= 0)
        return soap_sender_fault(soap, "No tracks", "The request carries no pack");
    const int n = ++state->uploads;
    std::error_code error;
    // Makes the "uploads" folder along with the numbered one, so the pack can be written beside
    // it. The unpacked files go into the numbered folder and stay there.
    std::filesystem::create_directories(state->storeFolder + "/uploads/" + std::to_string(n), error);
    const std::string packName = "uploads/" + std::to_string(n) + ".pds";
    {
        // The inner block closes the stream before the unpacker opens the file, as bytes might
        // otherwise still be in the buffer.
        std::ofstream out(state->storeFolder + "/" + packName, std::ios::binary);
        out.write(reinterpret_cast<const char*>(request->gpsTracks->__ptr), request->gpsTracks->__size);
        if (!out) return soap_receiver_fault(soap, "Cannot store the pack", nullptr);
    }
    // The unpacker takes device paths: the store folder is the device for it.
    const std::string deviceRoot = platform::fs::DeviceRoot();
    // The device root holds for the whole process, not just for this call. No return may come
    // between here and the line that sets it back, or the searches would look for their places in
    // the store folder.
    platform::fs::SetDeviceRoot(state->storeFolder);
    CWideString pack, destination;
    pack.AssignNarrow(("\\uploads\\" + std::to_string(n) + ".pds").c_str());
    destination.AssignNarrow(("\\uploads\\" + std::to_string(n) + "\\").c_str());
    const int unpacked = Comp_UnpackFiles(pack, destination, ProgressHandle());
    platform::fs::SetDeviceRoot(deviceRoot); // the data set's places read under theirs
    // The pack is removed whether or not it unpacked, and before the result is tested, so a
    // refused upload does not leave it lying about.
    std::filesystem::remove(state->storeFolder + "/" + packName, error);
    if (unpacked != 1) return soap_sender_fault(soap, "The pack does not read", nullptr);
    std::fprintf(state->log, "trovelaservice: upload %d %s\n", n,
                 request->gpsTracksFileName ? request->gpsTracksFileName : "-");
    const std::string body = request->emailBody ? request->emailBody : "";
    // Logs the mail's text line by line. "a<br>b" gives "a" and then "b"; after the last piece, at
    // lies beyond the end and the loop stops. A closing "<br>" adds no empty line, two in a row
    // do.
    for (size_t at = 0; at < body.size();) {
        size_t end = body.find(kReportLineEnd, at);
        if (end == std::string::npos) end = body.size();
        std::fprintf(state->log, "trovelaservice: report %s\n", body.substr(at, end - at).c_str());
        at = end + std::strlen(kReportLineEnd);
    }
    std::fflush(state->log);
    return SOAP_OK;
}

int __qor1__CheckForContentListUpdate(struct soap* soap, _qor1__CheckForContentListUpdate* request,
                                      _qor1__CheckForContentListUpdateResponse* response) {
    if (Authorise(soap, "CheckForContentListUpdate", true) != SOAP_OK) return soap->error;
    const ServiceState* state = StateOf(soap);
    if (state->storeFolder.empty()) return NoStore(soap);
    const std::string current = DataVersionOf(state->storeFolder + "/" + kContentListVersionFile);
    const std::string device = request && request->deviceVersion ? request->deviceVersion : "";
    // Any difference counts, not just a newer version, so a device ahead of the store is offered
    // the store's list as well. Without a version file in the store there is no update.
    const bool update = !current.empty() && current != device;
    response->CheckForContentListUpdateResult = ContentResult(
        soap, update, "ContentVersionList",
        update || state->listUrlAlways ? StoreUrl(state, kContentListFile) : "", current);
    return SOAP_OK;
}

int __qor1__GetContentFile(struct soap* soap, _qor1__GetContentFile* request,
                           _qor1__GetContentFileResponse* response) {
    if (Authorise(soap, "GetContentFile", true) != SOAP_OK) return soap->error;
    const ServiceState* state = StateOf(soap);
    if (state->storeFolder.empty()) return NoStore(soap);
    const std::string type = request && request->contentType ? request->contentType : "";
    // The newest <type>_<version>.pds; the type is only compared with the folder's names.
    std::string best, bestVersion;
    std::error_code error;
    // A folder that cannot be read yields no entries here, and the answer is then that nothing is
    // available. The entries come in no particular order, so the newest is found by comparing
    // versions.
    for (const auto& entry : std::filesystem::directory_iterator(state->storeFolder, error)) {
        const std::string name = entry.path().filename().string();
        const std::string prefix = type + "_";
        // The size test demands at least one character between prefix and ".pds", which also keeps
        // the length taken below from wrapping round. An empty type matches no file.
        if (type.empty() || name.size() <= prefix.size() + 4 || name.rfind(prefix, 0) != 0 ||
            name.compare(name.size() - 4, 4, ".pds") != 0)
            continue;
        // For type "voices", "voices_1.10.pds" has 15 characters; less 7 for the prefix and 4 for
        // the ending, 4 are left: "1.10".
        const std::string version = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        if (best.empty() || VersionBefore(bestVersion, version)) {
            best = name;
            bestVersion = version;
        }
    }
    response->GetContentFileResult =
        ContentResult(soap, !best.empty(), type, best.empty() ? "" : StoreUrl(state, best), bestVersion);
    return SOAP_OK;
}

int __qor1__GetMapSetInfo(struct soap* soap, _qor1__GetMapSetInfo* request,
                          _qor1__GetMapSetInfoResponse* response) {
    if (Authorise(soap, "GetMapSetInfo", true) != SOAP_OK) return soap->error;
    const ServiceState* state = StateOf(soap);
    if (state->storeFolder.empty()) return NoStore(soap);
    const int id = request ? request->mapSetId : 0;
    std::vector<qor1__DownloadableMapDataVersion*> versions;
    std::ifstream in(state->storeFolder + "/" + kMapSetsFile);
    // A line reads "<id>;<url>;<size>", and each one with the id asked for becomes a version.
    // Lines without two semicolons are passed over.
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t first = line.find(';'), second = line.find(';', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        if (std::strtol(line.substr(0, first).c_str(), nullptr, 10) != id) continue;
        qor1__DownloadableMapDataVersion* version = soap_new_qor1__DownloadableMapDataVersion(soap);
        if (version == nullptr) return soap->error = SOAP_EOM;
        // Numbered from 1 in the file's order among the matching lines, so putting a line in
        // earlier shifts the ids after it.
        version->ID = int(versions.size()) + 1;
        version->URL = soap_strdup(soap, line.substr(first + 1, second - first - 1).c_str());
        version->FileSize = int(std::strtol(line.substr(second + 1).c_str(), nullptr, 10));
        version->ReleaseDate = soap_strdup(soap, "2026-01-01");
        version->Available = true;
        versions.push_back(version);
    }
    qor1__DownloadableMapData* data = soap_new_qor1__DownloadableMapData(soap);
    if (data == nullptr) return soap->error = SOAP_EOM;
    data->ID = id;
    data->ReleaseDate = soap_strdup(soap, "2026-01-01");
    // An id that no line names still gets an answer, with an empty list of versions, not a fault.
    data->__sizeVersions = int(versions.size());
    if (!versions.empty()) {
        data->Versions = static_cast<qor1__DownloadableMapDataVersion**>(
            soap_malloc(soap, versions.size() * sizeof(qor1__DownloadableMapDataVersion*)));
        if (data->Versions == nullptr) return soap->error = SOAP_EOM;
        std::copy(versions.begin(), versions.end(), data->Versions);
    }
    response->GetMapSetInfoResult = data;
    return SOAP_OK;
}
