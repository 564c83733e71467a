/*
 * Builds the texts of the diagnostic overlays and shows or hides the pane's widgets that carry
 * them. On each call UpdatePaneDiagnostics reads the settings, takes readings through
 * GetDiagnosticsFacts, turns them into text and puts them into child widgets found by name. The
 * readings come from the program's modules unless SetDiagnosticsFacts installed another source;
 * where a module is absent or not initialised, the report keeps its defaults. The memory report
 * also remembers the last physical memory figure in a state shared by the pane and the memory
 * statistics handler, so a report from either moves the baseline of the other.
 */
#include "app/AppDiagnostics.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "app/AppEventHandler.h"
#include "app/AppHub.h"
#include "config/ConfigStore.h"
#include "dqorutil/CDevicePlatform.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/MemoryBudget.h"
#include "LiveMsg/MessengerPort.h"
#include "gpsdata/GPSData.h"
#include "map/CityDrawer.h"
#include "map/MapControl.h"
#include "msg/SdkCore.h"
#include "speech/SpeechMgr.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"
#include "traffic/TrafficModule.h"
#include "trip/TripApi.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorDlg.h"
#include "widgets/QorWidget.h"
#include "widgets/WidgetLookup.h"

namespace {

using widgetlookup::Child;
namespace d = diagnostics;

constexpr uint32_t kKBShift = 10;
// Every request kind of the flow-traffic worker.
constexpr int32_t kAnyRequestKind = -1;
constexpr uint16_t kRouteStart = FlowTrafficService::kNoLink;
constexpr int32_t kRouteStartGrid = FlowTrafficService::kNoGrid;

// Both pointers are stored with release and loaded with acquire, so a reader that sees a new facts
// object also sees what was written to it before it was installed. The object is not owned here
// and has to live until it is replaced and no longer used.
std::atomic<DiagnosticsFacts*> g_facts{nullptr};
std::atomic<PaneAlertSource> g_alertSource{nullptr};

CWideString Text16(const char16_t* text) {
    CWideString out;
    out.Assign(text);
    return out;
}

CWideString FromText(const char* text) {
    CWideString out;
    out.AssignNarrow(text);
    return out;
}

// printf into a buffer of the report's bound.
template <size_t N, typename... Args> CWideString Formatted(const char* format, Args... args) {
    // One more than N for the terminator; snprintf cuts a longer text after N characters instead
    // of overrunning the buffer. The arguments pass through unchecked, so each must match its
    // format letter, which is why some callers cast.
    char buffer[N + 1];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return FromText(buffer);
}

void Show(QorWidget* widget, bool on) {
    if (widget != nullptr) widget->SetState(WidgetState::kVisible, on);
}

// SetText is called only when the text differs, so an unchanged report does not set the same text
// again at every update. While off, the text is not touched and the hidden widget keeps its last
// one.
void ShowText(QorWidget* widget, bool on, const CWideString& text) {
    if (widget == nullptr) return;
    if (on && !widget->Text().Equals(text)) widget->SetText(text);
    widget->SetState(WidgetState::kVisible, on);
}

bool Setting(ConfigStore* store, const char* key) {
    return store != nullptr && store->GetInt(d::kSection, key) != 0;
}

// "<h>h : <m>m" of thousandths of an hour.
void AppendTravelTime(CWideString& text, const char* label, int32_t thousandths) {
    // 1500 thousandths are one and a half hours and come out as "1h : 30m".
    int32_t hours = 0, minutes = 0;
    SplitHoursMinutes(thousandths, &hours, &minutes);
    text.Append(FromText(label));
    text.Append(Formatted<d::kShortTextChars>("%dh : %dm", hours, minutes));
}

MemoryBudget* Budget() {
    DQorUtil& util = DQorUtil::Instance();
    return util.IsInitialised() ? util.GetMemoryBudget() : nullptr;
}

class ProgramFacts final : public DiagnosticsFacts {};

} // namespace

// ---- the program's facts ----

