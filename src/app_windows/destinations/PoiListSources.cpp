/*
 * Supplies the rows of the POI lists: categories, brands, shortcuts, search results, tapped places
 * and category pictures. The sources subscribe in their constructors and unsubscribe in their
 * destructors; a list asks for the count and then has rows filled one by one. Several counts also
 * refresh the session's list or set fields that FillRow relies on, so counting has to come first.
 * Search results are copied out while the result lock is held, and widgets are touched after it is
 * released.
 */
#include "app_windows/destinations/PoiListSources.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/AppHub.h"
#include "app/AppPoiSearchSession.h"
#include "app_widgets/CompassWidget.h"
#include "app_windows/destinations/PoiImages.h"
#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/WideLiteral.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "language/Translation.h"
#include "poi/POICategory.h"
#include "poi/POIImages.h"
#include "poi/POIRecords.h"
#include "poi/POISetInfo.h"
#include "poi/POISetManager.h"
#include "poi/PoiSearchSession.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "widgets/QorWidget.h"

namespace {

namespace PL = PoiLists;

constexpr char16_t kNoDataText[] = u"No POI data found.";
constexpr char16_t kTruckIcon[] = u"cat_poi_truck_2d";
constexpr char kTruckTextKey[] = "truckservices";
constexpr char16_t kNumberedIcon[] = u"numbered_dots_sm";
constexpr char16_t kImagePrefix[] = u"cat_poi_";
constexpr char16_t kImageSuffix[] = u"_2d";
constexpr char16_t kUserImageMark[] = u"usr_";

// Null means that no session was set here and the application hub's is used.
std::atomic<PoiSearchSession*> g_session{nullptr};

using wideliteral::Wide;

CWideString WideNarrow(const char* text) {
    CWideString s;
    s.AssignNarrow(text);
    return s;
}

// True for a button that can be toggled; ApplyToRowWidget leaves the icon of such a button alone.
bool CheckModeButton(const QorWidget* widget) {
    return widget->Kind() == WidgetKind::kButton && (widget->State() & WidgetState::kToggleable) != 0;
}

// The row widget takes what the row shows: icon (unless it toggles), text and the disabled state.
void ApplyToRowWidget(const DSItem& item, bool withIcon) {
    QorWidget* row = item.rowWidget;
    if (row == nullptr) return;
    if (withIcon && !item.iconName.IsEmpty() && !CheckModeButton(row)) row->SetIcon(item.iconName, 0);
    row->SetText(item.text[0]);
    row->SetState(WidgetState::kDisabled, item.enabled == 0);
}

void SetChildText(QorWidget* row, const char16_t* name, const CWideString& text) {
    if (QorWidget* child = row->FindChild(Wide(name), true)) child->SetText(text);
}

// Entry j of a listing as a row: name, icon, value; the entry stands disabled when the listing has none.
void FillCategoryRow(const POICategoryRef& list, uint32_t j, DSItem& item) {
    POICategoryRef entry;
    POICategoryRef::GetEntry(list, entry, j);
    // An id of 0 counts as no entry, just like a null reference. The row keeps its place but is
    // disabled, so the indexes of the rows after it do not shift.
    if (entry.IsNull() || entry.Id() == 0) {
        item.enabled = 0;
        return;
    }
    item.text[0] = entry->TranslatedName();
    item.iconName = POISetManager::GetCategoryIconByName(entry->GetKey());
    item.value = int32_t(entry.Id());
}

// The fallback is used only when there is no store; with a store, its own answer for the key is
// returned.
int32_t PoiInt(const CWideString& key, int32_t fallback) {
    ConfigStore* store = GetConfigStore();
    if (store == nullptr) return fallback;
    return store->GetInt("POI", key.GetNarrowText());
}

// The result's record under the caller's hold of the result lock; null past the list.
const POIPlainRecord* ResultAt(POISearchWrapper* search, uint32_t index) {
    return index < search->GetCount() ? search->GetResultAt(index) : nullptr;
}

// A record that carries no name, or a null one, gives an empty string. Callers copy the text
// before they release the result lock.
const char* RecordName(const POIPlainRecord* record) {
    const auto* named = dynamic_cast<const POINamedRecord*>(record);
    return named != nullptr ? named->Name() : "";
}

} // namespace

