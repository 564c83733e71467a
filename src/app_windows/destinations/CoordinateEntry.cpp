/*
 * Turns a typed latitude and longitude, or a grid reference, into the wizard's stop and moves the
 * wizard on. Showing a page empties its entries and selects the stored hemispheres; each keystroke
 * and each departure from an entry then narrows what the entry may hold. Next trusts none of that:
 * it reads the parts again from the top dialog, joins them into degrees, converts to signed
 * micro-degrees and looks for a road nearby. The wizard advances only after a stop is set;
 * otherwise a message is shown and the page stays. Road lookup and messages go through two
 * replaceable function pointers shared by the handlers.
 */
#include "app_windows/destinations/CoordinateEntry.h"

#include <atomic>
#include <cmath>

#include "app/WizMgr.h"
#include "app_windows/settings/CommonPages.h"
#include "config/ConfigStore.h"
#include "geocode/address/GridReference.h"
#include "geocode/address/StopSnap.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorKeyboard.h"
#include "widgets/QorWidget.h"

namespace {

constexpr int32_t kHandled = 1;
constexpr double kMicroDegrees = 1000000.0;
constexpr int32_t kMinutesPerDegree = 60;
constexpr int32_t kSecondsPerDegree = 3600;

// The hemisphere choice is kept in the user's settings, so the next visit to a page starts with
// the same rows selected. The entered numbers are not kept.
constexpr const char* kSettingsSection = "LatLonInput";
constexpr const char* kNorthSouthKey = "NorthSouth";
constexpr const char* kEastWestKey = "EastWest";
// Also what Setting gives without a configuration store, so north and east are the fallback.
constexpr int32_t kNorthOrEast = 0;
constexpr int32_t kSouthOrWest = 1;

constexpr const char16_t* kDegreePage = u"latlondlg_degree";
constexpr const char16_t* kMinutePage = u"latlondlg_minute";
constexpr const char16_t* kDmsPage = u"latlondlg_dms";

constexpr const char16_t* kLatDegrees = u"Lat_Degrees";
constexpr const char16_t* kLatMinutes = u"Lat_Minutes";
constexpr const char16_t* kLatSeconds = u"Lat_Seconds";
constexpr const char16_t* kLonDegrees = u"Lon_Degrees";
constexpr const char16_t* kLonMinutes = u"Lon_Minutes";
constexpr const char16_t* kLonSeconds = u"Lon_Seconds";
constexpr const char16_t* kNorthSouth = u"NorthSouthRadioGroup";
constexpr const char16_t* kEastWest = u"EastWestRadioGroup";
constexpr const char16_t* kNext = u"Next";
constexpr const char16_t* kGridSquare = u"Grid_Square";
constexpr const char16_t* kEasting = u"Easting";
constexpr const char16_t* kNorthing = u"Northing";

constexpr const char16_t* kTitle = u"Trovela";
constexpr const char16_t* kNoMapData =
    u"No map data on the latitude and longitude you entered, please try again!";
constexpr const char16_t* kTextSection = u"text";
constexpr const char16_t* kInvalidGridMsg = u"InvalidOSGridMsg";
constexpr const char16_t* kInvalidGridTitle = u"InvalidOSGridTitle";

struct Bounds {
    double lowest;
    double highest;
};
// Indexed by the CoordinateBounds constants, so the rows must stay in their order: latitude
// degrees, longitude degrees, minutes, seconds. Both ends belong to the range: 90 passes as a
// latitude, while 59.95 seconds is refused.
constexpr Bounds kBounds[CoordinateBounds::kRows] = {{0, 90}, {0, 180}, {0, 59.999}, {0, 59.9}};

// Indexed by the CoordinateMessage constants. The first two serve the page with decimal degrees
// only, the other six name the single part that was wrong.
constexpr const char16_t* kRangeMessages[CoordinateMessage::kCount] = {
    u"Latitude can only be a number between 0 and 90",
    u"Longitude can only be a number between 0 and 180",
    u"Latitude degrees can only be a number between 0 and 90",
    u"Latitude minutes can only be a number between 0 and 60",
    u"Latitude seconds can only be a number between 0 and 60",
    u"Longitude degrees can only be a number between 0 and 180",
    u"Longitude minutes can only be a number between 0 and 60",
    u"Longitude seconds can only be a number between 0 and 60",
};

// Longitude comes first here and in Snap, while the page handlers work latitude first. Both are
// plain int32_t, so a swapped pair would compile and land elsewhere on the map.
int ProgramSnap(int32_t longitude, int32_t latitude, StopRecord* stop) {
    return Geo_SnapStopToRoad(longitude, latitude, 0, stop);
}

void ProgramMessage(const CWideString& text, const CWideString& title) {
    ShowMessagePopup(MsgPopupButtons::kOk, text, title);
}

// Null means the program's own function is used; SetCoordinateSnap and SetCoordinateMessageShow
// replace these. The release store pairs with the acquire load, so whatever was prepared before
// installing a function is visible to the call.
std::atomic<CoordinateSnap> g_snap{nullptr};
std::atomic<CoordinateMessageShow> g_message{nullptr};

int Snap(int32_t longitude, int32_t latitude, StopRecord* stop) {
    // Loaded once into a local: testing and calling the atomic separately could find it set and
    // then call null if it was reset in between.
    CoordinateSnap snap = g_snap.load(std::memory_order_acquire);
    return (snap != nullptr ? snap : &ProgramSnap)(longitude, latitude, stop);
}

void Message(const CWideString& text, const CWideString& title) {
    CoordinateMessageShow show = g_message.load(std::memory_order_acquire);
    (show != nullptr ? show : &ProgramMessage)(text, title);
}

CWideString W(const char16_t* text) {
    CWideString s;
    s.Assign(text);
    return s;
}

// Accepts a null dialog and answers null for it, so callers need only one null test, on the
// result.
QorWidget* Child(QorWidget* dialog, const char16_t* name) {
    return dialog != nullptr ? dialog->FindChild(W(name), true) : nullptr;
}

QorWidget* TopDialog() {
    GuiRoot* root = GetGuiRoot();
    return root != nullptr ? root->GetTopDialog(false) : nullptr;
}

// Several pages share the same handlers and entry names; the top dialog's name decides which
// number format applies.
bool OnPage(const char16_t* name) {
    QorWidget* top = TopDialog();
    return top != nullptr && top->Name().Equals(W(name));
}

bool TouchScreen() {
    GuiRoot* root = GetGuiRoot();
    return root != nullptr && root->touchScreen != 0;
}

bool IsEntry(QorWidget* widget) {
    return widget != nullptr && widget->Kind() == WidgetKind::kTextEdit;
}

void Clear(QorWidget* entry) {
    if (IsEntry(entry)) entry->SetText(CWideString());
}

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool IsSeparator(char16_t c) {
    return c == u'.' || c == u',';
}

CWideString SelectedRowText(QorWidget* group) {
    return group != nullptr ? group->GetRowText(group->GetSelectedIndex()) : CWideString();
}

// A negative index is the group's "nothing selected"; a missing group counts as unselected too.
bool HasSelection(QorWidget* group) {
    return group != nullptr && group->GetSelectedIndex() >= 0;
}

void SetDisabled(QorWidget* widget, bool disabled) {
    if (widget != nullptr) widget->SetState(WidgetState::kDisabled, disabled);
}

int32_t Setting(const char* key) {
    ConfigStore* store = GetConfigStore();
    return store != nullptr ? store->GetInt(kSettingsSection, key) : kNorthOrEast;
}

// The entry's text, "0" for one that is missing or empty.
CWideString PartText(QorWidget* dialog, const char16_t* name) {
    QorWidget* entry = Child(dialog, name);
    // The empty text of a missing entry is read as 0 by ParseDecimalNumber. That lets the pages
    // without minutes or seconds use the same three-part sum as the full one.
    return entry != nullptr ? entry->Text() : CWideString();
}

// Focus leaves the page's last entry as the page itself gives way (Next, Back): the page is then no
// longer the top dialog and would be checked by another page's rules; Next has checked it already.
bool OnItsOwnPage(QorWidget* entry) {
    return entry != nullptr && entry->GetDialog(0) == TopDialog();
}

// Bad input is cleared rather than corrected. The degree page takes a decimal number, the other
// pages whole degrees only, since their fraction belongs in the minutes and seconds. An empty
// entry parses as 0 and passes, so merely walking through the entries raises no message.
void CheckDegrees(QorWidget* entry, bool latitude) {
    if (!OnItsOwnPage(entry)) return;
    const int32_t row = latitude ? CoordinateBounds::kLatitudeDegrees : CoordinateBounds::kLongitudeDegrees;
    const CWideString text = entry->Text();
    double value = 0;
    if (OnPage(kDegreePage)) {
        if (ParseDecimalNumber(text, &value) && IsWithinCoordinateBounds(row, value)) return;
        Clear(entry);
        // On a touch screen the degree page clears the entry without a message; the other pages
        // show theirs in both cases.
        if (!TouchScreen())
            ShowCoordinateRangeMessage(latitude ? CoordinateMessage::kLatitude
                                                : CoordinateMessage::kLongitude);
        return;
    }
    if (!ParseWholeNumber(text, &value) || !IsWithinCoordinateBounds(row, value)) {
        Clear(entry);
        ShowCoordinateRangeMessage(latitude ? CoordinateMessage::kLatitudeDegrees
                                            : CoordinateMessage::kLongitudeDegrees);
        return;
    }
    // The exact comparison of doubles holds because the value was built from digits alone, and 90
    // and 180 are represented exactly.
    if (value != kBounds[row].highest) return;
    // At the pole or the antimeridian there is nothing past the whole degrees.
    QorWidget* dialog = entry->GetDialog(0);
    const CWideString zero = W(u"0");
    QorWidget* minutes = Child(dialog, latitude ? kLatMinutes : kLonMinutes);
    // The minute page goes no further than minutes, so there is no seconds entry to fill; the loop
    // skips the null.
    QorWidget* seconds = OnPage(kMinutePage) ? nullptr : Child(dialog, latitude ? kLatSeconds : kLonSeconds);
    for (QorWidget* part : {minutes, seconds}) {
        if (part == nullptr) continue;
        // With 90 degrees of latitude, any minutes would pass the pole: 90 and 30 minutes make
        // 90.5, which ParseDmsValue refuses. Zeroing and locking the parts keeps the total at 90.
        part->SetText(zero);
        SetDisabled(part, true);
    }
}

// The entry the leave handlers check: the source on a touch screen, else the dialog's own of that name.
QorWidget* CheckedEntry(QorWidget* source, QorWidget* dialog, const char16_t* name) {
    return TouchScreen() ? source : Child(dialog, name);
}

} // namespace