PaneGpsReport DiagnosticsFacts::Gps() {
    PaneGpsReport report;
    GPSData& gps = GPSData::Instance();
    if (!gps.IsInitialised()) return report;
    // Zeroed first, because the results of the three reads are not checked: what a read leaves
    // unfilled is reported from zeros.
    GpsQuality quality{};
    GpsPosition position{};
    int32_t stamp[2] = {0, 0};
    gps.GetFixQuality(&quality);
    gps.GetFix(&position);
    gps.GetFixTimestamp(stamp);
    report.hdop = quality.hdop;
    report.fixKind = quality.fixKind;
    report.latitude = SignedDegrees(position.latitude, position.latHemisphere);
    report.longitude = SignedDegrees(position.longitude, position.lonHemisphere);
    report.utcTime = stamp[0];
    return report;
}

ActivityCounters DiagnosticsFacts::MessengerCounters() {
    if (!SdkCore::Instance().IsInitialised()) return {};
    MessengerPort* port = SdkCore::GetMessenger();
    MessengerStats* stats = port != nullptr ? port->ActivityStats() : nullptr;
    return stats != nullptr ? stats->ThisSession() : ActivityCounters{};
}

PaneFlowReport DiagnosticsFacts::Flow() {
    PaneFlowReport report;
    FlowTrafficService* service = Traffic_PeekService();
    if (service == nullptr) return report;
    // The image figures must be read first, since the cached grids and TMC sets are copied from
    // them below.
    report.images = service->Diagnostics();
    report.tmcJobs = uint32_t(service->CountPending(kAnyRequestKind, true));
    report.cachedGrids = report.images.gridSetSize;
    report.tmcSets = report.images.flowsReceived;
    uint32_t freeTime = 0, flowTime = 0;
    // A negative trip id means there is no route to time. Then, or when ComputeRouteTimes fails,
    // both travel times stay at the report's defaults.
    const int32_t trip = service->RouteTripId();
    if (trip >= 0 && service->ComputeRouteTimes(trip, kRouteStartGrid, kRouteStart, 0.0f, &freeTime, &flowTime)) {
        report.ettOriginal = int32_t(freeTime);
        report.ettReal = int32_t(flowTime);
    }
    return report;
}

int32_t DiagnosticsFacts::StartupMemoryKB() {
    MemoryBudget* budget = Budget();
    return budget != nullptr ? budget->MemorySizeKB() : 0;
}

int32_t DiagnosticsFacts::MemoryLevel() {
    MemoryBudget* budget = Budget();
    return budget != nullptr ? budget->GetMemoryTier(nullptr) : 0;
}

int32_t DiagnosticsFacts::CacheBudgetKB(uint32_t cache) {
    MemoryBudget* budget = Budget();
    // The index is checked before the cast, so a number past the last cache gives 0 and is never
    // turned into a Cache value.
    if (budget == nullptr || cache >= d::kCacheCount) return 0;
    return budget->CacheBudgetKB(MemoryBudget::Cache(cache));
}

double DiagnosticsFacts::PhysicalMemoryKB() {
    if (!DQorUtil::Instance().IsInitialised()) return 0;
    CDevicePlatform* platform = GetPlatform();
    double physical = 0;
    CWideString root;
    root.Assign(u"\\");
    if (platform != nullptr) platform->GetMemoryStatus(&physical, nullptr, nullptr, root);
    return physical;
}

int32_t DiagnosticsFacts::CacheSizeKB(uint32_t cache) {
    return GetCacheSizeKB(cache);
}

int32_t DiagnosticsFacts::CityDrawerKB() {
    AppHub* hub = GetAppHub();
    if (hub == nullptr || hub->CurrentMapId() <= 0) return 0;
    MapDrawer* drawer = nullptr;
    // Map_GetDrawer reports success as 0. The dynamic_cast then makes sure that the drawer found
    // under the name really is a CityDrawer before its cache size is asked for.
    if (Map_GetDrawer(hub->CurrentMapId(), "City", &drawer) != 0 || drawer == nullptr) return 0;
    auto* city = dynamic_cast<CityDrawer*>(drawer);
    return city != nullptr ? int32_t(city->EstimateCacheBytes() >> kKBShift) : 0;
}

CWideString DiagnosticsFacts::CurrentWidgetText() {
    return TopDialogName();
}

