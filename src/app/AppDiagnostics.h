// The diagnostic and status widgets of the root pane, which sit over every screen: a memory and cache
// report, a GPS report, the SDK messenger's counters, the flow-traffic counters and those of its
// traffic images, a voice indicator and a small alert popup. "UpdatePaneDiagnostics" (every second and
// when the pane's memory flag changes) shows the reports the "Internal" settings ask for and refreshes
// them; the memory statistics page shows the same memory report ("OnShowMemoryStats"), and a test field
// says a typed text ("OnClickCreateAPhrase").
//
// The figures come through DiagnosticsFacts: the program's reads the modules, and only those that are
// up (asking never starts a module); tests install their own. The alert popup's texts come from the
// live messaging screens once they install a PaneAlertSource; without one it stays hidden.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "LiveMsg/MessengerStats.h"
#include "dqorutil/CWideString.h"
#include "traffic/FlowTrafficService.h"
#include "widgets/WidgetHost.h"

class QorWidget;

namespace diagnostics {
// The settings of the section "Internal" that switch the reports, and the texts' bounds.
constexpr const char* kSection = "Internal";
constexpr const char* kGpsSetting = "DisplayGPSDiagnostics";
constexpr const char* kLiveSetting = "DisplayLiveDiagnostics";
constexpr const char* kFlowSetting = "DisplayFlowTrafficDiagnostics";
constexpr const char* kFlowImageSetting = "DisplayFlowTrafficImageDiagnostics";
constexpr uint32_t kShortTextChars = 127;
constexpr uint32_t kMemoryLineChars = 255;
constexpr uint32_t kCacheCount = 5;
} // namespace diagnostics

// The current GPS fix as the report shows it: HDOP, the fix kind (1 a 2D fix, 2 a 3D fix, anything
// else none), signed degrees and the UTC time as hhmmss.
struct PaneGpsReport {
    double hdop = 0;
    int32_t fixKind = 0;
    double latitude = 0;
    double longitude = 0;
    int32_t utcTime = 0;
};

// The flow-traffic service's counters and its route's estimated travel times without and with flow
// (thousandths of an hour).
struct PaneFlowReport {
    uint32_t tmcJobs = 0;
    uint32_t cachedGrids = 0;
    uint32_t tmcSets = 0;
    int32_t ettOriginal = 0;
    int32_t ettReal = 0;
    FlowDiagnostics images;
};

// What the alert popup may say: the live connection's status text while it applies, the notice of
// friends that came online, and whether messages wait on a fine connection.
struct PaneAlert {
    bool statusApplies = false;
    CWideString statusText;
    bool friendsCameOnline = false;
    CWideString onlineNotice;
    bool messagesWait = false;
    bool connectionFine = false;
};
using PaneAlertSource = void (*)(PaneAlert* out);
// The live screens install theirs; null takes it away.
void SetPaneAlertSource(PaneAlertSource source);

class DiagnosticsFacts {
public:
    virtual ~DiagnosticsFacts() = default;
    virtual PaneGpsReport Gps();
    virtual ActivityCounters MessengerCounters();
    virtual PaneFlowReport Flow();
    // The memory tier's figures: device memory found at start-up (KB), its level, a cache's budget.
    virtual int32_t StartupMemoryKB();
    virtual int32_t MemoryLevel();
    virtual int32_t CacheBudgetKB(uint32_t cache);
    // The platform's available physical memory for the device root, KB.
    virtual double PhysicalMemoryKB();
    // Cache numbers as GetCacheSizeKB takes them.
    virtual int32_t CacheSizeKB(uint32_t cache);
    // The "City" drawer of the hub's current map, KB; 0 without one.
    virtual int32_t CityDrawerKB();
    // The GUI root's current widget: the top dialog's name.
    virtual CWideString CurrentWidgetText();
    virtual bool SpeechActive();
    virtual PaneAlert Alert();
    // The name of the top dialog, overlays included ("" without one).
    virtual CWideString TopDialogName();
};

// The program's facts (the default); a test installs its own and null puts the program's back.
DiagnosticsFacts& GetDiagnosticsFacts();
void SetDiagnosticsFacts(DiagnosticsFacts* facts);

// The previous memory report's physical-memory figure, which the next one's change is measured from.
struct MemoryReportState {
    bool reported = false;
    double physicalKB = 0;
};

// "%.2f" with "," grouping as the report writes its figures, the decimals cut off: 1234.5 "1,234",
// -1234.5 "-1,234"; a text of 12 characters or more ("123456789.00") keeps no separators.
CWideString FormatThousands(double value);
CWideString GpsInfoText(const PaneGpsReport& report);
CWideString LiveInfoText(const ActivityCounters& counters);
CWideString FlowTrafficInfoText(const PaneFlowReport& report);
CWideString FlowTrafficImageInfoText(const FlowDiagnostics& images);
// The memory report; it stores its physical-memory figure in state for the next one.
CWideString MemoryReportText(DiagnosticsFacts& facts, MemoryReportState& state);

// The UI functions.
int32_t UpdatePaneDiagnostics(QorWidget* pane, QorWidget* dialog);
int32_t OnShowMemoryStats(QorWidget* source, QorWidget* page);
int32_t OnClickCreateAPhrase(QorWidget* source, QorWidget* page);
// The report state the UI functions share; a test starts from a fresh one.
MemoryReportState& PaneMemoryReportState();
