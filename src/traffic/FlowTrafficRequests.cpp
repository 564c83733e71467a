// The live service's four flow operations and the conversion of a flow answer into link overrides.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "app/CHC/CHC.h"
#include "config/ConfigStore.h"
#include "data/TmcLinkTable.h"
#include "dqorutil/CLogMgr.h"
#include "dqorutil/LogRecord.h"
#include "grfxengine/ImageRef.h"
#include "grid/GridIndex.h"
#include "grid/GridModule.h"
#include "grid/GridRef.h"
#include "grid/LinkTravelTimeRecord.h"
#include "platform/kernel/Clock.h"
#include "qorwebservices/QorServiceCredentials.h"
#include "qorwebservices/TrovelaWebServiceProxy.h"
#include "traffic/FlowTrafficInternal.h"
#include "traffic/FlowTrafficService.h"
#include "traffic/TrafficModule.h"

namespace {

constexpr uint32_t kTopLevelGrid = 0x40000000u;
constexpr uint32_t kLayerBit = 0x10000000u;
// The top two bits of a grid id are its level, so the shift gives 0 to 3; StoreFlowResults picks
// the writer's list with it.
constexpr uint32_t kLevelShift = 30;
constexpr uint8_t kAllClassBits = 0x7F;
constexpr double kLengthScale = 1000.0;

// The runtime's own connect function, kept once for every proxy of the service.
std::atomic<SOAP_SOCKET (*)(struct soap*, const char*, const char*, int)> g_runtimeOpen{nullptr};

// Takes the place of the connect function in each proxy PrepareSoap sets up: it calls the kept
// runtime function and posts kConnected only for a valid socket. With no function kept it returns
// an invalid socket, which makes the connect fail.
SOAP_SOCKET OpenAndTell(struct soap* soap, const char* endpoint, const char* host, int port) {
    auto open = g_runtimeOpen.load(std::memory_order_acquire);
    if (open == nullptr) return SOAP_INVALID_SOCKET;
    const SOAP_SOCKET socket = open(soap, endpoint, host, port);
    if (soap_valid_socket(socket)) FlowPostNotice(FlowNotice::kConnected, 0);
    return socket;
}

// Limits a speed so that it fits a byte. Zero and below become 0, which the folding in
// StoreFlowResults reads in a reference speed as a direction without data.
uint8_t CapSpeed(int32_t speed) {
    if (speed <= 0) return 0;
    return uint8_t(speed < FlowTrafficService::kSpeedCap ? speed : FlowTrafficService::kSpeedCap);
}

// Len in miles to thousandths, half away from zero; what is not a number, or does not fit, is 0.
int32_t LengthOf(float miles) {
    const double value = double(miles) * kLengthScale;
    if (!std::isfinite(value) || std::fabs(value) >= double(std::numeric_limits<int32_t>::max())) return 0;
    return int32_t(std::lround(value));
}

// Level 0 grids pass only with allLevels, and ids above kTopLevelGrid need the layer bit:
// 0x00000123 is kept only with allLevels, 0x50000001 in both cases, 0x40000005 in neither.
bool KeptLink(uint32_t gridId, bool allLevels) {
    return ((gridId >> kLevelShift) >= 1 || allLevels) &&
           (gridId <= kTopLevelGrid || (gridId & kLayerBit) != 0);
}

// Speeds are not compared, so std::unique sees two readings of one link and direction as
// duplicates and keeps the first, which FlowRecordOrder has made the slowest.
bool SameLinkAndDirection(const FlowRecord& a, const FlowRecord& b) {
    return a.gridId == b.gridId && a.linkIndex == b.linkIndex && a.direction == b.direction;
}

char* Text(const char* text) {
    return const_cast<char*>(text);
}

// The password never outlives the call: the header points into the credentials, and both go when the
// call returns.
class LiveHeader {
public:
    // The order matters: Fill makes the header point into the loaded credentials, and the proxy
    // gets the header only once it is complete. The object must live until the call returns, hence
    // the narrow block around each call.
    explicit LiveHeader(TrovelaWebServiceProxy& proxy) : m_proxy(proxy) {
        m_header.soap_default(proxy.Soap());
        m_credentials.Load(kLiveServiceSection);
        m_credentials.Fill(&m_header);
        proxy.SetHeader(nullptr, &m_header);
    }
    // Runs before the members are destroyed, so a proxy that stays with its request is not left
    // pointing to a dead header.
    ~LiveHeader() { m_proxy.NoHeader(); }
    LiveHeader(const LiveHeader&) = delete;
    LiveHeader& operator=(const LiveHeader&) = delete;

private:
    TrovelaWebServiceProxy& m_proxy;
    QorServiceCredentials m_credentials;
    qor3__AuthHeader m_header;
};

} // namespace