// A session given to PoiLists_SetSession wins over the hub's. The acquire load pairs with the
// release store there, so a thread that sees the pointer also sees the session as it was set up
// before.
PoiSearchSession* PoiLists_Session() {
    if (PoiSearchSession* session = g_session.load(std::memory_order_acquire)) return session;
    return AppHub_GetPoiSearchSession(GetAppHub());
}

void PoiLists_SetSession(PoiSearchSession* session) {
    g_session.store(session, std::memory_order_release);
}

namespace {
bool CacheHasImage(const char16_t* name) {
    ImageCache* cache = GetImageCache();
    return cache != nullptr && cache->ImageExists(name);
}
} // namespace

void PoiLists_InstallImageLookup() {
    POIImages_SetLookup(&CacheHasImage);
}

// Kilometres need the setting to be exactly 1; any other value, or no store, means miles.
bool PoiLists_Kilometres() {
    ConfigStore* store = GetConfigStore();
    return store != nullptr && store->GetInt("User Settings", "DistUnits") == 1;
}

// Takes miles and converts only for display: 2.36 with kilometres off becomes "2.4" followed by
// the translated "mi". snprintf cuts the number to the buffer, so a huge value cannot run past it.
CWideString PoiLists_DistanceText(double miles, bool kilometres) {
    const double shown = kilometres ? miles * PL::kKilometresPerMile : miles;
    char text[PL::kDistanceChars + 1] = {};
    std::snprintf(text, sizeof text, "%.1f", shown);
    // A bare number in a row of places reads as anything: the unit goes with it.
    CWideString out = WideNarrow(text);
    out.Append(u" ");
    out.Append(TranslateString(kilometres ? "km" : "mi", 0));
    return out;
}

// ---- categories ----

PoiCategoryDS::PoiCategoryDS(uint32_t eventId, PoiSearchSession* session, bool showAll, bool showEmpty,
                             bool truckFirst)
    : UIDataSource(eventId), m_session(session), m_showAll(showAll), m_showEmpty(showEmpty),
      m_truckFirst(truckFirst) {
    // The session may still hold a list made for other flags; forgetting its key first keeps this
    // source's first count from relying on that list.
    if (m_session != nullptr) m_session->ForgetCategoryListKey();
    Subscribe();
}

PoiCategoryDS::~PoiCategoryDS() {
    Unsubscribe();
}

// Refreshes the session's list and sets m_noData and m_truckRows, which FillRow reads. An empty
// list still counts one row, the one that shows the message.
uint32_t PoiCategoryDS::GetCount() {
    m_noData = true;
    m_truckRows = 0;
    if (m_session == nullptr) return 1;
    m_session->RefreshCategoryList(int32_t(ChangeCount()), m_showAll ? 1 : 0, m_showEmpty ? 1 : 0);
    const POICategoryRef& list = m_session->CategoryList();
    uint32_t rows = POICategoryRef::GetEntryCount(list);
    if (m_truckFirst) {
        POICategoryRef truck;
        if (POICategory::FindById(list, PL::kTruckServicesCategory, truck, false) && !truck.IsNull()) {
            const uint32_t truckRows = POICategoryRef::GetEntryCount(truck);
            // The truck category's entry 0 takes the place of the main list's entry 0, so it adds
            // one row fewer than it has entries. With 10 main entries and 5 truck entries,
            // m_truckRows is 4 and the list has 14 rows.
            m_truckRows = truckRows > 0 ? truckRows - 1 : 0;
        }
        rows += m_truckRows;
    }
    // When the "show all" flag is set, a single row counts as no data too, and the message takes
    // its place.
    m_noData = rows == 0 || (m_showAll && rows < 2);
    return m_noData ? 1 : rows;
}

void PoiCategoryDS::FillRow(uint32_t index, DSItem& item) {
    if (m_noData || m_session == nullptr) {
        item.text[0] = Wide(kNoDataText);
        item.enabled = 0;
        ApplyToRowWidget(item, false);
        return;
    }
    const POICategoryRef& list = m_session->CategoryList();
    // Continuing with 10 and 5 entries: rows 0 to 4 are truck entries 0 to 4, and row 5 is main
    // entry 5 - 4 = 1, up to row 13 for main entry 9. With m_truckRows at 0 the index is used
    // unchanged, so the subtraction cannot go below zero.
    if (m_truckRows > 0 && index <= m_truckRows) {
        POICategoryRef truck;
        POICategory::FindById(list, PL::kTruckServicesCategory, truck, false);
        FillCategoryRow(truck, index, item);
    } else {
        FillCategoryRow(list, index - m_truckRows, item);
    }
    ApplyToRowWidget(item, true);
}