bool DiagnosticsFacts::SpeechActive() {
    Speech& speech = Speech::Instance();
    return speech.IsInitialised() && speech.IsPlaying();
}

PaneAlert DiagnosticsFacts::Alert() {
    PaneAlert alert;
    if (PaneAlertSource source = g_alertSource.load(std::memory_order_acquire)) source(&alert);
    return alert;
}

CWideString DiagnosticsFacts::TopDialogName() {
    GuiRoot* root = GetGuiRoot();
    QorWidget* top = root != nullptr ? root->GetTopDialog(true) : nullptr;
    return top != nullptr ? top->Name() : CWideString();
}

// An installed object goes before the program's own, and installing null brings the program's
// back. The returned reference is good only as long as the installed object lives.
DiagnosticsFacts& GetDiagnosticsFacts() {
    static ProgramFacts program;
    DiagnosticsFacts* installed = g_facts.load(std::memory_order_acquire);
    return installed != nullptr ? *installed : program;
}

void SetDiagnosticsFacts(DiagnosticsFacts* facts) {
    g_facts.store(facts, std::memory_order_release);
}

void SetPaneAlertSource(PaneAlertSource source) {
    g_alertSource.store(source, std::memory_order_release);
}

MemoryReportState& PaneMemoryReportState() {
    static MemoryReportState state;
    return state;
}

// ---- the texts ----

CWideString FormatThousands(double value) {
    char text[d::kShortTextChars + 1];
    std::snprintf(text, sizeof text, "%.2f", value);
    const size_t length = std::strlen(text);
    // Where the separators go, by the length of the text with its point and two decimals: the second
    // one counts the first, so in the text as printed it stands one place earlier.
    size_t first = 0, second = 0;
    // 1234.56 prints as 7 characters, so a comma goes before index 1 and the result is "1,234";
    // 1234567.89 has 10 and gives "1,234,567". Lengths outside 7 to 11 get no comma.
    switch (length) {
    case 7: first = 1; break;
    case 8: first = 2; break;
    case 9: first = 3; break;
    case 10: first = 1, second = 4; break;
    case 11: first = 2, second = 5; break;
    default: break;
    }
    char grouped[d::kShortTextChars + 3];
    size_t out = 0;
    for (size_t i = 0; i < length; ++i) {
        if ((first != 0 && i == first) || (second != 0 && i == second)) grouped[out++] = ',';
        grouped[out++] = text[i];
    }
    // The point and the two decimals go.
    out = out >= 3 ? out - 3 : 0;
    // The decimals are cut off, not rounded into the whole part: 1999.99 ends as "1,999".
    grouped[out] = 0;
    return FromText(grouped);
}

CWideString GpsInfoText(const PaneGpsReport& report) {
    const char* kind = report.fixKind == 1 ? "2D" : report.fixKind == 2 ? "3D" : "none";
    // The time holds hours, minutes and seconds as pairs of decimal digits: 123456 shows as
    // 12:34:56. A negative time counts as 0. The second remainder keeps each pair within its clock
    // range, so 250000 shows as 01:00:00.
    const int32_t t = report.utcTime > 0 ? report.utcTime : 0;
    const int32_t hours = (t / 10000) % 100 % 24;
    const int32_t minutes = (t / 100) % 100 % 60;
    const int32_t seconds = t % 100 % 60;
    return Formatted<d::kShortTextChars>("HDOP [%2.1f]\nFix [%s]\nLat [%3.7f]\nLon [%3.7f]\nTime [%02d:%02d:%02d]",
                                         report.hdop, kind, report.latitude, report.longitude, hours, minutes,
                                         seconds);
}

// The casts give %lu exactly the type it reads; a 32-bit counter passed directly would not match
// where long has 64 bits.
CWideString LiveInfoText(const ActivityCounters& c) {
    // The counters are unsigned 32-bit: past 2^31 they go on counting up rather than turn negative.
    return Formatted<d::kShortTextChars>("%lu Sent Msgs\n%lu Sent Bytes\n%lu Recv Msgs\n%lu Recv Bytes\n%lu Connects",
                                         static_cast<unsigned long>(c.sentMessages),
                                         static_cast<unsigned long>(c.sentBytes),
                                         static_cast<unsigned long>(c.receivedMessages),
                                         static_cast<unsigned long>(c.receivedBytes),
                                         static_cast<unsigned long>(c.connectionRequests));
}