// Groups records by grid, link and direction, which the duplicate removal, the folding and the
// per-grid loop in StoreFlowResults rely on. Within a group the lowest speed comes first, then the
// highest reference speed: of 20 and 45 for one link and direction, 20 survives.
bool FlowRecordOrder(const FlowRecord& a, const FlowRecord& b) {
    // Compared unsigned, so that -1, a grid without an index, sorts after the real indexes.
    if (uint32_t(a.gridIndex) != uint32_t(b.gridIndex)) return uint32_t(a.gridIndex) < uint32_t(b.gridIndex);
    if (a.gridId != b.gridId) return a.gridId < b.gridId;
    if (a.linkIndex != b.linkIndex) return a.linkIndex < b.linkIndex;
    if (a.direction != b.direction) return a.direction < b.direction;
    if (a.posSpeed != b.posSpeed) return a.posSpeed < b.posSpeed;
    if (a.negSpeed != b.negSpeed) return a.negSpeed < b.negSpeed;
    if (a.posRefSpeed != b.posRefSpeed) return a.posRefSpeed > b.posRefSpeed;
    return a.negRefSpeed > b.negRefSpeed;
}

// ---- the requests' work ----

int32_t FlowBoxRequest::Execute(FlowOverrideWriter& writer) {
    return service ? service->SearchBox(*this, writer) : kFailed;
}

int32_t FlowRouteRequest::Execute(FlowOverrideWriter& writer) {
    return service ? service->SearchRoute(*this, writer) : kFailed;
}

int32_t FlowImageRequest::Execute(FlowOverrideWriter&) {
    return service ? service->SearchBoxImage(*this) : kFailed;
}

int32_t FlowCleanupRequest::Execute(FlowOverrideWriter&) {
    if (service) service->RunGriddedExpiry();
    return kFinished;
}

// ---- helpers ----

void FlowTrafficService::LogError(const char* format, const char* text) {
    // The format must take exactly one string. Null becomes an empty string, as %s with a null
    // pointer is undefined.
    LogPrintf(TrafficModule::Instance().LogCategory(), kLogError, kLogSource, __LINE__, format,
              text ? text : "");
}

void FlowTrafficService::LogFaults(TrovelaWebServiceProxy& proxy) {
    const char* code = nullptr;
    if (proxy.Fault()) code = *soap_faultcode(proxy.Soap());
    LogError("SOAP Fault: code='%s'", code);
    LogError("SOAP Fault: string='%s'", proxy.FaultString());
    LogError("SOAP Fault: detail='%s'", proxy.FaultDetail());
}

void FlowTrafficService::ReportFlowError(int32_t code) {
    if (FlowSetting("SuppressFlowErrors") == 0) FlowPostNotice(FlowNotice::kError, code);
}

int32_t FlowTrafficService::SnapshotIdFor(const char* switchKey) {
    if (FlowSetting(switchKey) == 0) return 0;
    const int32_t id = FlowSetting("SnapshotID");
    return id > 0 ? id : 0;
}

void FlowTrafficService::Yield() {
    // A hook replaces the sleep entirely and runs on the calling thread, in the middle of a
    // conversion.
    if (m_yieldHook) {
        m_yieldHook(*this, m_yieldContext);
        return;
    }
    // Real time: the drawing and UI threads run meanwhile whatever clock a test installed.
    std::this_thread::sleep_for(std::chrono::milliseconds(kYieldMs));
}