// ---- brands ----

PoiBrandDS::PoiBrandDS(uint32_t eventId, PoiSearchSession* session, bool showAll, bool showEmpty)
    : UIDataSource(eventId), m_session(session), m_showAll(showAll), m_showEmpty(showEmpty) {
    // Forgotten for the same reason as the category key, here for the list of brands.
    if (m_session != nullptr) m_session->ForgetSubCategoryListKey();
    Subscribe();
}

PoiBrandDS::~PoiBrandDS() {
    Unsubscribe();
}

// Unlike the category list there is no message row: an empty list gives 0 rows.
uint32_t PoiBrandDS::GetCount() {
    if (m_session == nullptr) return 0;
    m_session->RefreshSubCategoryList(int32_t(ChangeCount()), m_showAll ? 1 : 0, m_showEmpty ? 1 : 0);
    return POICategoryRef::GetEntryCount(m_session->SubCategoryList());
}

void PoiBrandDS::FillRow(uint32_t index, DSItem& item) {
    if (m_session == nullptr) return;
    POICategoryRef entry;
    POICategoryRef::GetEntry(m_session->SubCategoryList(), entry, index);
    // A missing entry or id 0 gives a disabled row without a value; brand rows carry no icon in
    // either case.
    if (!entry.IsNull() && entry.Id() != 0) {
        item.text[0] = entry->TranslatedName();
        item.value = int32_t(entry.Id());
    } else {
        item.enabled = 0;
    }
    ApplyToRowWidget(item, false);
}

// ---- key categories and quick stops ----

PoiShortcutDS::PoiShortcutDS(uint32_t eventId, POISetManager* manager, const char* prefix, bool truckFirst,
                             const char* country)
    : UIDataSource(eventId), m_manager(manager) {
    // Subscribing comes before the early return below because the destructor unsubscribes in any
    // case.
    Subscribe();
    // Without the POI engine there is nothing a shortcut could find.
    if (m_manager == nullptr) return;
    char current[PL::kCountryNameBytes] = {};
    // A country passed in wins over the region tables. If neither gives a name, the buffer stays
    // empty and the plain prefix is used.
    if (country != nullptr) {
        std::snprintf(current, sizeof current, "%s", country);
    } else if (region::RegionTables* tables = GetRegionTables()) {
        tables->GetCurrentCountryName(current, int32_t(sizeof current));
    }
    m_base = WideNarrow(prefix);
    // A country listed in the overrides gets its own set of keys. With prefix "Quick" and country
    // "Canada" found in "Quick_OverriddenRegions", the base becomes "Quick_Canada", and the count
    // is read from "Quick_Canada_Count".
    if (current[0] != 0) {
        CWideString regionsKey = m_base;
        regionsKey.Append(u"_OverriddenRegions");
        const CWideString regions = Config_GetStringObject("POI", regionsKey.GetNarrowText());
        if (regions.Find(WideNarrow(current).GetBuffer()) >= 0) {
            m_base.Append(u"_");
            m_base.Append(WideNarrow(current));
        }
    }
    CWideString countKey = m_base;
    countKey.Append(u"_Count");
    int32_t n = PoiInt(countKey, 0);
    if (truckFirst) {
        auto* truck = HeapNew<Entry>();
        if (truck != nullptr) {
            truck->id = PL::kTruckServicesCategory;
            truck->text = TranslateString(
                GetGuiDataString(Wide(u"text"), WideNarrow(kTruckTextKey)).GetNarrowText(), 0);
            truck->icon = Wide(kTruckIcon);
            // The array owns an entry only once Append has taken it, so a refused one is freed
            // here.
            if (m_entries.Append(truck) == CPtrArray::kFailed) HeapDelete(truck);
        }
        // The truck entry uses up one of the configured places: a count of 6 gives the truck row
        // and then keys "_0" to "_4".
        --n;
    }
    // The configured count is not trusted as a size; kMaxShortcuts also ends the loop. A skipped
    // key is not made up for by reading one past the count.
    for (int32_t i = 0; i < n && m_entries.Count() < PL::kMaxShortcuts; ++i) {
        CWideString key = m_base;
        key.Append(u"_");
        key.Append(CWideString::FromInt(i));
        const int32_t id = PoiInt(key, 0);
        POICategoryRef found;
        // The range test comes before the cast to 16 bits, where 65537 would turn into category 1.
        // Ids the manager does not know are left out as well.
        if (id <= 0 || id > 0xFFFF || !m_manager->GetCategory(uint16_t(id), found)) continue;
        auto* entry = HeapNew<Entry>();
        if (entry == nullptr) break;
        entry->id = uint16_t(id);
        entry->text = GetGuiDataString(Wide(u"text"), key);
        entry->icon = GetGuiDataString(Wide(u"icon"), key);
        if (m_entries.Append(entry) == CPtrArray::kFailed) HeapDelete(entry);
    }
}

