/*
 * Shows a day and a night map style, steps each through the installed sheets and saves the pair.
 * The labels carry the working state: ShowMapStyles fills them from the settings, StepStyle looks
 * the label's text up in the sheet list and writes the new name back, and UpdateMapStyle copies
 * the labels into the settings. Populating the page again therefore replaces unsaved steps with
 * the stored names.
 */
#include "app_windows/settings/MapStylePages.h"

#include <cstring>

#include "config/ConfigStore.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/StyleSheet.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "guidance/GuidanceModule.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "map/MapModule.h"
#include "widgets/QorWidget.h"

using namespace WidgetState;

namespace {

constexpr const char* kStyles = "Styles";
constexpr const char* kDayKey = "DayStyle";
constexpr const char* kNightKey = "NightStyle";
constexpr const char* kThumbnailPrefix = "map_style_";
// The room from the name's offset to the header's end; it bounds reads of the name and sizes the
// settings buffer.
constexpr size_t kNameBytes = StyleSheetHeader::kBytes - StyleSheetHeader::kNameOffset;

// The two sets of widgets and settings the page shows.
struct StyleWidgets {
    const char16_t* thumbnail;
    const char16_t* label;
    const char16_t* up;
    const char16_t* down;
    const char* key;
};
constexpr StyleWidgets kDay{u"DayThumb", u"DayStyleName", u"DayStyleUp", u"DayStyleDown", kDayKey};
constexpr StyleWidgets kNight{u"NightThumb", u"NightStyleName", u"NightStyleUp", u"NightStyleDown", kNightKey};

QorWidget* Find(QorWidget* page, const char16_t* name) {
    if (page == nullptr) return nullptr;
    CWideString key;
    key.Assign(name);
    return page->FindChild(key, true);
}

// strnlen stops at the end of the header, so a name that fills its field without a terminating
// zero is still read within bounds.
std::string SheetName(const StyleSheetHeader& header) {
    const char* name = reinterpret_cast<const char*>(header.bytes + StyleSheetHeader::kNameOffset);
    return std::string(name, strnlen(name, kNameBytes));
}

std::string Setting(const char* key) {
    ConfigStore* store = GetConfigStore();
    // One byte more than the longest name, for the terminator, and zeroed so that the result is
    // empty when there is no store.
    char text[kNameBytes + 1] = {};
    if (store != nullptr) store->GetString(kStyles, key, text, sizeof text);
    return text;
}

void Redraw(QorWidget* page) {
    if (page != nullptr) page->SetState(kNeedsRedraw, true);
}

// With three sheets, Down from index 2 gives i = 3, disables Down and shows index 2 again; Up from
// index 0 gives -1, disables Up and shows index 0. With no sheets shown is -1 and the label keeps
// its text.
int32_t StepStyle(QorWidget* source, QorWidget* page, const StyleWidgets& w, bool stepOnlyWithSource) {
    CDynArray<StyleSheetHeader> list{8};
    ListMapStyles(&list);
    const int32_t count = int32_t(list.Count());
    QorWidget* label = Find(page, w.label);
    int32_t i = 0;
    if (label != nullptr) {
        // A label naming no installed sheet counts as index 0, so Down then leads to index 1.
        i = FindMapStyleIndex(label->Text().GetNarrowText());
        if (source != nullptr || !stepOnlyWithSource) {
            // Any source other than the Up button, a missing one included, steps down.
            const bool up = source != nullptr && source->Name().EqualsText(w.up);
            i += up ? -1 : 1;
        }
    }
    QorWidget* upButton = Find(page, w.up);
    QorWidget* downButton = Find(page, w.down);
    if (upButton == nullptr || downButton == nullptr) return 0;
    // Each step leaves the button of the end it reached disabled and enables the other.
    upButton->SetState(kDisabled, i < 0);
    if (i < 0) i = 0;
    downButton->SetState(kDisabled, i >= count);
    const int32_t shown = i >= count ? count - 1 : i;
    if (shown >= 0) ShowMapStyle(GetMapStyleName(shown), Find(page, w.thumbnail), label);
    Redraw(page);
    return 0;
}

} // namespace

int32_t FindMapStyleIndex(const std::string& name) {
    CDynArray<StyleSheetHeader> list{8};
    ListMapStyles(&list);
    for (uint32_t i = 0; i < list.Count(); ++i)
        if (SheetName(list[i]) == name) return int32_t(i);
    return 0;
}

std::string GetMapStyleName(int32_t index) {
    CDynArray<StyleSheetHeader> list{8};
    ListMapStyles(&list);
    if (index < 0 || uint32_t(index) >= list.Count()) return std::string();
    return SheetName(list[uint32_t(index)]);
}

// The label's text is more than display: StepStyle and UpdateMapStyle read it back as the chosen
// style, so it must be the sheet's exact name.
void ShowMapStyle(const std::string& name, QorWidget* thumbnail, QorWidget* label) {
    CWideString text;
    text.AssignNarrow(name.c_str());
    if (thumbnail != nullptr) {
        CWideString icon;
        icon.AssignNarrow((kThumbnailPrefix + name).c_str());
        thumbnail->SetIcon(icon, 0);
    }
    if (label != nullptr) label->SetText(text);
}

void ShowMapStyles(QorWidget* page) {
    ShowMapStyle(Setting(kDayKey), Find(page, kDay.thumbnail), Find(page, kDay.label));
    ShowMapStyle(Setting(kNightKey), Find(page, kNight.thumbnail), Find(page, kNight.label));
    Redraw(page);
}

int32_t PopulateMapStylesPage(QorWidget*, QorWidget* page) {
    // The main display layer waits while both styles change, then draws them at once.
    CQorSurfaceMgr* manager = GetSurfaceMgr();
    if (manager != nullptr) manager->SuspendDrawing();
    ShowMapStyles(page);
    if (manager != nullptr) manager->ResumeDrawing();
    return 0;
}

// A label missing from the page leaves its stored setting untouched.
int32_t UpdateMapStyle(QorWidget*, QorWidget* page) {
    for (const StyleWidgets* w : {&kDay, &kNight})
        if (QorWidget* label = Find(page, w->label))
            Config_SetUserString(kStyles, w->key, label->Text().GetNarrowText());
    // Asked only of a running guidance module: asking makes one.
    GpsManager* gps = GuidanceModule::Instance().IsInitialised() ? Guidance_GetGpsManager() : nullptr;
    // Without a GPS manager to ask, day is assumed.
    const bool day = gps == nullptr || gps->IsDaytime();
    // Not forced: a day or night mode the user fixed still wins.
    MapModule& map = MapModule::Instance();
    if (map.IsInitialised()) map.SelectDayNightStyle(day, false);
    return 0;
}

int32_t UpdateMapDayStyle(QorWidget* source, QorWidget* page) {
    return StepStyle(source, page, kDay, false);
}

// Unlike the day handler, a call without a source does not step: it shows the current style again
// and refreshes the buttons.
int32_t UpdateMapNightStyle(QorWidget* source, QorWidget* page) {
    return StepStyle(source, page, kNight, true);
}
