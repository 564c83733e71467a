#include "app_windows/driving/InfoBarFields.h"

#include <cmath>

#include "app_windows/driving/DrivingEngines.h"
#include "app_windows/driving/DrivingInfoEngines.h"
#include "app_windows/driving/NavScreenController.h"
#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/WideLiteral.h"
#include "widgets/QorWidget.h"

namespace {

constexpr const char* kSection = "User Settings";
constexpr const char* kDisplayType = "InfoBarDisplayType";
constexpr const char* kLeftIndex = "InfoBarLeftSideIndex";
constexpr const char* kRightIndex = "InfoBarRightSideIndex";
constexpr uint32_t kLabelBuckets = 17;
// Field buffers: the common one, the major road's, the town's city and state, the coordinates',
// the speed's.
constexpr int32_t kMajorRoadBytes = 47;
constexpr int32_t kCityChars = 31;
constexpr int32_t kStateChars = 3;
constexpr int32_t kCoordinateBytes = 31;
constexpr int32_t kSpeedBytes = 19;
constexpr int32_t kElevationBytes = 31;
// A coordinate text longer than this keeps its first five characters and its hemisphere letter.
constexpr uint32_t kCoordinateShortChars = 4;
constexpr uint32_t kCoordinateKeptChars = 5;
constexpr int32_t kTimeBytes = 255;
constexpr double kFullCircle = 360.0;

constexpr const char16_t* kLabels[InfoBarKind::kCount] = {u"Destination",
                                                          u"Current Road",
                                                          u"Nearest Crossroad",
                                                          u"Nearest Major Road",
                                                          u"Nearest Town",
                                                          u"Lat/Lon",
                                                          u"Elevation",
                                                          u"Current Time",
                                                          u"ETT",
                                                          u"Heading",
                                                          u"Speed",
                                                          u"ETA",
                                                          u"Distance"};

int32_t Setting(const char* key) {
    ConfigStore* store = GetConfigStore();
    return store != nullptr ? store->GetInt(kSection, key) : 0;
}

CWideString Text(const char16_t* key) {
    CWideString section;
    section.Assign(u"text");
    CWideString name;
    name.Assign(key);
    return GetGuiDataString(section, name);
}

using wideliteral::Wide;

// Metres and kilometres while the current view's trip exists and the user chose them.
bool MetricInForce() {
    return GetDrivingInfoEngines().CurrentViewTripExists() && Setting("DistUnits") == 1;
}

CWideString ShortCoordinate(const char* text) {
    CWideString s;
    s.AssignNarrow(text);
    if (s.GetLength() <= kCoordinateShortChars) return s;
    CWideString cut = s.Mid(0, int32_t(kCoordinateKeptChars));
    cut.Append(s.Mid(int32_t(s.GetLength()) - 1));
    return cut;
}

struct SdkMode {
    int32_t mode;
    int32_t displayType;
    int32_t left;
    int32_t right; // -1: the right kind is not part of the mode
    bool gettable;
};
constexpr SdkMode kSdkModes[] = {{0, 0, 0, -1, true},  {1, 0, 1, -1, true},  {2, 0, 2, -1, true},
                                 {3, 0, 3, -1, true},  {4, 0, 4, -1, true},  {5, 0, 7, -1, true},
                                 {6, 1, 11, 12, true}, {7, 0, 10, -1, true}, {8, 1, 10, 12, true},
                                 {9, 0, 6, -1, true},  {10, 0, 9, -1, true}, {13, 1, 11, 12, false},
                                 {14, 1, 11, 8, true}, {15, 0, 5, -1, true}};
// Modes clients may read but not write.
constexpr int32_t kReadOnlyMode = 6;

} // namespace

const char16_t* InfoBarKindLabel(int32_t kind) {
    return kind >= 0 && kind < InfoBarKind::kCount ? kLabels[kind] : nullptr;
}

InfoBarFieldTable::InfoBarFieldTable(const CWideString& defaultLabel)
    : m_kinds(kLabelBuckets), m_defaultLabel(defaultLabel) {
    m_kinds.AllocBuckets();
}

InfoBarFieldTable::~InfoBarFieldTable() {
    for (Node*& head : m_buckets) {
        while (head != nullptr) {
            Node* next = head->next;
            HeapDelete(head);
            head = next;
        }
    }
}

const InfoBarFieldTable::Node* InfoBarFieldTable::Add(int32_t kind, const CWideString& label) {
    Node*& head = m_buckets[BucketOf(kind)];
    for (Node* n = head; n != nullptr; n = n->next)
        if (n->kind == kind) return n;
    Node* node = HeapNew<Node>();
    if (node == nullptr) return nullptr;
    node->kind = kind;
    node->label = label;
    node->next = head;
    head = node;
    m_kinds.Insert(label, uintptr_t(uint32_t(kind)));
    return node;
}