int32_t FlowTrafficService::PrepareSoap(TrovelaWebServiceProxy& proxy, const char* operation,
                                        char (&endpoint)[kEndpointBytes]) {
    // Starts as a failure, so having no CHC module counts as no connection.
    int32_t connected = -1;
    if (CHC* chc = CHC_GetModule()) {
        CLockGuard hold(chc->Lock());
        connected = CHC_EstablishConnection(kConnectionName, 1);
    }
    if (connected != 0) {
        LogError("%s: no internet connection", operation);
        ReportFlowError(kNoConnection);
        return kNoConnection;
    }
    struct soap* soap = proxy.Soap();
    soap_set_imode(soap, SOAP_C_UTFSTRING);
    soap_set_omode(soap, SOAP_C_UTFSTRING);
    soap->connect_timeout = FlowSettingIn("gSOAP", "ConnectTimeout");
    soap->send_timeout = FlowSettingIn("gSOAP", "SendTimeout");
    soap->recv_timeout = FlowSettingIn("gSOAP", "ReceiveTimeout");
    // Skips a proxy already redirected; otherwise OpenAndTell could be kept as the runtime's
    // function and call itself without end. The exchange keeps the first function seen, and it
    // comes before fopen is replaced so that OpenAndTell finds the pointer set.
    if (soap->fopen != OpenAndTell) {
        auto* expected = static_cast<SOAP_SOCKET (*)(struct soap*, const char*, const char*, int)>(nullptr);
        g_runtimeOpen.compare_exchange_strong(expected, soap->fopen, std::memory_order_acq_rel);
        soap->fopen = OpenAndTell;
    }
    endpoint[0] = 0;
    ConfigStore* store = GetConfigStore();
    if (store == nullptr || !store->GetString(kSection, "SoapEndpointUrl", endpoint, kEndpointBytes)) {
        LogError("%s: No SOAP endpoint in cfg", operation);
        return kNoEndpoint;
    }
    // The proxy keeps only a pointer to the caller's buffer, so the buffer must outlive the call,
    // and callers clear the pointer afterwards.
    proxy.endpoint = endpoint;
    return 0;
}

// ---- box ----

int32_t FlowTrafficService::SearchBox(FlowBoxRequest& request, FlowOverrideWriter& writer) {
    // A first run makes the call and keeps proxy and response in the request. A run resumed after
    // kMore finds the proxy and goes straight to the conversion, so the service is not asked
    // twice. If the first run failed, the response is null and a second run fails too.
    if (request.proxy == nullptr) {
        if (request.grids.Count() == 0) return FlowRequest::kFailed;
        request.proxy = new (std::nothrow) TrovelaWebServiceProxy;
        char endpoint[kEndpointBytes];
        if (request.proxy == nullptr ||
            PrepareSoap(*request.proxy, "Traffic Flow Box Search", endpoint) != 0) {
            ForgetRequestTimes(request.grids);
            return FlowRequest::kFailed;
        }
        TrovelaWebServiceProxy& proxy = *request.proxy;
        struct soap* soap = proxy.Soap();
        qor3__LocationPairWithFrc box;
        box.soap_default(soap);
        box.Lat1 = request.y1;
        box.Lon1 = request.x1;
        box.Lat2 = request.y2;
        box.Lon2 = request.x2;
        box.Frcs = request.frcMask;
        qor3__LocationPairWithFrc* boxes[] = {&box};
        _qor3__TrafficFlowBox call;
        call.soap_default(soap);
        call.__sizeboxes = 1;
        call.boxes = boxes;
        call.deviceId = m_deviceId;
        call.units = qor3__Units__English;
        call.tmcSupported = true;
        call.snapshotId = SnapshotIdFor("UseBoxSnapshot");
        call.pk = m_productText[0] ? m_productText : nullptr;
        // Allocated in the proxy's soap context, so the answer lasts as long as the proxy and
        // serves resumed runs, while box and call are needed only here. If the allocation fails,
        // SOAP_EOM leads into the error branch.
        request.response = soap_new__qor3__TrafficFlowBoxResponse(soap);
        int result = SOAP_EOM;
        if (request.response) {
            LiveHeader header(proxy);
            result = proxy.TrafficFlowBox(&call, request.response);
        }
        proxy.endpoint = nullptr;
        if (result != SOAP_OK) {
            request.response = nullptr;
            ForgetRequestTimes(request.grids);
            // The exchange reads and clears the flag in one step, so an abort is used up by the
            // call it broke and does not count against the next one. An abort is announced as -2;
            // other failures are logged and announced as -1.
            if (m_abortRequested.exchange(false, std::memory_order_acq_rel)) {
                FlowPostNotice(FlowNotice::kRequestEnded, -2);
            } else {
                LogFaults(proxy);
                FlowPostNotice(FlowNotice::kRequestEnded, -1);
                ReportFlowError(result);
            }
            return FlowRequest::kFailed;
        }
        StartCleanupCountdownIfIdle();
        StoreRequestTimes(request.grids, request.frcMask, false);
    }
    const qor3__FlowResults* answer = request.response ? request.response->TrafficFlowBoxResult : nullptr;
    // A count of zero with a null array is a valid empty answer; a positive count without an array
    // is not.
    if (answer == nullptr || (answer->__sizeFlows > 0 && answer->Flows == nullptr)) {
        ForgetRequestTimes(request.grids);
        return FlowRequest::kFailed;
    }
    // Level 0 grids are kept only when the mask has all seven class bits: 0x7F and 0xFF do, 0x3F
    // does not.
    const int32_t stored =
        StoreFlowResults(request, answer, writer, (request.frcMask & kAllClassBits) == kAllClassBits);
    // Any other outcome goes back without counts, marks or notices, so a conversion spread over
    // several runs is counted and announced once.
    if (stored == 1) {
        CountFlows(uint32_t(std::max(answer->__sizeFlows, 0)));
        MarkBoxGridsAnswered(request);
        FlowPostNotice(FlowNotice::kRequestEnded, 1);
        FlowPostNotice(FlowNotice::kBoxDone, 1);
    }
    return stored;
}