PoiShortcutDS::~PoiShortcutDS() {
    Unsubscribe();
}

void PoiShortcutDS::FillRow(uint32_t index, DSItem& item) {
    const Entry* entry = m_entries.GetAt(index);
    if (entry == nullptr) return;
    POICategoryRef found;
    // The category is looked up again on each fill, so a shortcut is enabled or disabled by its
    // present count of places. The truck entry was added without a lookup, and this is where it is
    // disabled if the manager lacks it.
    if (m_manager != nullptr && m_manager->GetCategory(entry->id, found)) {
        item.enabled = POICategory::GetCount(found, true) > 0 ? 1 : 0;
        item.value = int32_t(entry->id);
    } else {
        item.enabled = 0;
    }
    item.text[0] = entry->text;
    item.iconName = entry->icon;
    ApplyToRowWidget(item, true);
}

// ---- results ----

PoiResultsDS::PoiResultsDS(uint32_t eventId, PoiSearchSession* session)
    : UIDataSource(eventId), m_session(session) {
    Subscribe();
}

PoiResultsDS::~PoiResultsDS() {
    Unsubscribe();
}

// The count is taken without the result lock, so the list may shrink before a row is filled;
// FillRow therefore checks the index again under the lock.
uint32_t PoiResultsDS::GetCount() {
    POISearchWrapper* search = m_session != nullptr ? m_session->SearchObject() : nullptr;
    return search != nullptr ? search->GetCount() : 0;
}

void PoiResultsDS::FillRow(uint32_t index, DSItem& item) {
    POISearchWrapper* search = m_session != nullptr ? m_session->SearchObject() : nullptr;
    if (search == nullptr) return;
    CWideString name, distance, description;
    uint16_t category = 0;
    {
        // Everything needed from the record is copied into locals in this block, since the record
        // may be used only while the lock is held. Afterwards the pointer is just compared with
        // null.
        search->LockResults();
        const POIPlainRecord* record = ResultAt(search, index);
        if (record != nullptr) {
            name = WideNarrow(RecordName(record));
            // The casts ask what this kind of record carries: one without a distance or a
            // description leaves that text empty and is still shown.
            if (const auto* far = dynamic_cast<const POIDistanceRecord*>(record))
                distance = PoiLists_DistanceText(far->distance, PoiLists_Kilometres());
            if (const auto* full = dynamic_cast<const POIRecord*>(record))
                description = full->Describe(false, true, false);
            category = record->typeCode;
        }
        search->UnlockResults();
        if (record == nullptr) return;
    }
    POISetManager* manager = m_session->Manager();
    const CWideString icon = manager != nullptr ? manager->GetCategoryIcon(category) : CWideString();
    // A row with its own widget gets its texts and icon through named children and returns early.
    // Without one, the name, distance and icon go into the item itself.
    if (QorWidget* row = item.rowWidget) {
        if (QorWidget* iconWidget = row->FindChild(Wide(u"icon"), true)) iconWidget->SetIcon(icon, 0);
        SetChildText(row, u"Name", name);
        SetChildText(row, u"Distance", distance);
        SetChildText(row, u"Description", description);
        const int32_t mode = m_session->locationMode;
        // A direction is shown just for searches near the position or along the route. A bearing
        // above kMaxDirection leaves the compass as it is, and the kind test is what makes the
        // static_cast below valid.
        if (mode == PoiSession::kNearPosition || mode == PoiSession::kAlongRoute) {
            const double direction = m_session->GetRelativeBearing(int32_t(index));
            QorWidget* compass = row->FindChild(Wide(u"Compass"), true);
            if (direction <= PL::kMaxDirection && compass != nullptr &&
                compass->Kind() == WidgetKind::kCompass) {
                compass->SetState(WidgetState::kVisible, true);
                static_cast<CompassWidget*>(compass)->SetFixedDirection(direction);
            }
        }
        row->SetState(WidgetState::kDisabled, item.enabled == 0);
        return;
    }
    item.text[0] = name;
    item.text[1] = distance;
    item.iconName = icon;
}

