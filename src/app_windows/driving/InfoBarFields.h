// The info bar's field kinds: the table of their labels (owned by the navigation screen controller),
// and the info-bar layout as the one number SDK clients exchange. The texts of the fields are the
// controller's (GetFieldText and its neighbours, InfoBarFields.cpp).
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/StrHashMap.h"

// The thirteen kinds; 0-5 are wide, 6-12 narrow (two of them stand side by side).
namespace InfoBarKind {
constexpr int32_t kDestination = 0;
constexpr int32_t kCurrentRoad = 1;
constexpr int32_t kNearestCrossroad = 2;
constexpr int32_t kNearestMajorRoad = 3;
constexpr int32_t kNearestTown = 4;
constexpr int32_t kLatLon = 5;
constexpr int32_t kElevation = 6;
constexpr int32_t kCurrentTime = 7;
constexpr int32_t kTravelTime = 8;
constexpr int32_t kHeading = 9;
constexpr int32_t kSpeed = 10;
constexpr int32_t kArrivalTime = 11;
constexpr int32_t kDistance = 12;
constexpr int32_t kCount = 13;
constexpr int32_t kFirstNarrow = kElevation;
} // namespace InfoBarKind

// "InfoBarDisplayType": one field, two fields, one field stepping through every kind.
namespace InfoBarDisplay {
constexpr int32_t kOneField = 0;
constexpr int32_t kTwoFields = 1;
constexpr int32_t kStepping = 2;
} // namespace InfoBarDisplay

// The label of each kind (English, as the settings screen's selectors list them).
const char16_t* InfoBarKindLabel(int32_t kind);

// Kind to label in ten chained buckets, label to kind in a string map, and the answers for anything
// that is not in them.
class InfoBarFieldTable {
public:
    static constexpr uint32_t kBuckets = 10;
    struct Node {
        int32_t kind;
        CWideString label;
        Node* next;
    };

    explicit InfoBarFieldTable(const CWideString& defaultLabel);
    ~InfoBarFieldTable();
    InfoBarFieldTable(const InfoBarFieldTable&) = delete;
    InfoBarFieldTable& operator=(const InfoBarFieldTable&) = delete;

    // The kind's node: the present one unchanged, else a new one (also entered label to kind); null
    // without memory.
    const Node* Add(int32_t kind, const CWideString& label);
    // The label of the kind, else the default label.
    const CWideString& GetLabel(int32_t kind) const;
    // The kind of the label, else the default kind.
    int32_t FindKind(const CWideString& label) const;
    int32_t DefaultKind() const { return m_defaultKind; }
    const CWideString& DefaultLabel() const { return m_defaultLabel; }

private:
    static uint32_t BucketOf(int32_t kind) { return uint32_t(kind) % kBuckets; }

    Node* m_buckets[kBuckets] = {};
    StrHashMap m_kinds;
    int32_t m_defaultKind = -1;
    CWideString m_defaultLabel;
};

// The table of the thirteen kinds with the default label "DEFAULT"; null without memory.
InfoBarFieldTable* MakeInfoBarFieldTable();

// The layout as one SDK number (-1 for a layout the table has no number for), and a number written
// back into the three settings (modes 6, 11, 12 and anything outside 0-15 change nothing).
int32_t InfoBarGetSdkMode();
void InfoBarSetSdkMode(int32_t mode);