CWideString FlowTrafficInfoText(const PaneFlowReport& report) {
    CWideString text = Formatted<d::kShortTextChars>("Num TMC Jobs: %u\nNum Cached Grids: %u\nNum TMC Sets: %u",
                                                     report.tmcJobs, report.cachedGrids, report.tmcSets);
    AppendTravelTime(text, "\nETT Original: ", report.ettOriginal);
    AppendTravelTime(text, "\nETT Real: ", report.ettReal);
    AppendTravelTime(text, "\nETT Recalced: ", 0);
    return text;
}

CWideString FlowTrafficImageInfoText(const FlowDiagnostics& i) {
    // Whole-number averages, with 0 before the first request to avoid a division by zero: 1000 ms
    // over 3 requests shows 333.
    const uint32_t averageTime = i.imageRequests >= 1 ? i.totalImageMs / i.imageRequests : 0;
    const uint32_t averageBytes = i.imageRequests >= 1 ? i.totalImageBytes / i.imageRequests : 0;
    return Formatted<2 * d::kMemoryLineChars>(
        "Traffic Image Overlays\nNum Reqs: %u\nTime (last): %u\nTime (tot): %u\nTime (avg): %u\nBytes (last): %u\n"
        "Bytes (tot): %u\nBytes (avg): %u",
        i.imageRequests, i.lastImageMs, i.totalImageMs, averageTime, i.lastImageBytes, i.totalImageBytes, averageBytes);
}

CWideString MemoryReportText(DiagnosticsFacts& facts, MemoryReportState& state) {
    CWideString text;
    auto line = [&text](const CWideString& piece) { text.Append(piece); };
    auto number = [](double value) { return FormatThousands(value); };
    line(Formatted<d::kMemoryLineChars>("StartupMemKB [%s]\n", number(facts.StartupMemoryKB()).GetNarrowText()));
    const double physical = facts.PhysicalMemoryKB();
    // The first report has nothing to compare with and shows a change of 0. Later the change is
    // the new figure minus the last: 50000 and then 49200 gives -800. The state is overwritten
    // only after the subtraction, otherwise the change would always be 0.
    const double change = state.reported ? physical - state.physicalKB : 0;
    state.reported = true;
    state.physicalKB = physical;
    line(Formatted<d::kMemoryLineChars>("PhysMem [%s] (%5.0f) \n", number(physical).GetNarrowText(), change));
    line(FromText("\nCache Sizes KB:\n"));
    struct Row {
        const char* format;
        uint32_t cache;
    };
    // The rows stand in the order of display. The number is the cache's index for both CacheSizeKB
    // and CacheBudgetKB, so a row can move but must keep its number.
    const Row rows[] = {{"Image [%s | %d]\n", 1},   {"Link [%s | %d]\n", 4},       {"Grid [%s | %d]\n", 0},
                        {"Polygon [%s | %d]\n", 2}, {"ImgPreload [%s | %d]\n", 3}};
    for (const Row& row : rows)
        line(Formatted<d::kMemoryLineChars>(row.format, number(facts.CacheSizeKB(row.cache)).GetNarrowText(),
                                            int(facts.CacheBudgetKB(row.cache))));
    line(Formatted<d::kMemoryLineChars>("CityDrawer [%s | ?]\n", number(facts.CityDrawerKB()).GetNarrowText()));
    line(Formatted<d::kMemoryLineChars>("Widget [%s]\n", facts.CurrentWidgetText().GetNarrowText()));
    line(Formatted<d::kMemoryLineChars>("MemLevel [%d]\n", int(facts.MemoryLevel())));
    return text;
}

// ---- the UI functions ----