PoiMapAllDS::PoiMapAllDS(uint32_t eventId, PoiSearchSession* session, int32_t limit)
    : UIDataSource(eventId), m_session(session), m_limit(limit) {
    Subscribe();
}

PoiMapAllDS::~PoiMapAllDS() {
    Unsubscribe();
}

// The default applies only when there is no store; otherwise the stored number is returned as it
// is, and GetCount deals with zero or less.
int32_t PoiMapAllDS::LimitSetting() {
    ConfigStore* store = GetConfigStore();
    return store != nullptr ? store->GetInt("POI", "MaxNumResultsToMap") : PL::kDefaultMapRows;
}

uint32_t PoiMapAllDS::GetCount() {
    POISearchWrapper* search = m_session != nullptr ? m_session->SearchObject() : nullptr;
    // Zero and negative limits end here, before the cast below, where -1 would become 4294967295
    // and lift the limit altogether. With 50 results and a limit of 20 the list has 20 rows.
    if (search == nullptr || m_limit <= 0) return 0;
    return std::min(search->GetCount(), uint32_t(m_limit));
}

void PoiMapAllDS::FillRow(uint32_t index, DSItem& item) {
    POISearchWrapper* search = m_session != nullptr ? m_session->SearchObject() : nullptr;
    if (search == nullptr) return;
    // The name is copied under the lock, and a row whose result is gone by now stays unfilled.
    search->LockResults();
    const POIPlainRecord* record = ResultAt(search, index);
    if (record != nullptr) item.text[0] = WideNarrow(RecordName(record));
    search->UnlockResults();
    if (record == nullptr) return;
    item.iconName = Wide(kNumberedIcon);
    // Rows count from 0 and the dots from 1, so the first result gets the number 1.
    item.iconNumber = int32_t(index) + 1;
}

// ---- the map tool tip ----

PoiToolTipDS::PoiToolTipDS(uint32_t eventId, PoiSearchSession* session)
    : UIDataSource(eventId), m_session(session) {
    Subscribe();
}

PoiToolTipDS::~PoiToolTipDS() {
    Unsubscribe();
}

uint32_t PoiToolTipDS::GetCount() {
    return m_session != nullptr ? m_session->TappedPOIs().Count() : 0;
}

void PoiToolTipDS::FillRow(uint32_t index, DSItem& item) {
    // The index is checked again because the tapped places may have changed since they were
    // counted.
    if (m_session == nullptr || index >= m_session->TappedPOIs().Count()) return;
    const POINamedRecord* poi = m_session->TappedPOIs().GetAt(index);
    if (poi == nullptr) return;
    item.text[0] = WideNarrow(poi->Name());
    item.value = poi->poiIndex;
    if (POISetManager* manager = m_session->Manager())
        item.iconName = manager->GetCategoryIcon(poi->typeCode);
}

// ---- category pictures ----

PoiImagesDS::PoiImagesDS(uint32_t eventId, POISetManager* manager)
    : UIDataSource(eventId), m_manager(manager) {
    // The names are built before subscribing, so the list is already filled when the first event
    // can arrive.
    Build();
    Subscribe();
}

PoiImagesDS::~PoiImagesDS() {
    Unsubscribe();
}

int32_t PoiImagesDS::OnEvent(uint32_t id, CEventPayload* payload) {
    // Rebuilding comes before the base class handles the event, so that whatever it sets off reads
    // the new names.
    Build();
    return UIDataSource::OnEvent(id, payload);
}