// ---- route ----

int32_t FlowTrafficService::SearchRoute(FlowRouteRequest& request, FlowOverrideWriter& writer) {
    // A synchronous request never touches the countdown to the next route request; the branches
    // below that arm or reset it are for the others.
    const bool synchronous = request.Synchronous();
    if (request.proxy == nullptr) {
        if (request.codes.Count() == 0 && request.points.Count() == 0) {
            if (!synchronous) ArmRouteRerequest();
            return FlowRequest::kFinished;
        }
        CDynArray<char*> tmcs(request.codes.Count() + 1);
        CDynArray<qor3__Loc*> pointers(request.points.Count() + 1);
        // Freed by hand on each path out of this block: after a failed allocation, after a failed
        // PrepareSoap and after the call. It must outlast the call, as latLongs holds pointers
        // into it.
        qor3__Loc* points =
            request.points.Count() ? new (std::nothrow) qor3__Loc[request.points.Count()] : nullptr;
        request.proxy = new (std::nothrow) TrovelaWebServiceProxy;
        if (request.proxy == nullptr || (request.points.Count() && points == nullptr) ||
            !tmcs.SetCount(request.codes.Count()) || !pointers.SetCount(request.points.Count())) {
            delete[] points;
            if (!synchronous) SetRouteRerequestCountdown(0);
            return FlowRequest::kFailed;
        }
        char endpoint[kEndpointBytes];
        if (PrepareSoap(*request.proxy, "Traffic Flow Route Search", endpoint) != 0) {
            delete[] points;
            if (!synchronous) SetRouteRerequestCountdown(0);
            return FlowRequest::kFailed;
        }
        TrovelaWebServiceProxy& proxy = *request.proxy;
        struct soap* soap = proxy.Soap();
        for (uint32_t i = 0; i < request.codes.Count(); ++i) {
            // Ends the code after kTmcKeyChars characters; the call points to the request's own
            // text, without a copy.
            request.codes[i].text[kTmcKeyChars] = 0;
            tmcs[i] = request.codes[i].text;
        }
        for (uint32_t i = 0; i < request.points.Count(); ++i) {
            points[i].soap_default(soap);
            points[i].Lat = int32_t(std::lround(request.points[i].lat));
            points[i].Lon = int32_t(std::lround(request.points[i].lon));
            pointers[i] = &points[i];
        }
        _qor3__TrafficFlowRoute call;
        call.soap_default(soap);
        call.__sizetmcs = int(request.codes.Count());
        call.tmcs = tmcs.Data();
        call.__sizelatLongs = int(request.points.Count());
        call.latLongs = pointers.Data();
        call.deviceId = m_deviceId;
        call.units = qor3__Units__English;
        call.tmcSupported = true;
        call.snapshotId = SnapshotIdFor("UseRouteSnapshot");
        call.pk = m_productText[0] ? m_productText : nullptr;
        request.response = soap_new__qor3__TrafficFlowRouteResponse(soap);
        int result = SOAP_EOM;
        if (request.response) {
            LiveHeader header(proxy);
            result = proxy.TrafficFlowRoute(&call, request.response);
        }
        proxy.endpoint = nullptr;
        delete[] points;
        if (result != SOAP_OK) {
            // There is no return in this branch: the null response fails the check below, which
            // also resets the countdown.
            request.response = nullptr;
            ForgetRequestTimes(request.grids);
            if (m_abortRequested.exchange(false, std::memory_order_acq_rel)) {
                FlowPostNotice(FlowNotice::kRequestEnded, -2);
            } else {
                LogFaults(proxy);
                FlowPostNotice(FlowNotice::kRequestEnded, -1);
                ReportFlowError(result);
            }
        } else if (request.grids.Count()) {
            // A request with grids records their times. An asynchronous one without grids has all
            // earlier route flow removed, but only after a successful call, so a failed one leaves
            // the old flow in place.
            StoreRequestTimes(request.grids, kAllClasses, true);
        } else if (!synchronous) {
            RemoveAllRouteFlow();
        }
    }
    const qor3__FlowResults* answer = request.response ? request.response->TrafficFlowRouteResult : nullptr;
    if (answer == nullptr || (answer->__sizeFlows > 0 && answer->Flows == nullptr)) {
        ForgetRequestTimes(request.grids);
        if (!synchronous) SetRouteRerequestCountdown(0);
        return FlowRequest::kFailed;
    }
    // Counted on the first run only, as a resumed run starts with an index of at least 1.
    if (request.resumeIndex == 0) CountFlows(uint32_t(std::max(answer->__sizeFlows, 0)));
    const int32_t stored = StoreFlowResults(request, answer, writer, true);
    if (stored == 0) return stored;
    if (stored == 1) MarkRouteGridsAnswered(request);
    // Armed before the notices go, so that whoever hears them finds the next request scheduled.
    if (!synchronous) ArmRouteRerequest();
    // A conversion stopped by an abort leaves the flag set, so nothing is announced for a
    // half-done route. The next run clears the flag and announces the route if it gets to the end.
    if (!AbortRequested() && request.notify) {
        FlowPostNotice(FlowNotice::kRequestEnded, 1);
        FlowPostNotice(FlowNotice::kRouteDone, 1);
    }
    return stored;
}