// Accepts digits with at most one point or comma, wherever it stands; a sign, space or letter
// fails. "12,5" gives whole 12, then scale 0.1 and fraction 0.5, so 12.5. Empty text gives 0 and
// succeeds, which PartText and the leave checks rely on. On failure the value is left untouched.
bool ParseDecimalNumber(const CWideString& text, double* value) {
    const char16_t* s = text.GetBuffer();
    const uint32_t n = text.GetLength();
    double whole = 0, fraction = 0, scale = 1;
    bool afterPoint = false;
    for (uint32_t i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (IsSeparator(c)) {
            if (afterPoint) return false;
            afterPoint = true;
        } else if (IsDigit(c)) {
            if (afterPoint) {
                scale /= 10;
                fraction += (c - u'0') * scale;
            } else {
                // Summed in a double, so a long run of digits cannot overflow an integer; it just
                // grows too large and fails the bounds check.
                whole = whole * 10 + (c - u'0');
            }
        } else {
            return false;
        }
    }
    if (value != nullptr) *value = whole + fraction;
    return true;
}

// Stricter than ParseDecimalNumber: any separator fails, so "12.0" is refused. Empty text is again
// 0.
bool ParseWholeNumber(const CWideString& text, double* value) {
    const char16_t* s = text.GetBuffer();
    const uint32_t n = text.GetLength();
    double whole = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (!IsDigit(s[i])) return false;
        whole = whole * 10 + (s[i] - u'0');
    }
    if (value != nullptr) *value = whole;
    return true;
}

