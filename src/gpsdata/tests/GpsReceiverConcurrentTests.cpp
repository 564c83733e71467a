/*
 * Runs the GPS store and its device scanner against fake receivers and checks which receivers get
 * probed, selected and opened, and in what order. The fixture builds a store whose receivers all
 * write to one shared journal; a test sets up the fakes, starts a search or an opening, waits on
 * an event and then compares the journal. Searches and openings run on other threads, so events
 * mark each step and the journal has a lock. Settings and the list of unavailable types are put in
 * place before the store is first used, and a fake's switches before the search that reads them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "GpsTestSupport.h"
#include "gpsdata/CGpsDeviceScanner.h"
#include "gpsdata/GPSData.h"
#include "gpsdata/GpsReceiver.h"
#include "gpsdata/GpsScanSignal.h"

namespace {

using gpstest::Line;
using platform::kWaitObject0;
using platform::WaitForSingleObject;

// Upper limit of 20 s for waits that an event is expected to end much sooner; it turns a hang into
// a failed assertion.
constexpr uint32_t kGenerousMs = 20000;

// What every fake receiver of one test writes down, in order.
struct Journal {
    // Receivers add entries from the search and open threads while the test thread reads, so both
    // vectors are touched only under this lock.
    std::mutex lock;
    std::vector<int32_t> probes;
    std::vector<int32_t> opens;
    void Probed(int32_t type) {
        std::lock_guard<std::mutex> hold(lock);
        probes.push_back(type);
    }
    void Opened(int32_t type) {
        std::lock_guard<std::mutex> hold(lock);
        opens.push_back(type);
    }
    // Returns a copy made under the lock, so the caller can compare it while receivers go on
    // writing.
    std::vector<int32_t> Probes() {
        std::lock_guard<std::mutex> hold(lock);
        return probes;
    }
    std::vector<int32_t> Opens() {
        std::lock_guard<std::mutex> hold(lock);
        return opens;
    }
};

// A receiver of any type. Its probe either answers at once (probeResult) or runs the framework's
// own probe (realProbe) over the bytes it serves: the script, then nothing until it is closed.
class FakeReceiver final : public GpsReceiver {
public:
    FakeReceiver(GPSData* store, Journal& journal, int32_t type, uint32_t flags)
        : GpsReceiver(store, type, flags), m_journal(journal) {}
    // Close has to run here, while the fake's own part still exists: the open thread calls its
    // DoOpen and Read and uses its events.
    ~FakeReceiver() override { Close(); }

    // The order matters. The stop request comes first so that the loop finds it when Read returns;
    // the wake then frees a Read that would otherwise block for up to 20 s; only after the thread
    // has ended is the receiver marked closed. The wake event is cleared again by the next DoOpen.
    int Close() override {
        RequestStop();
        m_wake.Set();
        WaitForOpenThread();
        m_open = false;
        return 1;
    }
    // The state is the receiver's own type while it is open and 0 when closed, which is what the
    // tests compare with.
    int GetState() override { return m_open ? Type() : 0; }
    int IsAvailable() override { return available ? 1 : 0; }
    int GetProbeCount(CGpsDeviceScanner*) override { return probeCount; }
    // Keeps the type of the request for the tests: 0 means Configure was never called, -1 that it
    // was called without a config.
    int Configure(const GpsPortConfig* config, int) override {
        configured = config ? config->type : -1;
        return 1;
    }
    // The journal entry is made before the event is set, so a test woken by it finds the probe
    // recorded. A real probe takes precedence over probeResult. A canned success makes the
    // receiver active before returning; with both switches off, the probe fails at once.
    int Probe(CGpsDeviceScanner* scanner) override {
        m_journal.Probed(Type());
        probing.Set();
        if (holdProbe) WaitForSingleObject(&releaseProbe, kGenerousMs);
        if (realProbe) return GpsReceiver::Probe(scanner);
        if (probeResult) MakeActive();
        return probeResult;
    }

    bool available = true;
    bool probeResult = false;
    bool realProbe = false;
    // Keeps the search inside this receiver's probe until releaseProbe is set, so a test can act
    // while a search is certainly running.
    bool holdProbe = false;
    int probeCount = 1;
    int32_t configured = 0;
    std::string script;
    platform::KernelEvent probing{true, false};
    platform::KernelEvent releaseProbe{true, false};
    // Set once the script has been handed out and the loop asks for more.
    platform::KernelEvent scriptServed{true, false};

protected:
    // Each opening serves the script from its start, which a receiver opened once by its probe and
    // again by OpenGps needs. The wake event left set by an earlier Close is cleared, or Read
    // would stop waiting after the script.
    int DoOpen() override {
        m_journal.Opened(Type());
        m_served = 0;
        m_wake.Reset();
        m_open = true;
        return kOpenOk;
    }
    // Hands out the script in pieces of at most size bytes: 12 bytes read with a size of 5 come as
    // 5, 5 and 2. After that it reports the script as served, blocks until Close and returns 0 for
    // no data. An empty script gets there on the first call.
    int32_t Read(uint8_t* buffer, int32_t size) override {
        if (m_served < script.size()) {
            int32_t n = int32_t(std::min<size_t>(size_t(size), script.size() - m_served));
            std::copy(script.begin() + long(m_served), script.begin() + long(m_served) + n, buffer);
            m_served += size_t(n);
            return n;
        }
        scriptServed.Set();
        WaitForSingleObject(&m_wake, kGenerousMs);
        return 0;
    }

private:
    Journal& m_journal;
    std::atomic<bool> m_open{false};
    size_t m_served = 0;
    platform::KernelEvent m_wake{true, false};
};

struct FakeSpec {
    int32_t type;
    uint32_t flags;
};

// The store with fake receivers in place of the platform's.
class FakeStore final : public GPSData {
public:
    FakeStore(Journal& journal, std::vector<FakeSpec> specs, std::vector<int32_t> unavailable)
        : m_journal(journal), m_specs(std::move(specs)), m_unavailable(std::move(unavailable)) {}
    // Shuts down while the object is still a FakeStore; in the base destructor its lists and
    // overrides would be gone.
    ~FakeStore() override { ShutDownAtExit(); }

    // Adds the receivers in the order of the specs, which decides the probe order where neither
    // the setting nor the default goes first.
    void InstallReceivers() override {
        for (const FakeSpec& s : m_specs) {
            auto* r = HeapNew<FakeReceiver>(this, m_journal, s.type, s.flags);
            // One match makes the receiver unavailable, and the && keeps it so through the rest of
            // the list.
            for (int32_t t : m_unavailable)
                r->available = r->available && t != s.type;
            AddReceiver(r);
        }
    }
    // The cast holds because InstallReceivers adds nothing but fakes; callers ask for types that
    // are in the specs.
    FakeReceiver* Fake(int32_t type) { return static_cast<FakeReceiver*>(FindReceiver(type)); }

private:
    Journal& m_journal;
    std::vector<FakeSpec> m_specs;
    std::vector<int32_t> m_unavailable;
};

// Keeps each post as a state and value pair in order of arrival, under a lock because the search
// posts while the test thread may read.
class RecordingScanListener final : public GpsScanListener {
public:
    void OnScanSignal(int32_t state, int32_t value) override {
        std::lock_guard<std::mutex> hold(m_lock);
        m_posts.emplace_back(state, value);
    }
    std::vector<std::pair<int32_t, int32_t>> Posts() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_posts;
    }

private:
    std::mutex m_lock;
    std::vector<std::pair<int32_t, int32_t>> m_posts;
};

// The order in which the store registers its receivers on the handheld.
const std::vector<FakeSpec> kPlatformReceivers = {
    {kReceiverTrackPlayback, kReceiverKeepSetting},
    {kReceiverSerial, kReceiverAutoSearch | kReceiverBuiltIn},
    {kReceiverCustom, 0},
    {kReceiverBluetooth, kReceiverAutoSearch | kReceiverBuiltIn},
    {kReceiverTrafficPort, 0},
    {kReceiverGpsDriver, kReceiverAutoSearch | kReceiverBuiltIn},
    {kReceiverRouteDemo, kReceiverKeepSetting},
};

class GpsReceiverConcurrentTest : public gpstest::GpsFixture {
protected:
    // The store gets copies of both lists, so changing them after this call has no effect on it.
    std::unique_ptr<GPSData> MakeStore() override {
        return std::make_unique<FakeStore>(m_journal, m_specs, m_unavailable);
    }
    FakeStore& Fakes() { return static_cast<FakeStore&>(Store()); }
    CGpsDeviceScanner& Scanner() { return *Store().GetDeviceScanner(); }
    // The request is either a kind of search, such as kSearchAll, or the type of a single
    // receiver. The call returns while the search is still running; WaitForScanEnd follows before
    // results are read.
    void Scan(int32_t request) {
        GpsPortConfig config;
        config.type = request;
        Store().StartScan(nullptr, config);
    }
    // A failed ASSERT leaves only this helper, so the calling test still goes on to its own
    // checks.
    void WaitForScanEnd() {
        ASSERT_EQ(WaitForSingleObject(&Scanner().SearchFinishedEvent(), kGenerousMs), kWaitObject0);
    }

    Journal m_journal;
    std::vector<FakeSpec> m_specs = kPlatformReceivers;
    std::vector<int32_t> m_unavailable;
};

// The default is this start's, never written: the next start looks again.
TEST_F(GpsReceiverConcurrentTest, ConfiguredTypeZeroSelectsTheGpsDriverWhenItIsThere) {
    FakeStore& store = Fakes();
    EXPECT_EQ(store.GetActiveType(), kReceiverGpsDriver);
    EXPECT_EQ(store.GetConfiguredType(), 0);
    EXPECT_EQ(m_config->GetInt("user\\GPS", "GPSReceiver"), 0);
    // Selecting opens nothing.
    EXPECT_TRUE(m_journal.Opens().empty());
}

TEST_F(GpsReceiverConcurrentTest, ConfiguredTypeZeroSelectsBluetoothWithoutTheDriver) {
    // Serial is available too and registered before Bluetooth, so this choice does not follow the
    // order of registration.
    m_unavailable = {kReceiverGpsDriver};
    FakeStore& store = Fakes();
    EXPECT_EQ(store.GetActiveType(), kReceiverBluetooth);
    EXPECT_EQ(store.GetConfiguredType(), 0);
}

TEST_F(GpsReceiverConcurrentTest, SearchForAllTriesTheSettingThenTheDefaultThenTheRest) {
    SetInt("GPS", "GPSReceiver", kReceiverSerial);
    RecordingScanListener listener;
    FakeStore& store = Fakes();
    store.GetScanSignal()->Subscribe(&listener);
    store.GetScanSignal()->Subscribe(&listener);
    // With one probe each for serial and the driver this makes 1 + 1 + 3 = 5, the value in the
    // expected post {2, 5}.
    store.Fake(kReceiverBluetooth)->probeCount = 3;
    Scan(kSearchAll);
    WaitForScanEnd();
    // Serial is the setting and the driver the default; Bluetooth is the one type left with
    // kReceiverAutoSearch. Types without that flag are not probed, and serial is not tried a
    // second time.
    EXPECT_EQ(m_journal.Probes(),
              (std::vector<int32_t>{kReceiverSerial, kReceiverGpsDriver, kReceiverBluetooth}));
    EXPECT_EQ(Scanner().GetState(), CGpsDeviceScanner::kFinished);
    // Each post once, though the listener subscribed twice.
    EXPECT_EQ(listener.Posts(), (std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {2, 5}, {4, 0}}));
    // A search that found nothing lets the store open receivers again.
    EXPECT_TRUE(store.AutoOpen());
    // The listener is a local object and the store outlives it, so it must be unsubscribed before
    // the test returns.
    store.GetScanSignal()->Unsubscribe(&listener);
}

TEST_F(GpsReceiverConcurrentTest, BuiltInSearchNeverTriesBluetooth) {
    FakeStore& store = Fakes();
    Scan(kSearchBuiltIn);
    WaitForScanEnd();
    // Bluetooth carries kReceiverBuiltIn as well, so the flag alone does not keep it out. The
    // driver, though the default, comes after serial here.
    EXPECT_EQ(m_journal.Probes(), (std::vector<int32_t>{kReceiverSerial, kReceiverGpsDriver}));
    (void)store;
}

TEST_F(GpsReceiverConcurrentTest, UnavailableTypesAreCountedAsTriedWithoutAProbe) {
    m_unavailable = {kReceiverSerial};
    Fakes();
    Scan(kSearchBuiltIn);
    WaitForScanEnd();
    EXPECT_EQ(m_journal.Probes(), std::vector<int32_t>{kReceiverGpsDriver});
}

TEST_F(GpsReceiverConcurrentTest, ASearchForOneTypeConfiguresItFromTheRequest) {
    FakeStore& store = Fakes();
    // This receiver has no search flags, so only a request naming its type reaches it.
    store.Fake(kReceiverTrafficPort)->probeResult = true;
    Scan(kReceiverTrafficPort);
    WaitForScanEnd();
    EXPECT_EQ(store.Fake(kReceiverTrafficPort)->configured, kReceiverTrafficPort);
    EXPECT_TRUE(store.Fake(kReceiverTrafficPort)->ScanConfigured());
    EXPECT_EQ(Scanner().GetState(), CGpsDeviceScanner::kFound);
    EXPECT_EQ(store.GetActiveType(), kReceiverTrafficPort);
}

TEST_F(GpsReceiverConcurrentTest, ASearchForATypeWithoutAReceiverEndsAtOnce) {
    Fakes();
    Scan(5);
    WaitForScanEnd();
    // With nothing to probe, the search still sets its end event and allows automatic opening
    // again, as after any search without a find.
    EXPECT_EQ(Scanner().GetState(), CGpsDeviceScanner::kFinished);
    EXPECT_TRUE(Fakes().AutoOpen());
}

TEST_F(GpsReceiverConcurrentTest, OpenGpsDoesNothingWhileASearchRuns) {
    SetInt("GPS", "GPSReceiver", kReceiverSerial);
    FakeStore& store = Fakes();
    FakeReceiver* serial = store.Fake(kReceiverSerial);
    serial->holdProbe = true;
    Scan(kSearchBuiltIn);
    // Once this event is set, the search is known to be held inside the serial probe, so the next
    // OpenGps meets a running search.
    ASSERT_EQ(WaitForSingleObject(&serial->probing, kGenerousMs), kWaitObject0);
    store.OpenGps();
    EXPECT_TRUE(m_journal.Opens().empty());
    serial->releaseProbe.Set();
    WaitForScanEnd();
    store.OpenGps();
    ASSERT_EQ(WaitForSingleObject(&serial->OpenDoneEvent(), kGenerousMs), kWaitObject0);
    // Exactly one entry also proves that the first OpenGps did not open anything late.
    EXPECT_EQ(m_journal.Opens(), std::vector<int32_t>{kReceiverSerial});
}

TEST_F(GpsReceiverConcurrentTest, AFoundGpsIsLeftActiveAndOpenGpsOpensIt) {
    FakeStore& store = Fakes();
    store.Fake(kReceiverGpsDriver)->realProbe = true;
    store.Fake(kReceiverGpsDriver)->script = Line("GPGSA,A,3,04,05,09,12,24,,,,,,,,2.5,1.3,2.1");
    store.Fake(kReceiverSerial)->probeResult = false;
    Scan(kSearchBuiltIn);
    WaitForScanEnd();
    EXPECT_EQ(Scanner().GetState(), CGpsDeviceScanner::kFound);
    EXPECT_EQ(store.GetActiveType(), kReceiverGpsDriver);
    EXPECT_EQ(store.IsReceiverOpen(), kReceiverGpsDriver);
    GpsScanProgress progress;
    Scanner().GetProgress(&progress);
    EXPECT_EQ(std::u16string(progress.label), u"GPS driver...");
    store.OpenGps();
    ASSERT_EQ(WaitForSingleObject(&store.Fake(kReceiverGpsDriver)->OpenDoneEvent(), kGenerousMs),
              kWaitObject0);
    // The first opening was made by the real probe, the second by OpenGps.
    EXPECT_EQ(m_journal.Opens(), (std::vector<int32_t>{kReceiverGpsDriver, kReceiverGpsDriver}));
    store.CloseGps();
    EXPECT_EQ(store.AnyReceiverOpen(), 0);
}

TEST_F(GpsReceiverConcurrentTest, AReceiverThatSendsOnlyBinaryFramesFailsItsProbe) {
    FakeStore& store = Fakes();
    FakeReceiver* driver = store.Fake(kReceiverGpsDriver);
    driver->realProbe = true;
    // These 12 bytes contain no '$', so no NMEA sentence can begin in them.
    driver->script = std::string("\x01\x02\x03\xB0\xB3\x04\x05\xFF\x81", 9) + std::string("\x06\xB0\xB3", 3);
    Scan(kReceiverGpsDriver);
    ASSERT_EQ(WaitForSingleObject(&driver->scriptServed, kGenerousMs), kWaitObject0);
    // The probe waits 5 s of clock time for an accepted sentence; the clock is moved until it gives up.
    while (WaitForSingleObject(&Scanner().SearchFinishedEvent(), 0) != kWaitObject0) {
        // An advance made before the probe has taken its start time would not count towards its
        // wait, so the step repeats until the end event is set. Both 100 ms limits keep a single
        // pass short.
        m_clock.WaitForSleeperUntil(uint64_t(m_clock.NowMs()) + GpsReceiver::kDataWaitMs, 100);
        m_clock.Advance(GpsReceiver::kDataWaitMs);
        WaitForSingleObject(&Scanner().SearchFinishedEvent(), 100);
    }
    EXPECT_EQ(Scanner().GetState(), CGpsDeviceScanner::kFinished);
    EXPECT_EQ(driver->GetState(), 0);
    EXPECT_NE(store.GetActiveType(), 0);
}

TEST_F(GpsReceiverConcurrentTest, StopEndsAProbeThatWaitsForData) {
    FakeStore& store = Fakes();
    FakeReceiver* driver = store.Fake(kReceiverGpsDriver);
    driver->realProbe = true;
    Scan(kReceiverGpsDriver);
    ASSERT_EQ(WaitForSingleObject(&driver->scriptServed, kGenerousMs), kWaitObject0);
    // The clock never moves: only the stop can end the probe's wait.
    store.CloseGps();
    // There is no wait for the end event: the search must be over by the time CloseGps returns.
    EXPECT_EQ(Scanner().GetState(), CGpsDeviceScanner::kFinished);
    EXPECT_EQ(driver->GetState(), 0);
}

TEST_F(GpsReceiverConcurrentTest, ReopenWithoutAConfiguredTypeOpensTheDefault) {
    FakeStore& store = Fakes();
    store.StartRouteDemo(1, 0);
    ASSERT_EQ(WaitForSingleObject(&store.Fake(kReceiverRouteDemo)->OpenDoneEvent(), kGenerousMs), kWaitObject0);
    // The demonstration stands in for the default, which comes back; the setting stays 0.
    EXPECT_EQ(store.NeedsReopen(), 1);
    // The route demo has kReceiverKeepSetting, so the setting is still 0 here and the default is
    // chosen afresh.
    store.ReopenConfiguredReceiver();
    EXPECT_EQ(store.GetActiveType(), kReceiverGpsDriver);
    ASSERT_EQ(WaitForSingleObject(&store.Fake(kReceiverGpsDriver)->OpenDoneEvent(), kGenerousMs), kWaitObject0);
    EXPECT_EQ(m_journal.Opens(), (std::vector<int32_t>{kReceiverRouteDemo, kReceiverGpsDriver}));
    EXPECT_EQ(store.NeedsReopen(), 0);
    EXPECT_EQ(store.GetConfiguredType(), 0);
}

TEST_F(GpsReceiverConcurrentTest, SelectionWritesTheTypeUnlessTheReceiverKeepsTheSetting) {
    FakeStore& store = Fakes();
    GpsPortConfig config;
    config.type = kReceiverBluetooth;
    // Bluetooth lacks kReceiverKeepSetting, so selecting it writes the setting, but does not open
    // it. The route demo below has the flag and leaves that setting alone.
    store.SelectReceiver(config);
    EXPECT_EQ(store.GetActiveType(), kReceiverBluetooth);
    EXPECT_EQ(store.Fake(kReceiverBluetooth)->configured, kReceiverBluetooth);
    EXPECT_EQ(store.GetConfiguredType(), kReceiverBluetooth);
    EXPECT_TRUE(m_journal.Opens().empty());
    EXPECT_EQ(store.NeedsReopen(), 0);
    store.StartRouteDemo(1, 0);
    ASSERT_EQ(WaitForSingleObject(&store.Fake(kReceiverRouteDemo)->OpenDoneEvent(), kGenerousMs),
              kWaitObject0);
    EXPECT_EQ(store.GetActiveType(), kReceiverRouteDemo);
    EXPECT_EQ(store.GetConfiguredType(), kReceiverBluetooth);
    EXPECT_EQ(m_journal.Opens(), std::vector<int32_t>{kReceiverRouteDemo});
    EXPECT_EQ(store.GetReceiverState(kReceiverRouteDemo), kReceiverRouteDemo);
    // The demonstration's receiver stands in for the configured one, which opens again.
    EXPECT_EQ(store.NeedsReopen(), 1);
    // With no receiver active, none stands in for the configured one, so no reopening is due.
    store.CloseActive();
    EXPECT_EQ(store.NeedsReopen(), 0);
    EXPECT_EQ(store.GetActiveType(), 0);
    EXPECT_EQ(store.GetReceiverState(kReceiverRouteDemo), 0);
}

TEST_F(GpsReceiverConcurrentTest, CustomReceiverTakesWritesOnlyWhileOpen) {
    FakeStore& store = Fakes();
    EXPECT_EQ(store.WriteToCustomReceiver("x", 1), 0);
    store.OpenCustomReceiver();
    EXPECT_EQ(store.Fake(kReceiverCustom)->configured, kReceiverCustom);
    ASSERT_EQ(WaitForSingleObject(&store.Fake(kReceiverCustom)->OpenDoneEvent(), kGenerousMs), kWaitObject0);
    // Open, but this receiver keeps the base's refusal to take data.
    EXPECT_EQ(store.WriteToCustomReceiver("x", 1), 0);
    // The custom device does not count among the open receivers.
    EXPECT_EQ(store.AnyReceiverOpen(), 0);
}

TEST_F(GpsReceiverConcurrentTest, NoNotifierWhileTheTrackPlaybackReceiverIsOpen) {
    FakeStore& store = Fakes();
    store.InstallPositionNotifier();
    FakeReceiver* playback = store.Fake(kReceiverTrackPlayback);
    // Opened directly on the receiver, not through the store; the notifier installed before stays
    // installed and is held back when sentences are fed.
    playback->Open();
    ASSERT_EQ(WaitForSingleObject(&playback->OpenDoneEvent(), kGenerousMs), kWaitObject0);
    const std::string gsa = Line("GPGSA,A,3,04,05,09,12,24,,,,,,,,2.5,1.3,2.1");
    const std::string rmc = Line("GPRMC,083010.00,A,4344.6160,N,00725.6800,E,26.1,52.0,140910,,,A");
    store.FeedSentence(gsa.c_str(), int32_t(gsa.size()));
    store.FeedSentence(rmc.c_str(), int32_t(rmc.size()));
    EXPECT_EQ(m_events.Count(kAppEventGuidanceTick), 0u);
    playback->Close();
    store.FeedSentence(gsa.c_str(), int32_t(gsa.size()));
    // One GSA sentence after the close is enough for a tick, and the two sentences fed during
    // playback add none afterwards.
    EXPECT_EQ(m_events.Count(kAppEventGuidanceTick), 1u);
}

} // namespace