void FlowTrafficService::RemoveAllRouteFlow() {
    FlowGridCollection collection;
    collection.routeFlow = true;
    m_grids.Walk(FlowGridSet::CollectGrids, &collection);
    RemoveGridFlow(collection.levels);
    CopyGridSetSize();
}

// ---- image ----

int32_t FlowTrafficService::SearchBoxImage(FlowImageRequest& request) {
    const uint32_t started = platform::GetTickCount();
    // Failure is assumed until the picture has been accepted, and every path falls through to the
    // two notices at the end.
    int32_t outcome = FlowRequest::kFailed;
    if (request.proxy == nullptr) {
        char endpoint[kEndpointBytes];
        if (request.width <= 0 || request.height <= 0) {
            ReportFlowError(kZeroImageSize);
        } else if ((request.proxy = new (std::nothrow) TrovelaWebServiceProxy) != nullptr &&
                   PrepareSoap(*request.proxy, "Traffic Flow Box Image Search", endpoint) == 0) {
            TrovelaWebServiceProxy& proxy = *request.proxy;
            _qor3__TrafficFlowBoxImage call;
            call.soap_default(proxy.Soap());
            call.deviceId = m_deviceId;
            call.Lat1 = request.y1;
            call.Lon1 = request.x1;
            call.Lat2 = request.y2;
            call.Lon2 = request.x2;
            call.Frcs = request.frcMask;
            call.Height = request.height;
            call.Width = request.width;
            call.Pen = request.penWidth;
            call.snapshotId = SnapshotIdFor("UseOverlaySnapshot");
            call.pk = m_productText[0] ? m_productText : nullptr;
            auto* response = soap_new__qor3__TrafficFlowBoxImageResponse(proxy.Soap());
            int result = SOAP_EOM;
            if (response) {
                LiveHeader header(proxy);
                result = proxy.TrafficFlowBoxImage(&call, response);
            }
            proxy.endpoint = nullptr;
            if (result != SOAP_OK) {
                if (request.IsCancelled()) {
                    outcome = FlowRequest::kCancelled;
                } else {
                    LogFaults(proxy);
                    ReportFlowError(result);
                }
            } else if (request.IsCancelled()) {
                // The call can succeed after a cancel; the picture is then dropped without being
                // decoded.
                outcome = FlowRequest::kCancelled;
            } else {
                const xsd__base64Binary* image = response->TrafficFlowBoxImageResult;
                const uint8_t* bytes = image ? image->__ptr : nullptr;
                const uint32_t size = image && image->__size > 0 ? uint32_t(image->__size) : 0;
                ImageRef* decoded = bytes && size ? ImageRef::New(nullptr) : nullptr;
                // A picture that does not decode, or not of the asked size, leaves the earlier one.
                if (decoded && ImageRef::LoadFromMemory(decoded, bytes, size) == 0 &&
                    decoded->width == request.width && decoded->height == request.height) {
                    {
                        // Picture and rectangle change under one hold of the lock, so a reader
                        // that takes the same lock sees a matching pair.
                        CLockGuard hold(m_lock);
                        if (request.outImage) {
                            if (*request.outImage) ImageRef::Release(*request.outImage);
                            *request.outImage = decoded;
                            // The reference now belongs to the caller's slot, and clearing the
                            // pointer keeps the release below from taking it back. A picture with
                            // no slot, of the wrong size or not decoded is released there.
                            decoded = nullptr;
                        }
                        if (request.outRect) {
                            request.outRect[0] = request.x1;
                            request.outRect[1] = request.y1;
                            request.outRect[2] = request.x2;
                            request.outRect[3] = request.y2;
                        }
                    }
                    CountImage(platform::GetTickCount() - started, size);
                    outcome = FlowRequest::kFinished;
                }
                if (decoded) ImageRef::Release(decoded);
            }
        }
    }
    FlowPostNotice(FlowNotice::kRequestEnded, outcome);
    FlowPostNotice(FlowNotice::kBoxDone, outcome);
    // The notices carry the exact outcome, the return value does not: a cancelled image returns
    // kFailed, and a pending abort gives kMore whatever the outcome.
    if (AbortRequested()) return FlowRequest::kMore;
    return outcome == FlowRequest::kFinished ? FlowRequest::kFinished : FlowRequest::kFailed;
}

