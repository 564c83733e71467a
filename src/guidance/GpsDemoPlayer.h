// The route demo's receiver (type 12): instead of a device it hands the GPS data store the fix of the
// first simulated second of a trip's route, a GSA and an RMC sentence, each time the store's
// send-one-fix signal is raised. Guidance then moves the vehicle along the route itself (the route
// cursor at the road's speed times the playback factor), so the player only ever puts the vehicle at
// the route's start: when the demo begins, at its beginning control and at the end of the route.
//
// Guidance makes it once and registers it with the store, which owns it. Configure takes the trip id
// (GpsPortConfig::valueA) and makes the two sentences through a GpsSimulator of its own: the simulator
// lives only while they are made, since a re-route replaces the trip object it would point at.
//
// Threads: Configure and Resynchronise run on the UI thread (they read the trip); Read, DoOpen and Idle
// on the receiver's open thread; the sentences and the queue are shared under the player's lock.
// Failure: a trip that is missing, has no route or no point to drive leaves no sentence; prepare then
// answers -3 and nothing is read. Nothing throws.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "dqorutil/CritSectionLock.h"
#include "gpsdata/GpsReceiver.h"

class GpsDemoPlayer : public GpsReceiver {
public:
    // A replaying receiver, as the track playback is: making it active keeps GPS\GPSReceiver.
    static constexpr uint32_t kFlags = kReceiverKeepSetting;
    static constexpr int32_t kBufferBytes = 1024;
    static constexpr uint32_t kOpenWaitMs = 1000;
    static constexpr const char* kLogCategoryName = "gpsdemopb";

    explicit GpsDemoPlayer(GPSData* store);
    ~GpsDemoPlayer() override;

    // The framework's open, then a wait of up to 1 s for the prepare step.
    int Open() override;
    // The trip id from config->valueA; the sentences of its route's first second. 1 when they were made.
    int Configure(const GpsPortConfig* config, int apply) override;
    int Close() override;
    // 12 while open, else 0.
    int GetState() override;
    // Once after each close: the read loop drops what it had of a line.
    int RestartLine() override;

    // 1 when a trip id (0 or more) was given.
    int IsConfigured() const { return m_tripId.load() >= 0 ? 1 : 0; }
    int32_t TripId() const { return m_tripId.load(); }
    // On the UI thread: the sentences made again from the trip as it is now (re-routed, deleted), and
    // anything still queued from before dropped. 1 when the trip still gives sentences.
    int Resynchronise();

    // Pairs handed out whole since the sentences were last made: counted when the read after a pair's
    // RMC finds nothing left, that is once the read loop has passed both sentences to the store. Guidance
    // drives the demo's vehicle only from then on; a caller may wait for it.
    uint32_t DeliveredPairs();
    // Waits (real time, at most ms) until n pairs were delivered.
    bool WaitDelivered(uint32_t n, uint32_t ms);

    // The read step, for the receiver's read loop (and tests): a queued sentence cut to size, or, with
    // the signal raised, the pair queued and 0.
    int32_t ReadSentence(uint8_t* buffer, int32_t size) { return Read(buffer, size); }

protected:
    // Prepare: 0 when the configured trip gave sentences, else -3.
    int DoOpen() override;
    int32_t Read(uint8_t* buffer, int32_t size) override;

private:
    // Makes the two sentences of the configured trip; 1 when made, 0 (and none kept) otherwise.
    int MakeSentences();

    std::atomic<int32_t> m_tripId{-1};
    std::atomic<bool> m_open{false};
    CritSectionLock m_lock;
    // Guarded by m_lock.
    std::deque<std::string> m_queue;
    std::string m_gsa;
    std::string m_rmc;
    // Only the open thread touches these.
    bool m_sendMark = false;
    bool m_pairOut = false;
    // Set by Close: the next demo starts from a clean line.
    std::atomic<bool> m_restartMark{true};
    std::mutex m_deliveredLock;
    std::condition_variable m_deliveredChanged;
    uint32_t m_delivered = 0;
    int32_t m_logCategory = -1;
};

// Made by the Guidance module's Init, after the GPS manager: the player registered with the GPS data
// store unless the store has a route-demo receiver already (a second Init finds the first one's).
void Guidance_RegisterDemoPlayer();
// The store's route-demo receiver when it is this player; null otherwise.
GpsDemoPlayer* Guidance_GetDemoPlayer();
// On the UI thread: the vehicle back at the start of the demo's route as it is now (the sentences made
// again, the store's send-one-fix signal raised). 1 when the player has a route to start from.
int Guidance_RestartRouteDemo();