// Both ends are included, and a row outside the table counts as out of bounds.
bool IsWithinCoordinateBounds(int32_t row, double value) {
    if (row < 0 || row >= CoordinateBounds::kRows) return false;
    return kBounds[row].lowest <= value && value <= kBounds[row].highest;
}

// Joins the three parts into degrees without a sign; the hemisphere is applied by the caller.
// degreesRow chooses the limit of 90 or 180. The result is written only on success.
bool ParseDmsValue(const CWideString& degrees, const CWideString& minutes, const CWideString& seconds,
                   int32_t degreesRow, double* value) {
    double d = 0, m = 0, s = 0;
    if (!ParseDecimalNumber(degrees, &d) || !ParseDecimalNumber(minutes, &m) ||
        !ParseDecimalNumber(seconds, &s))
        return false;
    // An entry never left (a touch screen checks none at Next) may hold anything that parses.
    if (!IsWithinCoordinateBounds(degreesRow, d) ||
        !IsWithinCoordinateBounds(CoordinateBounds::kMinutes, m) ||
        !IsWithinCoordinateBounds(CoordinateBounds::kSeconds, s))
        return false;
    // 51 degrees, 30 minutes and 36 seconds give 51 + 0.5 + 0.01 = 51.51.
    const double axis = d + m / kMinutesPerDegree + s / kSecondsPerDegree;
    // Each part can be in range while the sum is not: 180 degrees and 1 minute pass singly but
    // exceed 180 together.
    if (!IsWithinCoordinateBounds(degreesRow, axis)) return false;
    if (value != nullptr) *value = axis;
    return true;
}