// ---- snapshot ----

bool FlowTrafficService::TakeSnapshot(const int32_t (&rect)[4], uint8_t frcMask, int32_t width,
                                      int32_t height, int32_t pen) {
    // Works in the caller's thread with a proxy and response of its own, which go when it returns.
    // The rectangle is x1, y1, x2, y2, the order SearchBoxImage writes to outRect.
    TrovelaWebServiceProxy proxy;
    char endpoint[kEndpointBytes];
    if (PrepareSoap(proxy, "Traffic Flow Take Snapshot", endpoint) != 0) return false;
    _qor3__TrafficFlowTakeSnapshot call;
    call.soap_default(proxy.Soap());
    call.deviceId = m_deviceId;
    call.Lat1 = rect[1];
    call.Lon1 = rect[0];
    call.Lat2 = rect[3];
    call.Lon2 = rect[2];
    call.units = qor3__Units__English;
    call.Frcs = frcMask;
    call.Height = height;
    call.Width = width;
    call.Pen = pen;
    call.pk = m_productText[0] ? m_productText : Text(nullptr);
    _qor3__TrafficFlowTakeSnapshotResponse response;
    response.soap_default(proxy.Soap());
    int result;
    {
        LiveHeader header(proxy);
        result = proxy.TrafficFlowTakeSnapshot(&call, &response);
    }
    proxy.endpoint = nullptr;
    if (result != SOAP_OK) {
        LogError("%s", "Traffic Flow Snapshot Failed!");
        LogFaults(proxy);
        return false;
    }
    // Saved only after success, so a failed call keeps the earlier id.
    Config_SetUserInt(kSection, "SnapshotID", response.TrafficFlowTakeSnapshotResult);
    return true;
}

