#include "guidance/GpsDemoPlayer.h"

#include <chrono>
#include <cstring>

#include "dqorutil/CHeap.h"
#include "dqorutil/CLogMgr.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/DQorUtil.h"
#include "gpsdata/GPSData.h"
#include "gpsdata/GpsSimulator.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceState.h"
#include "guidance/Navigator.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "platform/kernel/WaitObjects.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"

GpsDemoPlayer::GpsDemoPlayer(GPSData* store) : GpsReceiver(store, kReceiverRouteDemo, kFlags) {
    if (CLogMgr* log = GetLogMgr()) m_logCategory = log->GetCategory(kLogCategoryName);
}

GpsDemoPlayer::~GpsDemoPlayer() {
    Close();
    if (m_logCategory >= 0) {
        if (CLogMgr* log = GetLogMgr()) log->ReleaseCategory(m_logCategory);
    }
}

int GpsDemoPlayer::Open() {
    GpsReceiver::Open();
    // Real time: the open thread only looks at the sentences made already.
    platform::WaitForSingleObject(&OpenDoneEvent(), kOpenWaitMs);
    return 0;
}

int GpsDemoPlayer::Configure(const GpsPortConfig* config, int) {
    if (config == nullptr) return 0;
    m_tripId.store(config->valueA);
    return MakeSentences();
}

int GpsDemoPlayer::Resynchronise() {
    return MakeSentences();
}

int GpsDemoPlayer::MakeSentences() {
    std::string gsa, rmc;
    const int32_t id = m_tripId.load();
    TripManager* manager = id >= 0 ? Trip_GetManager() : nullptr;
    CTrip* trip = manager ? manager->GetTrip(id) : nullptr;
    if (trip != nullptr && trip->IsRouted()) {
        // A fresh simulator starts at the route's first point at 10:00:00.
        GpsSimulator simulator(trip, nullptr, nullptr);
        CWideString line;
        if (simulator.GetNextRmcSentence(line) && !line.IsEmpty()) {
            rmc = line.GetNarrowText();
            simulator.GetGsaSentence(line);
            gsa = line.GetNarrowText();
        }
    }
    const bool made = !gsa.empty() && !rmc.empty();
    if (!made) {
        gsa.clear();
        rmc.clear();
        LogPrintf(m_logCategory, kLogInfo, __FILE__, __LINE__, "trip %d gives no route to play", int(id));
    }
    {
        CLockGuard guard(m_lock);
        m_gsa = std::move(gsa);
        m_rmc = std::move(rmc);
        // What was queued described the trip as it was.
        m_queue.clear();
    }
    // Counted again from the fix these sentences give.
    std::lock_guard<std::mutex> guard(m_deliveredLock);
    m_delivered = 0;
    return made ? 1 : 0;
}

int GpsDemoPlayer::DoOpen() {
    bool ready;
    {
        CLockGuard guard(m_lock);
        ready = !m_rmc.empty();
    }
    m_open.store(ready);
    return ready ? kOpenOk : kOpenNotAvailable;
}

int GpsDemoPlayer::Close() {
    RequestStop();
    WaitForOpenThread();
    m_open.store(false);
    if (GPSData* store = Store()) {
        // The demo's fix is not the vehicle's: a position still waiting to be taken goes.
        if (store->HadFix() == kFixPlayback) store->SetPlaybackOpen(false);
    }
    m_restartMark.store(true);
    CLockGuard guard(m_lock);
    m_queue.clear();
    return 1;
}

int GpsDemoPlayer::GetState() {
    return m_open.load() ? kReceiverRouteDemo : 0;
}

int GpsDemoPlayer::RestartLine() {
    if (!m_restartMark.exchange(false)) return 0;
    m_pairOut = false;
    return 1;
}

int32_t GpsDemoPlayer::Read(uint8_t* buffer, int32_t size) {
    GPSData* store = Store();
    if (buffer == nullptr || size <= 0 || store == nullptr) return 0;
    {
        CLockGuard guard(m_lock);
        if (!m_queue.empty()) {
            const std::string& sentence = m_queue.front();
            const int32_t n = int32_t(sentence.size()) < size ? int32_t(sentence.size()) : size;
            std::memcpy(buffer, sentence.data(), size_t(n));
            m_queue.pop_front();
            return n;
        }
    }
    if (store->TakeSendOneFix()) m_sendMark = true;
    if (m_sendMark) {
        m_sendMark = false;
        CLockGuard guard(m_lock);
        if (!m_rmc.empty()) {
            m_queue.push_back(m_gsa);
            m_queue.push_back(m_rmc);
            m_pairOut = true;
        }
        return 0;
    }
    if (m_pairOut) {
        m_pairOut = false;
        {
            std::lock_guard<std::mutex> guard(m_deliveredLock);
            ++m_delivered;
        }
        m_deliveredChanged.notify_all();
    }
    return 0;
}

uint32_t GpsDemoPlayer::DeliveredPairs() {
    std::lock_guard<std::mutex> guard(m_deliveredLock);
    return m_delivered;
}

bool GpsDemoPlayer::WaitDelivered(uint32_t n, uint32_t ms) {
    std::unique_lock<std::mutex> guard(m_deliveredLock);
    // Real time: a bound on a wait for the reader thread, not a pace of the demo.
    return m_deliveredChanged.wait_for(guard, std::chrono::milliseconds(ms),
                                       [&] { return m_delivered >= n; });
}

void Guidance_RegisterDemoPlayer() {
    GPSData& store = GPSData::Instance();
    if (store.FindReceiver(kReceiverRouteDemo) != nullptr) return;
    store.AddReceiver(HeapNew<GpsDemoPlayer>(&store));
}

GpsDemoPlayer* Guidance_GetDemoPlayer() {
    return dynamic_cast<GpsDemoPlayer*>(GPSData::Instance().FindReceiver(kReceiverRouteDemo));
}

int Guidance_RestartRouteDemo() {
    GpsDemoPlayer* player = Guidance_GetDemoPlayer();
    if (player == nullptr) return 0;
    const int ready = player->Resynchronise();
    // The jump back is no leaving of the route: the fixes before it are forgotten, so the start is
    // matched afresh, and the navigator follows from the route's first maneuver again.
    if (GuidanceState* state = Guidance_GetState()) {
        state->ResetPositions();
        state->demoWalk.segment = -1;
    }
    if (Navigator* navigator = Guidance_GetNavigator()) navigator->RestartOnRoute();
    // The stop approach and the arrival are the route's again: they are told again on the next pass.
    if (GpsManager* manager = Guidance_GetGpsManager()) manager->RestartInstructions();
    GPSData::Instance().RaiseSendOneFix();
    return ready;
}