const char16_t* CoordinateRangeMessageText(int32_t index) {
    return index >= 0 && index < CoordinateMessage::kCount ? kRangeMessages[index] : nullptr;
}

// An index outside the table has no text, and then nothing is shown.
void ShowCoordinateRangeMessage(int32_t index) {
    if (const char16_t* text = CoordinateRangeMessageText(index)) Message(W(text), W(kTitle));
}

void CheckDegreesEntry(QorWidget* entry, bool latitude) {
    CheckDegrees(entry, latitude);
}

// Minutes are decimal on the minute page and whole on the page with seconds, where the fraction
// has its own entry. So "30.5" passes on the first and is cleared on the second. On a page with
// any other name nothing counts as valid.
void CheckMinutesEntry(QorWidget* entry, bool latitude) {
    if (!OnItsOwnPage(entry)) return;
    const CWideString text = entry->Text();
    double value = 0;
    bool valid = false;
    if (OnPage(kMinutePage))
        valid = ParseDecimalNumber(text, &value);
    else if (OnPage(kDmsPage))
        valid = ParseWholeNumber(text, &value);
    if (valid && IsWithinCoordinateBounds(CoordinateBounds::kMinutes, value)) return;
    Clear(entry);
    ShowCoordinateRangeMessage(latitude ? CoordinateMessage::kLatitudeMinutes
                                        : CoordinateMessage::kLongitudeMinutes);
}

// Seconds are the smallest part, so decimals are accepted without asking which page is on top.
void CheckSecondsEntry(QorWidget* entry, bool latitude) {
    if (!OnItsOwnPage(entry)) return;
    double value = 0;
    if (ParseDecimalNumber(entry->Text(), &value) &&
        IsWithinCoordinateBounds(CoordinateBounds::kSeconds, value))
        return;
    Clear(entry);
    ShowCoordinateRangeMessage(latitude ? CoordinateMessage::kLatitudeSeconds
                                        : CoordinateMessage::kLongitudeSeconds);
}