// ---- conversion ----

int32_t FlowTrafficService::StoreFlowResults(FlowRequest& request, const qor3__FlowResults* answer,
                                             FlowOverrideWriter& writer, bool allLevels) {
    // Clears the abort that may have broken the previous run; left set, it would make a resumed
    // run convert a single flow and stop again.
    m_abortRequested.store(false, std::memory_order_release);
    if (answer == nullptr) return FlowRequest::kFailed;
    const int32_t n = answer->Flows ? std::max(answer->__sizeFlows, 0) : 0;
    TmcLinkTable table(m_tmcRegistry);
    GridIndexSet* indexes = GetGridIndexes();
    CDynArray<FlowRecord>& records = request.records;
    for (int32_t i = std::max(request.resumeIndex, 0); i < n; ++i) {
        const qor3__Flow* flow = answer->Flows[i];
        if (flow == nullptr) continue;
        // Only a code of exactly kTmcKeyChars characters is looked up. strnlen stops one past
        // that, so a longer text is rejected without being read to its end.
        const bool located = flow->Tmc && strnlen(flow->Tmc, kTmcKeyChars + 1) == kTmcKeyChars;
        // In a large answer a located flow is kept only if its speed is at most kCongestedPercent
        // percent of the reference speed. The product is taken in 64 bits so that it cannot
        // overflow.
        if (n > kCongestedOnlyAbove && located && int64_t(flow->RefSpd) * kCongestedPercent / 100 < flow->Spd)
            continue;
        const uint32_t links = located ? table.LinksOfLocation(flow->Tmc) : 0;
        for (uint32_t k = 0; k < links && k < table.Links().Count(); ++k) {
            const TmcLink& link = table.Links()[k];
            if (!KeptLink(link.gridId, allLevels)) continue;
            FlowRecord record;
            record.gridId = link.gridId;
            record.gridIndex = indexes ? indexes->FindGrid(link.gridId) : -1;
            record.linkIndex = link.linkNumber;
            record.direction = link.direction;
            // A flow fills only the pair of its link's direction; the folding below adds the other
            // pair if another flow covers it.
            if (link.direction) {
                record.posRefSpeed = CapSpeed(flow->RefSpd);
                record.posSpeed = CapSpeed(flow->Spd);
            } else {
                record.negRefSpeed = CapSpeed(flow->RefSpd);
                record.negSpeed = CapSpeed(flow->Spd);
            }
            record.length = LengthOf(flow->Len);
            records.Append(record);
        }
        if (i % kYieldEvery == 0) Yield();
        if (AbortRequested()) {
            // Flow i is already in records, so the next run starts after it: stopped at 41, it
            // goes on at 42. The records gathered so far stay unsorted in the request, and the
            // writer has been given nothing yet.
            request.resumeIndex = i + 1;
            return FlowRequest::kMore;
        }
    }
    // From here on the abort flag is not looked at, so sorting, folding and writing run to the
    // end.
    request.resumeIndex = 0;
    FlowRecord* first = records.Data();
    uint32_t count = records.Count();
    if (first && count > 1) std::sort(first, first + count, FlowRecordOrder);
    Yield();
    if (first && count > 1) count = uint32_t(std::unique(first, first + count, SameLinkAndDirection) - first);
    // One record a link: the other direction's pair folded into the first.
    uint32_t kept = 0;
    // Sorting put both directions of a link side by side. With link 12 at 30 of 60 in direction 0
    // and 55 of 60 in direction 1, one record is left with neg 30/60 and pos 55/60. Writing in
    // place works because kept never passes i.
    for (uint32_t i = 0; i < count; ++i) {
        if (kept && first[kept - 1].gridId == first[i].gridId &&
            first[kept - 1].linkIndex == first[i].linkIndex) {
            FlowRecord& into = first[kept - 1];
            if (into.posRefSpeed == 0) {
                into.posRefSpeed = first[i].posRefSpeed;
                into.posSpeed = first[i].posSpeed;
            }
            if (into.negRefSpeed == 0) {
                into.negRefSpeed = first[i].negRefSpeed;
                into.negSpeed = first[i].negSpeed;
            }
            continue;
        }
        first[kept++] = first[i];
    }
    records.SetCount(kept);
    Yield();
    // The inner loop moves i on, so each grid is opened once for its whole run of records. It
    // takes at least one step, as gridId comes from records[i].
    for (uint32_t i = 0; i < kept;) {
        // The records of one grid against its "Link TravelTime" table.
        const uint32_t gridId = records[i].gridId;
        GridRef grid;
        const bool open = grid.Open(gridId) == 1;
        const LinkTravelTimeView view = open ? LinkTravelTimeView(grid) : LinkTravelTimeView();
        for (; i < kept && records[i].gridId == gridId; ++i) {
            const FlowRecord& record = records[i];
            // Records of a grid that does not open give no override but stay in the request, so
            // the marking afterwards still treats the grid as answered.
            if (open)
                TravelTime::MakeOverride(view, gridId, record.linkIndex, record.posRefSpeed, record.posSpeed,
                                         record.negRefSpeed, record.negSpeed,
                                         writer.LevelList(gridId >> kLevelShift));
            if ((i + 1) % kYieldEvery == 0) Yield();
        }
    }
    Yield();
    writer.Flush();
    return FlowRequest::kFinished;
}