// Keeps the names framed by the category prefix and suffix and strips both: "cat_poi_hotel_2d" has
// 16 characters, and without 8 in front and 3 behind "hotel" is left. The result replaces what the
// output held, with the user's pictures first.
void PoiImagesDS::SelectNames(const OwnedPtrArray<CWideString>& imageNames, OwnedPtrArray<CWideString>& out) {
    out.ClearFrom(0);
    const uint32_t prefix = uint32_t(std::char_traits<char16_t>::length(kImagePrefix));
    const uint32_t suffix = uint32_t(std::char_traits<char16_t>::length(kImageSuffix));
    for (uint32_t i = 0; i < imageNames.Count(); ++i) {
        const CWideString* name = imageNames.GetAt(i);
        // Names of 11 characters or fewer have nothing between prefix and suffix; dropping them
        // also keeps the length arithmetic below from wrapping.
        if (name == nullptr || name->GetLength() <= prefix + suffix) continue;
        const std::u16string_view text(name->GetBuffer(), name->GetLength());
        if (text.substr(0, prefix) != kImagePrefix || text.substr(text.size() - suffix) != kImageSuffix)
            continue;
        auto* kept = HeapNew<CWideString>();
        if (kept == nullptr) break;
        kept->Assign(text.data() + prefix, int32_t(text.size() - prefix - suffix));
        if (out.Append(kept) == CPtrArray::kFailed) HeapDelete(kept);
    }
    if (out.Count() < 2) return;
    std::vector<CWideString*> names;
    for (uint32_t i = 0; i < out.Count(); ++i)
        names.push_back(out.GetAt(i));
    std::stable_sort(names.begin(), names.end(), [](const CWideString* a, const CWideString* b) {
        // Names containing the user mark go ahead of all others, then code units decide:
        // "usr_beach" comes before "airport", which comes before "hotel".
        const bool userA = a->Find(kUserImageMark) >= 0, userB = b->Find(kUserImageMark) >= 0;
        if (userA != userB) return userA;
        return std::u16string_view(a->GetBuffer(), a->GetLength()) <
               std::u16string_view(b->GetBuffer(), b->GetLength());
    });
    // With ownership switched off, clearing drops the pointers without freeing the strings that
    // the sorted vector still refers to. It is switched on again before they are put back, so the
    // array frees them later.
    out.SetOwnsElements(false);
    out.ClearFrom(0);
    out.SetOwnsElements(true);
    for (CWideString* name : names)
        out.Append(name);
}

namespace {
// The pictures lying in the POI set folders become category icons (the pictures stay); true when
// any did.
bool InstallSetPictures(POISetManager* manager) {
    CFileSystem* files = GetFileSystem();
    if (manager == nullptr || files == nullptr) return false;
    OwnedPtrArray<POISetInfo> sets(8);
    manager->ListSets(sets);
    bool any = false;
    for (uint32_t i = 0; i < sets.Count(); ++i) {
        const POISetInfo* info = sets.GetAt(i);
        if (info == nullptr || info->directory.IsEmpty()) continue;
        CWideString folder = info->directory;
        // The directory was checked for being empty above, so there is a last character to look
        // at.
        const char16_t last = folder.GetBuffer()[folder.GetLength() - 1];
        if (last != u'\\' && last != u'/') folder.Append(u"\\");
        for (const char* pattern : {"*.png", "*.bmp", "*.jpg", "*.jpeg"}) {
            char** names = files->ListFiles(folder.GetNarrowText(), pattern);
            for (char** name = names; name != nullptr && *name != nullptr; ++name) {
                CWideString path = folder;
                path.Append(WideNarrow(*name));
                CWideString image;
                // The install stands before the "or" so that it runs for each picture; the other
                // way round, the first success would skip the rest.
                any = InstallPOIImage(path, &image, false) || any;
            }
            CFileSystem::FreeFileList(names);
        }
    }
    return any;
}
} // namespace

// Installs the pictures from the set folders and then lists the cache's names. The cache takes its
// display class again once, after all installs and before listing, so new icons are among the
// names. Without a cache the list ends up empty.
void PoiImagesDS::Build() {
    ImageCache* cache = GetImageCache();
    CQorSurfaceMgr* surfaces = GetSurfaceMgr();
    if (surfaces != nullptr) surfaces->ShowWaitCursor(true);
    if (InstallSetPictures(m_manager) && cache != nullptr) cache->SetDisplayClass();
    if (surfaces != nullptr) surfaces->ShowWaitCursor(false);
    OwnedPtrArray<CWideString> imageNames(8);
    if (cache != nullptr) cache->ListImageNames(imageNames);
    SelectNames(imageNames, m_names);
}

void PoiImagesDS::FillRow(uint32_t index, DSItem& item) {
    const CWideString* name = m_names.GetAt(index);
    if (name == nullptr) return;
    // The text is the bare name as SelectNames left it, the same form GetCategoryIconByName takes.
    // A row widget gets just the icon here.
    item.text[0] = *name;
    item.iconName = POISetManager::GetCategoryIconByName(*name);
    if (item.rowWidget != nullptr) item.rowWidget->SetIcon(item.iconName, 0);
}
