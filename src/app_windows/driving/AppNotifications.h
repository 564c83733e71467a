// The application notification dispatcher: workers, timers and other programs post an application
// event with a code and one value; the shell hands codes 19 to 130 without handling of its own to
// DispatchAppNotification on the user-interface thread, which turns each into the screen or engine
// operation that owns it. Also the quit confirmation while content downloads, and the data-set reload
// (code 122). RegisterDrivingScreen installs both into the application object.
//
// Application notifications and program events share numbers (68, 69, 70 ...): they are two types.
//
// User-interface thread only; the posting side may be any thread.
#pragma once

#include <cstdint>

struct AppEvent;
class QorAppContainer;

// The application notifications this dispatcher has rows for.
enum class AppNotification : int32_t {
    kFirst = 19,
    kGridReadyTick = 19,
    kShowOrHide = 20,
    kKeepBacklight = 21,
    kWatchPhone = 22,
    kUiTimer = 59,
    kOneSecond = 60,
    kDrivingTick = 61,
    kRelayout = 62,
    kShutdownTimer = 63,
    kCancelEnabled = 67,
    kLocalSearchEnded = 68,
    kFuelPriceEnded = 69,
    kWeatherEnded = 70,
    kTrafficError = 71,
    kPlaceSearching = 72,
    kPlaceSearchDone = 73,
    kPlaceImportStep = 74,
    kRegriddingStatus = 75,
    kDropDownKey = 76,
    kSurfaceHold = 83,
    kContentError = 85,
    kUnpackProgress = 86,
    kUnpackComplete = 87,
    kUnpackFailed = 88,
    kDownloadEnded = 89,
    kDownloadStarted = 90,
    kDownloadComplete = 91,
    kDownloadFailed = 92,
    kDownloadEnded2 = 93,
    kContentCheckDone = 94,
    kGpsSearchResult = 95,
    kLiveIncoming = 96,
    kLiveDrain = 97,
    kRelay77 = 98,
    kRelay78 = 99,
    kTrafficRedraw = 100,
    kTrafficResult = 101,
    kOnRouteTraffic = 102,
    kTrafficSidebar = 103,
    kTrackUploadDone = 105,
    kRelay70 = 106,
    kRelay69 = 107,
    kRelay68 = 108,
    kRelay153 = 109,
    kRelay154 = 110,
    kRelay158 = 112,
    kTrafficSidebar2 = 113,
    kRelay27 = 115,
    kSocialSettings = 119,
    kSocialPending = 120,
    kSocialRefresh = 121,
    kReloadDataSet = 122,
    kMusicPopup = 123,
    kMusicState = 124,
    kMusicTrack = 125,
    kLocationServicesOff = 126,
    kReloadRequest = 128,
    kQuit = 129,
    kReloadRequest2 = 130,
    kLast = 130,
};

// The program events the dispatcher sends.
enum class ProgramEvent : uint32_t {
    kDrivingTick = 50,
    kRelay27 = 27,
    kRelay68 = 68,
    kRelay69 = 69,
    kRelay70 = 70,
    kRelay77 = 77,
    kRelay78 = 78,
    kRelay153 = 153,
    kRelay154 = 154,
    kRelay158 = 158,
};

// The owners of the rows whose screens and services are not in the program yet (content download,
// local search, fuel, weather, traffic, music, social network, GPS search, places, live messaging, the
// cancel screen, the phone watcher, the main frame's show state, the surface manager's hold): each
// row calls Pending with its code and value, which does nothing until the owner lands. Tests record.
class AppNotificationOwners {
public:
    virtual ~AppNotificationOwners() = default;
    virtual void Pending(int32_t /*code*/, int32_t /*value*/) {}
    // Code 21: the backlight kept as "PrevBacklight" and set to 3 (the GPS manager's).
    virtual void KeepBacklightOn();
    // A content download or unpack runs (the content-update object comes with its screens).
    virtual bool DownloadRunning() { return false; }
    // The question of the quit while downloading; true for Yes.
    virtual bool AskQuitWhileDownloading();
    // Code 122.
    virtual void ReloadDataSet(QorAppContainer* app);
};

// The POI search screens' rows 72 (searching) and 73 (search ended), installed by those screens; until
// then, or with null, the rows are Pending.
using PlaceSearchRow = void (*)();
void SetPlaceSearchRows(PlaceSearchRow searching, PlaceSearchRow done);

// The POI import wizard's rows 74 (an import ended: the wizard one page on) and 75 (regridding
// ended: its popup closed); until installed, or with null, the rows are Pending.
void SetPlaceImportRows(PlaceSearchRow importEnded, PlaceSearchRow regridEnded);

AppNotificationOwners& GetAppNotificationOwners();
void SetAppNotificationOwners(AppNotificationOwners* owners);

// Rows 96 (a messenger event) and 97 (an SDK message queued) with their code and value, installed by
// the live messaging controller's module; none: the owners' Pending.
using LiveNotificationEntry = void (*)(int32_t code, int32_t value);
void SetLiveNotificationEntry(LiveNotificationEntry entry);

void DispatchAppNotification(QorAppContainer* app, const AppEvent& event);
// True (non-zero) when the program may quit.
int32_t ConfirmQuitWhileDownloading(QorAppContainer* app);
void ReloadDataSet(QorAppContainer* app);
// Posts the code and value with the point (0, 0), no completion and the flag clear; 0.
int32_t PostAppEventValue(QorAppContainer* app, int32_t code, int32_t value);