// Works on copies, so the request's own lists keep their order. Asked grids without a record are
// left as they were, while answered grids outside the asked list get an entry too, since a
// location's links can lie in other grids.
void FlowTrafficService::MarkBoxGridsAnswered(FlowBoxRequest& request) {
    CDynArray<FlowRecord> answered(request.records.Count() + 1);
    answered.Assign(request.records);
    SortUniqueGridRecords(answered);
    CDynArray<uint32_t> asked(request.grids.Count() + 1);
    asked.Assign(request.grids);
    if (asked.Count() > 1) {
        std::sort(asked.Data(), asked.Data() + asked.Count());
        asked.SetCount(uint32_t(std::unique(asked.Data(), asked.Data() + asked.Count()) - asked.Data()));
    }
    CLockGuard hold(m_grids);
    for (uint32_t i = 0; i < answered.Count(); ++i) {
        const uint32_t gridId = answered[i].gridId;
        const bool inList = std::binary_search(asked.Data(), asked.Data() + asked.Count(), gridId);
        FlowGridEntry entry;
        entry.gridId = gridId;
        entry.holdsBoxFlow = 1;
        // The old fields are copied before Remove, after which the pointer must not be used. The
        // lock is held from Find to Insert, so the entry cannot change in between.
        if (FlowGridEntry* old = m_grids.Find(gridId)) {
            entry.frcMask = old->frcMask;
            entry.holdsRouteFlow = old->holdsRouteFlow;
            entry.requestedAt = old->requestedAt;
            m_grids.Remove(gridId);
        }
        // Only a grid that was asked for takes the request's mask; another keeps its earlier mask,
        // or the default of a new entry.
        if (inList) entry.frcMask = request.frcMask;
        m_grids.Insert(entry);
    }
}

void FlowTrafficService::MarkRouteGridsAnswered(FlowRouteRequest& request) {
    CDynArray<FlowRecord> answered(request.records.Count() + 1);
    answered.Assign(request.records);
    SortUniqueGridRecords(answered);
    PackedDateTime now;
    // Read once, so all grids of one answer carry the same time.
    FlowLocalNow(&now);
    {
        CLockGuard hold(m_grids);
        for (uint32_t i = 0; i < answered.Count(); ++i) {
            FlowGridEntry entry;
            entry.gridId = answered[i].gridId;
            entry.holdsRouteFlow = 1;
            entry.requestedAt = now;
            m_grids.Remove(entry.gridId);
            m_grids.Insert(entry);
        }
    }
    CopyGridSetSize();
}