const CWideString& InfoBarFieldTable::GetLabel(int32_t kind) const {
    for (const Node* n = m_buckets[BucketOf(kind)]; n != nullptr; n = n->next)
        if (n->kind == kind) return n->label;
    return m_defaultLabel;
}

int32_t InfoBarFieldTable::FindKind(const CWideString& label) const {
    const StrHashMap::Node* node = m_kinds.Find(label);
    return node != nullptr ? int32_t(uint32_t(node->value)) : m_defaultKind;
}

InfoBarFieldTable* MakeInfoBarFieldTable() {
    InfoBarFieldTable* table = HeapNew<InfoBarFieldTable>(Wide(u"DEFAULT"));
    if (table == nullptr) return nullptr;
    for (int32_t kind = 0; kind < InfoBarKind::kCount; ++kind)
        table->Add(kind, Wide(kLabels[kind]));
    return table;
}

int32_t NavScreenController::GetFieldKind(const CWideString& label) const {
    if (label.IsEmpty()) return InfoBarKind::kFirstNarrow;
    return m_infoBarFields != nullptr ? m_infoBarFields->FindKind(label) : -1;
}

bool NavScreenController::GetDestinationText(char16_t* buffer) {
    buffer[0] = 0;
    if (GetDrivingEngines().ActiveTripStopCount() >= 2 &&
        GetDrivingInfoEngines().ActiveTripStopName(1, buffer, kFieldChars + 1) && buffer[0] != 0)
        return true;
    CopyPanelText(buffer, kFieldChars + 1, Text(u"NoDestination").GetBuffer());
    return false;
}

CWideString NavScreenController::GetTimeText(int32_t kind) {
    char text[kTimeBytes + 1] = {};
    CWideString result;
    if (GetDrivingInfoEngines().TimeText(kind, text, kTimeBytes + 1) <= 0.0) return result;
    text[kTimeBytes] = 0;
    result.AssignNarrow(text);
    static constexpr struct {
        const char16_t* token;
        const char16_t* key;
    } kTokens[] = {{u"AM", u"CustomETA_AM"},
                   {u"PM", u"CustomETA_PM"},
                   {u"hr", u"CustomETT_hr"},
                   {u"min", u"CustomETT_min"}};
    for (const auto& t : kTokens) {
        const CWideString with = Text(t.key);
        result.Replace(t.token, with.GetBuffer());
    }
    return result;
}

CWideString NavScreenController::GetFieldText(int32_t kind) {
    DrivingInfoEngines& info = GetDrivingInfoEngines();
    char16_t buffer[kFieldChars + 1] = {};
    CWideString result;
    switch (kind) {
    case InfoBarKind::kDestination:
        GetDestinationText(buffer);
        result.Assign(buffer);
        break;
    case InfoBarKind::kCurrentRoad:
        info.CurrentRoadText(buffer, kFieldChars + 1);
        result.Assign(buffer);
        break;
    case InfoBarKind::kNearestCrossroad:
        info.CrossroadText(buffer, kFieldChars + 1);
        result.Assign(buffer);
        break;
    case InfoBarKind::kNearestMajorRoad: {
        char road[kMajorRoadBytes + 1] = {};
        info.NearestMajorRoad(road, kMajorRoadBytes + 1);
        road[kMajorRoadBytes] = 0;
        result.AssignNarrow(road);
        break;
    }
    case InfoBarKind::kNearestTown: {
        char16_t* town = m_services.townText;
        town[0] = 0;
        char16_t city[kCityChars + 1] = {};
        char16_t state[kStateChars + 1] = {};
        if (info.NearestCityState(city, kCityChars + 1, state, kStateChars + 1)) {
            CWideString text;
            text.Assign(city);
            text.Append(u", ");
            text.Append(state);
            CopyPanelText(town, NavServiceState::kTownChars, text.GetBuffer());
        }
        result.Assign(town);
        break;
    }
    case InfoBarKind::kLatLon: {
        char latitude[kCoordinateBytes + 1] = {};
        char longitude[kCoordinateBytes + 1] = {};
        if (info.LatLonTexts(latitude, longitude, kCoordinateBytes + 1)) {
            latitude[kCoordinateBytes] = longitude[kCoordinateBytes] = 0;
            result = ShortCoordinate(latitude);
            result.Append(u" , ");
            result.Append(ShortCoordinate(longitude));
        }
        break;
    }
    case InfoBarKind::kElevation: {
        char elevation[kElevationBytes + 1] = {};
        info.ElevationText(MetricInForce(), elevation, kElevationBytes + 1);
        elevation[kElevationBytes] = 0;
        result.AssignNarrow(elevation);
        break;
    }
    case InfoBarKind::kCurrentTime:
        info.LocalTimeText(buffer, kFieldChars + 1);
        result.Assign(buffer);
        break;
    case InfoBarKind::kTravelTime:
        result = GetTimeText(1);
        break;
    case InfoBarKind::kHeading: {
        if (!info.MapHeadingReceiverActive()) {
            info.HeadingText(buffer, kFieldChars + 1);
            result.Assign(buffer);
            break;
        }
        double heading = 0.0;
        const bool known = info.MapRotates() ? info.MapHeading(&heading) : info.LatestHeading(&heading);
        if (!known || !std::isfinite(heading)) break;
        heading = std::fmod(heading, kFullCircle);
        if (heading < 0) heading += kFullCircle;
        // Rounded after the range is fixed: 359.6 reads 360.
        result = CWideString::FromInt(int32_t(std::round(heading)));
        result.Append(u"\u00B0");
        break;
    }
    case InfoBarKind::kSpeed: {
        char speed[kSpeedBytes + 1] = {};
        info.SpeedText(MetricInForce(), speed, kSpeedBytes + 1);
        speed[kSpeedBytes] = 0;
        result.AssignNarrow(speed);
        break;
    }
    case InfoBarKind::kArrivalTime:
        result = GetTimeText(0);
        break;
    case InfoBarKind::kDistance:
        GetDrivingEngines().DistanceToDestinationText(buffer, kFieldChars + 1);
        result.Assign(buffer);
        break;
    default:
        break;
    }
    if (!result.IsEmpty()) return result;
    return m_infoBarFields != nullptr ? m_infoBarFields->GetLabel(kind) : Wide(u"DEFAULT");
}