int32_t UpdatePaneDiagnostics(QorWidget* pane, QorWidget*) {
    if (pane == nullptr) return 0;
    DiagnosticsFacts& facts = GetDiagnosticsFacts();
    ConfigStore* store = GetConfigStore();
    const bool gps = Setting(store, d::kGpsSetting);
    const bool live = Setting(store, d::kLiveSetting);
    const bool flow = Setting(store, d::kFlowSetting);
    const bool flowImages = Setting(store, d::kFlowImageSetting);
    // The memory switch is read from a QorRootPane; for any other pane the cast yields null and
    // the memory report stays off.
    auto* rootPane = dynamic_cast<QorRootPane*>(pane);
    const bool memory = rootPane != nullptr && rootPane->Diagnostics();

    Show(Child(pane, u"MemoryBackground"), memory);
    // The report is built only while it is shown, since each one moves the baseline of the memory
    // change and gathers figures from several modules.
    if (QorWidget* text = Child(pane, u"MemoryText"))
        ShowText(text, memory, memory ? MemoryReportText(facts, PaneMemoryReportState()) : CWideString());
    Show(Child(pane, u"DiagnosticBackground"), gps || live || flow || flowImages);
    if (QorWidget* w = Child(pane, u"GPSInfo")) ShowText(w, gps, gps ? GpsInfoText(facts.Gps()) : CWideString());
    if (QorWidget* w = Child(pane, u"LiveInfo"))
        ShowText(w, live, live ? LiveInfoText(facts.MessengerCounters()) : CWideString());
    // One reading for both reports: the travel times walk the route.
    const PaneFlowReport flowReport = flow || flowImages ? facts.Flow() : PaneFlowReport{};
    if (QorWidget* w = Child(pane, u"FlowTrafficInfo"))
        ShowText(w, flow, flow ? FlowTrafficInfoText(flowReport) : CWideString());
    if (QorWidget* w = Child(pane, u"FlowTrafficImageInfo"))
        ShowText(w, flowImages, flowImages ? FlowTrafficImageInfoText(flowReport.images) : CWideString());

    // The memory report takes precedence over the voice display; while it is on, speech is not
    // even asked.
    const bool voice = !memory && facts.SpeechActive();
    Show(Child(pane, u"voiceinfo"), voice);
    Show(Child(pane, u"VoiceBackground"), voice);

    if (QorWidget* popup = Child(pane, u"AlertPopup")) {
        const PaneAlert alert = facts.Alert();
        const CWideString top = facts.TopDialogName();
        CWideString text;
        // The first condition that holds picks the text: a status, unless the friend list itself
        // is on top, then the online notice, then the text for new messages, which also needs a
        // fine connection.
        if (alert.statusApplies && !top.EqualsText(u"amicor_friendlist")) text = alert.statusText;
        else if (alert.friendsCameOnline) text = alert.onlineNotice;
        else if (alert.messagesWait && alert.connectionFine) text = GetGuiDataString(Text16(u"text"), Text16(u"amicor_newmsg"));
        const bool onDriving = top.Find(u"navdlg") >= 0;
        // A status may show while driving, whereas notices about friends and messages are held
        // back when the top dialog's name contains "navdlg". Without a text the popup is hidden
        // whatever the flags say: a status alone with the friend list on top picks no text, so
        // nothing shows.
        const bool show = !text.IsEmpty() &&
                          (alert.statusApplies || ((alert.friendsCameOnline || alert.messagesWait) && !onDriving));
        ShowText(popup, show, text);
    }
    return 0;
}

int32_t OnShowMemoryStats(QorWidget* source, QorWidget* page) {
    QorWidget* dialog = page != nullptr ? page : source;
    if (QorWidget* text = Child(dialog, u"MemoryText"))
        text->SetText(MemoryReportText(GetDiagnosticsFacts(), PaneMemoryReportState()));
    return 0;
}

int32_t OnClickCreateAPhrase(QorWidget* source, QorWidget* page) {
    QorWidget* entry = Child(page != nullptr ? page : source, u"TTSEntry");
    // Nothing is spoken, and 0 is still returned, when the entry is missing or empty or there is
    // no speech manager.
    if (entry == nullptr || entry->Text().IsEmpty()) return 0;
    SpeechMgr* speech = GetSpeechMgr();
    if (speech == nullptr) return 0;
    Utterance phrase;
    phrase.msgClass = kClassOnRequest;
    phrase.text = entry->Text();
    speech->Say(phrase);
    return 0;
}