// Null puts the program's own road lookup back.
void SetCoordinateSnap(CoordinateSnap snap) {
    g_snap.store(snap, std::memory_order_release);
}

void SetCoordinateMessageShow(CoordinateMessageShow show) {
    g_message.store(show, std::memory_order_release);
}

// The button's own name is passed as the fork to take, so one handler serves several buttons and a
// renamed button changes what the wizard is asked for.
int32_t OnClickLatLonButton(QorWidget* source, QorWidget*) {
    WizMgr* wizards = WizMgr::Instance();
    if (wizards != nullptr && source != nullptr) wizards->TakeFork(source->Name(), true);
    return kHandled;
}

int32_t OnShowLatLonEntry(QorWidget*, QorWidget* dialog) {
    // An invisible dialog is left as it is, so its entries are not emptied.
    if (dialog == nullptr || !dialog->TestState(WidgetState::kVisible, true)) return kHandled;
    // Coordinates are digits: the page's keyboard opens on its numbers.
    if (auto* keyboard = dynamic_cast<QorKeyboard*>(dialog->FindChildByKind(WidgetKind::kKeyboard)))
        keyboard->ConfigureKeys(W(u"123"));
    // The list covers the fullest page; names a page doesn't have are skipped.
    for (const char16_t* name :
         {kLatDegrees, kLatMinutes, kLatSeconds, kLonDegrees, kLonMinutes, kLonSeconds})
        if (QorWidget* entry = Child(dialog, name)) entry->SetText(CWideString());
    QorWidget* northSouth = Child(dialog, kNorthSouth);
    QorWidget* eastWest = Child(dialog, kEastWest);
    // Any stored value other than 0 selects South, and likewise West below.
    if (northSouth != nullptr)
        northSouth->SelectRowByText(W(Setting(kNorthSouthKey) != kNorthOrEast ? u"South" : u"North"));
    if (eastWest != nullptr)
        eastWest->SelectRowByText(W(Setting(kEastWestKey) != kNorthOrEast ? u"West" : u"East"));
    // A page without a hemisphere group is not held back by it here; a group that exists must have
    // a row selected before Next can be used.
    if (QorWidget* next = Child(dialog, kNext))
        SetDisabled(next, (northSouth != nullptr && !HasSelection(northSouth)) ||
                              (eastWest != nullptr && !HasSelection(eastWest)));
    return kHandled;
}

int32_t OnClickLatLonOrdinal(QorWidget* source, QorWidget* dialog) {
    if (source == nullptr) return kHandled;
    // The hemisphere groups place their rows, which makes them grids, a kind of group.
    if (source->Kind() == WidgetKind::kPagedGroup || source->Kind() == WidgetKind::kGrid)
        if (QorWidget* next = Child(dialog, kNext))
            SetDisabled(next,
                        !HasSelection(Child(dialog, kNorthSouth)) || !HasSelection(Child(dialog, kEastWest)));
    const CWideString row = SelectedRowText(source);
    if (row.IsEmpty()) return kHandled;
    // The first letter alone decides, so "N" and "North" are stored alike. The four letters
    // differ, which lets one handler serve both groups without asking which one was clicked.
    switch (row.GetBuffer()[0]) {
    case u'N':
        Config_SetUserInt(kSettingsSection, kNorthSouthKey, kNorthOrEast);
        break;
    case u'S':
        Config_SetUserInt(kSettingsSection, kNorthSouthKey, kSouthOrWest);
        break;
    case u'E':
        Config_SetUserInt(kSettingsSection, kEastWestKey, kNorthOrEast);
        break;
    case u'W':
        Config_SetUserInt(kSettingsSection, kEastWestKey, kSouthOrWest);
        break;
    default:
        break;
    }
    return kHandled;
}