CWideString NavScreenController::GetLeftFieldText(bool step) {
    int32_t left = Setting(kLeftIndex);
    if (Setting(kDisplayType) == InfoBarDisplay::kStepping && step) {
        // A kind outside the table starts the round again.
        left = left >= InfoBarKind::kDistance || left < 0 ? 0 : left + 1;
        Config_SetUserInt(kSection, kLeftIndex, left);
    }
    return GetFieldText(left);
}

CWideString NavScreenController::GetRightFieldText() {
    if (Setting(kDisplayType) != InfoBarDisplay::kTwoFields) return CWideString();
    return GetFieldText(Setting(kRightIndex));
}

CWideString NavScreenController::GetLeftLabelChoice(const CWideString& current, bool twoFields) const {
    int32_t kind = current.IsEmpty() ? Setting(kLeftIndex) : GetFieldKind(current);
    if (twoFields && kind < InfoBarKind::kFirstNarrow) kind = InfoBarKind::kFirstNarrow;
    return m_infoBarFields != nullptr ? m_infoBarFields->GetLabel(kind) : Wide(u"DEFAULT");
}

CWideString NavScreenController::GetRightLabelChoice(const CWideString& left,
                                                     const CWideString& right) const {
    const int32_t leftKind = left.IsEmpty() ? Setting(kLeftIndex) : GetFieldKind(left);
    int32_t rightKind = right.IsEmpty() ? Setting(kRightIndex) : GetFieldKind(right);
    if (rightKind < InfoBarKind::kFirstNarrow) rightKind = InfoBarKind::kFirstNarrow;
    if (rightKind == leftKind) ++rightKind;
    return m_infoBarFields != nullptr ? m_infoBarFields->GetLabel(rightKind) : Wide(u"DEFAULT");
}

int32_t InfoBarGetSdkMode() {
    const int32_t display = Setting(kDisplayType);
    const int32_t left = Setting(kLeftIndex);
    const int32_t right = Setting(kRightIndex);
    for (const SdkMode& m : kSdkModes) {
        if (!m.gettable || m.displayType != display || m.left != left) continue;
        if (m.right < 0 || m.right == right) return m.mode;
    }
    return -1;
}

void InfoBarSetSdkMode(int32_t mode) {
    if (mode == kReadOnlyMode) return;
    for (const SdkMode& m : kSdkModes) {
        if (m.mode != mode) continue;
        Config_SetUserInt(kSection, kDisplayType, m.displayType);
        Config_SetUserInt(kSection, kLeftIndex, m.left);
        if (m.right >= 0) Config_SetUserInt(kSection, kRightIndex, m.right);
        return;
    }
}