int32_t OnLeaveLatD(QorWidget* source, QorWidget* dialog) {
    CheckDegreesEntry(CheckedEntry(source, dialog, kLatDegrees), true);
    return kHandled;
}

int32_t OnLeaveLonD(QorWidget* source, QorWidget* dialog) {
    CheckDegreesEntry(CheckedEntry(source, dialog, kLonDegrees), false);
    return kHandled;
}

int32_t OnLeaveLatM(QorWidget* source, QorWidget* dialog) {
    CheckMinutesEntry(CheckedEntry(source, dialog, kLatMinutes), true);
    return kHandled;
}

int32_t OnLeaveLonM(QorWidget* source, QorWidget* dialog) {
    CheckMinutesEntry(CheckedEntry(source, dialog, kLonMinutes), false);
    return kHandled;
}

// Without a touch screen nothing is checked on leaving the seconds; ParseDmsValue still applies
// their limit at Next.
int32_t OnLeaveLatS(QorWidget* source, QorWidget*) {
    if (TouchScreen()) CheckSecondsEntry(source, true);
    return kHandled;
}

int32_t OnLeaveLonS(QorWidget* source, QorWidget*) {
    if (TouchScreen()) CheckSecondsEntry(source, false);
    return kHandled;
}

// Undoes the last keystroke when it can't belong to a number: "12a" becomes "12", and "12.5,"
// becomes "12.5" because a separator is already there. Only the last character is judged, so a
// wrong one further in stays until a parser refuses it.
int32_t LatLongTextPostEntry(QorWidget* source, QorWidget*) {
    if (!IsEntry(source) || source->Text().IsEmpty()) return kHandled;
    CWideString text = source->Text();
    const char16_t* s = text.GetBuffer();
    const uint32_t n = text.GetLength();
    const char16_t last = s[n - 1];
    bool remove = false;
    if (IsSeparator(last)) {
        // Stops one short of the end, so the separator just typed is not compared with itself.
        for (uint32_t i = 0; i + 1 < n && !remove; ++i)
            remove = IsSeparator(s[i]);
    } else {
        remove = !IsDigit(last);
    }
    if (!remove) return kHandled;
    text.SetLength(int32_t(n - 1));
    source->SetText(text);
    return kHandled;
}

// Reads the top dialog rather than the one passed in. Unreadable numbers, numbers out of range and
// a point without a road all end in the same message.
int32_t OnClickLatLonNext(QorWidget*, QorWidget*) {
    QorWidget* top = TopDialog();
    WizMgr* wizards = WizMgr::Instance();
    if (top == nullptr || wizards == nullptr) return kHandled;
    double latitude = 0, longitude = 0;
    const bool valid =
        ParseDmsValue(PartText(top, kLatDegrees), PartText(top, kLatMinutes), PartText(top, kLatSeconds),
                      CoordinateBounds::kLatitudeDegrees, &latitude) &&
        ParseDmsValue(PartText(top, kLonDegrees), PartText(top, kLonMinutes), PartText(top, kLonSeconds),
                      CoordinateBounds::kLongitudeDegrees, &longitude);
    if (valid) {
        // Within the bounds both axes fit the micro-degrees; truncated toward zero before the sign.
        int32_t lat = int32_t(std::trunc(latitude * kMicroDegrees));
        int32_t lon = int32_t(std::trunc(longitude * kMicroDegrees));
        const CWideString northSouth = SelectedRowText(Child(top, kNorthSouth));
        const CWideString eastWest = SelectedRowText(Child(top, kEastWest));
        // Rows may carry the letter or the whole word. Without a selected South or West row the
        // value stays positive.
        if (northSouth.Equals(W(u"S")) || northSouth.Equals(W(u"South"))) lat = -lat;
        if (eastWest.Equals(W(u"W")) || eastWest.Equals(W(u"West"))) lon = -lon;
        // The lookup writes straight into the wizard's stop, and only a result above 0 counts as
        // found and moves the wizard on.
        if (Snap(lon, lat, &wizards->Stop) > 0) {
            wizards->Next(1);
            return kHandled;
        }
    }
    Message(W(kNoMapData), W(kTitle));
    return kHandled;
}

int32_t UpdateOSGridButtons(QorWidget*, QorWidget* dialog) {
    QorWidget* easting = Child(dialog, kEasting);
    QorWidget* northing = Child(dialog, kNorthing);
    QorWidget* next = Child(dialog, kNext);
    if (easting == nullptr || northing == nullptr || next == nullptr) return kHandled;
    // Next waits for both numbers; the grid square's text plays no part in it.
    SetDisabled(next, easting->Text().IsEmpty() || northing->Text().IsEmpty());
    return kHandled;
}

// The wizard's stop is replaced only once the reference has converted; a failed conversion shows
// the localised message and leaves it alone.
int32_t OnClickOSGridNext(QorWidget*, QorWidget* dialog) {
    QorWidget* square = Child(dialog, kGridSquare);
    QorWidget* easting = Child(dialog, kEasting);
    QorWidget* northing = Child(dialog, kNorthing);
    WizMgr* wizards = WizMgr::Instance();
    if (square == nullptr || easting == nullptr || northing == nullptr || wizards == nullptr) return kHandled;
    int32_t lon = 0, lat = 0;
    const CWideString s = square->Text(), e = easting->Text(), n = northing->Text();
    if (Geo_ParseGridReference(s.GetNarrowText(), e.GetNarrowText(), n.GetNarrowText(), &lon, &lat) ==
        GridReferenceResult::kConverted) {
        // A separate record is filled first, so the lookup works on a freshly reset stop and not
        // on what the wizard held before.
        StopRecord stop;
        ResetStopRecord(&stop);
        // A reference that converts goes on even when no road lies near it: the point is the stop.
        Snap(lon, lat, &stop);
        // The result of the lookup is ignored; both coordinates still being 0 is the sign that it
        // gave no position, and the converted point is used as it is.
        if (stop.Longitude == 0 && stop.Latitude == 0) {
            stop.Longitude = lon;
            stop.Latitude = lat;
        }
        StopRecord_Copy(&wizards->Stop, &stop);
        wizards->Next(1);
        return kHandled;
    }
    Message(GetGuiDataString(W(kTextSection), W(kInvalidGridMsg)),
            GetGuiDataString(W(kTextSection), W(kInvalidGridTitle)));
    return kHandled;
}

namespace {

// The texts are the names the handlers are found by, so they must stay as they are even if a C++
// function is renamed.
const UIFunctionEntry kFunctions[] = {
    {u"LatLongTextPostEntry", &LatLongTextPostEntry},
    {u"OnClickLatLonNext", &OnClickLatLonNext},
    {u"OnClickLatLonButton", &OnClickLatLonButton},
    {u"OnClickLatLonOrdinal", &OnClickLatLonOrdinal},
    {u"OnClickOSGridNext", &OnClickOSGridNext},
    {u"OnLeaveLonD", &OnLeaveLonD},
    {u"OnLeaveLonM", &OnLeaveLonM},
    {u"OnLeaveLonS", &OnLeaveLonS},
    {u"OnLeaveLatD", &OnLeaveLatD},
    {u"OnLeaveLatM", &OnLeaveLatM},
    {u"OnLeaveLatS", &OnLeaveLatS},
    {u"OnShowLatLonEntry", &OnShowLatLonEntry},
    {u"UpdateOSGridButtons", &UpdateOSGridButtons},
};

} // namespace

// The table is static, so the pointer stays valid for the whole run and is not the caller's to
// free. A null count is allowed.
const UIFunctionEntry* CoordinateEntryFunctions(uint32_t* count) {
    if (count != nullptr) *count = sizeof kFunctions / sizeof kFunctions[0];
    return kFunctions;
}
