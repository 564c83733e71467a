#include "app_windows/destinations/FavoriteScreens.h"

#include <atomic>

#include "app/AppHub.h"
#include "app/DataSourceMgr.h"
#include "app/WizMgr.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/StopRecord.h"
#include "dqorutil/WideLiteral.h"
#include "map/MapControl.h"
#include "stopmgr/StopList.h"
#include "stopmgr/StopListModule.h"
#include "stopmgr/StopTexts.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"
#include "widgets/UIDataSource.h"

namespace {

constexpr const char16_t* kFavouritesList = u"favorites_list";
constexpr const char16_t* kRecentsList = u"recentstops_listbox";
constexpr const char16_t* kManage = u"manage";
constexpr const char16_t* kAddNew = u"add_new";
constexpr const char16_t* kDeleteAll = u"delete_all";
constexpr const char16_t* kEdit = u"edit";
constexpr const char16_t* kDelete = u"delete";
constexpr const char16_t* kClearAll = u"clear_all";
constexpr const char16_t* kOptions = u"Options";
constexpr const char16_t* kNameEntry = u"favorite_name_entry";
constexpr const char16_t* kAddressInfo = u"favorite_address_info";
constexpr const char16_t* kTypeList = u"favorite_type";
constexpr const char16_t* kOverTheAirFork = u"davod";

constexpr const char16_t* kAreYouSure = u"Are you sure?";
constexpr const char* kWarningTitle = "Warning";
constexpr const char* kProgramTitle = "Trovela";
constexpr const char16_t* kTextSection = u"text";
constexpr const char16_t* kClearRecentsKey = u"DeleteAllRecentStops";

constexpr int32_t kPurposeNone = 0;
constexpr int32_t kPurposeAddFavourite = 2;
constexpr int32_t kPurposeSendLocation = 4;
constexpr int32_t kNoSelection = -1;

// The lists whose rows stand in their declaration ("ui_ds"), such as the favourite's kinds, name this
// source; nothing changes their rows, so it listens to no event of its own.
constexpr const char16_t* kStaticRowsSource = u"static";
constexpr uint32_t kStaticRowsEvent = 0;

std::atomic<FavouriteQuestion> g_question{nullptr};

using wideliteral::Wide;

QorWidget* Find(QorWidget* parent, const char16_t* name) {
    return parent != nullptr ? parent->FindChild(Wide(name), true) : nullptr;
}

QorWidget* OpenDialog(const char16_t* name) {
    GuiRoot* root = GetGuiRoot();
    return root != nullptr ? root->FindDialog(Wide(name)) : nullptr;
}

bool TouchScreen() {
    GuiRoot* root = GetGuiRoot();
    return root == nullptr || root->touchScreen != 0;
}

// Rows of a list; none without a data source.
int32_t RowCount(QorWidget* list) {
    return list != nullptr && list->DataSource() != nullptr ? list->GetRowCount() : 0;
}

int32_t Selected(QorWidget* list) {
    return list != nullptr && list->DataSource() != nullptr ? list->GetSelectedIndex() : kNoSelection;
}

void Disable(QorWidget* widget, bool off) {
    if (widget != nullptr) widget->SetState(WidgetState::kDisabled, off);
}

bool OverTheAir(const WizMgr* wizards) {
    return wizards != nullptr && wizards->OtaMode != 0;
}

int32_t AskProgramBox(const char16_t* text, const char* title) {
    return DQorUtil::Instance().ShowMessageBox(text, false, title, kMessageBoxYesNo, true);
}

bool Confirmed(const char16_t* text, const char* title) {
    FavouriteQuestion ask = g_question.load(std::memory_order_acquire);
    return (ask != nullptr ? ask : &AskProgramBox)(text, title) == kMessageBoxYes;
}

// The selected row of the source list read from the list into the wizard's stop, and the wizard on.
int32_t ChooseFrom(QorWidget* source, int32_t list) {
    WizMgr* wizards = WizMgr::Instance();
    const int32_t row = Selected(source);
    if (wizards == nullptr || row < 0) return 0;
    StopRecord stop;
    ResetStopRecord(&stop);
    if (StopList_GetStop(list, row, &stop) == 0) return 0;
    StopRecord_Copy(&wizards->Stop, &stop);
    wizards->Next(1);
    return 0;
}

// The first of the dialogs that is open, its list's selected row; -1 without either.
int32_t SelectedFavourite(QorWidget** from) {
    for (const char16_t* name : {kManageFavouritesPage, kFavouritesPage}) {
        QorWidget* dialog = OpenDialog(name);
        if (dialog == nullptr) continue;
        *from = dialog;
        return Selected(Find(dialog, kFavouritesList));
    }
    *from = nullptr;
    return kNoSelection;
}

// The favourite kind of a "favorite_type" row.
uint8_t CodeOfTypeRow(int32_t row) {
    switch (row) {
    case 1:
        return kStopCodeHome;
    case 2:
        return kStopCodeWork;
    default:
        return kStopCodeOrdinary;
    }
}

void ClearRecents(int32_t list) {
    StopList_Clear(list);
    // The map's place layer keeps no cache of its own here: a redraw of the current map is enough
    // for it to show the recents no more.
    AppHub* hub = GetAppHub();
    const int32_t map = hub != nullptr ? hub->CurrentMapId() : 0;
    if (map > 0) Map_Refresh(map);
}

const UIFunctionEntry kFunctions[] = {
    {u"AddingNewFavorite", &AddingNewFavorite},
    {u"ChooseFavorite", &ChooseFavorite},
    {u"ChooseRecent", &ChooseRecent},
    {u"DeleteAllFavorites", &DeleteAllFavorites},
    {u"DeleteAllRecentStops", &DeleteAllRecentStops},
    {u"DeleteSelectedFavorite", &DeleteSelectedFavorite},
    {u"DeleteSelectedOTAFavorite", &DeleteSelectedOTAFavorite},
    {u"EditFavoriteFinish", &EditFavoriteFinish},
    {u"LoadFavoritesPage", &LoadFavoritesPage},
    {u"LoadRecentStopsPage", &LoadRecentStopsPage},
    {u"LoadOTARecentStopsPage", &LoadOTARecentStopsPage},
    {u"LoadEditFavoritePage", &LoadEditFavoritePage},
    {u"OnShowFavorites", &OnShowFavorites},
    {u"OnShowOTAFavorites", &OnShowOTAFavorites},
    {u"SaveEditFavoritePage", &SaveEditFavoritePage},
    {u"StartEditFavoriteWiz", &StartEditFavoriteWiz},
    {u"ToggleFavoritesButtons", &ToggleFavoritesButtons},
};

UIDataSource* MakeStaticRows(const CWideString&) {
    return HeapNew<ItemListDataSource>(kStaticRowsEvent);
}

} // namespace

void SetFavouriteQuestion(FavouriteQuestion ask) {
    g_question.store(ask, std::memory_order_release);
}

void CopyFavouriteName(const CWideString& typed, char16_t* name, int32_t units) {
    if (name == nullptr || units <= 0) return;
    const char16_t* text = typed.GetBuffer();
    int32_t length = text != nullptr ? int32_t(typed.GetLength()) : 0;
    if (length > units - 1) {
        length = units - 1;
        // A high surrogate whose partner is cut off would leave half a character.
        if (length > 0 && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF) --length;
    }
    for (int32_t i = 0; i < length; ++i)
        name[i] = text[i];
    name[length] = 0;
}

// ---- the favourites page ----

void UpdateFavoritesHeader(QorWidget* dialog) {
    WizMgr* wizards = WizMgr::Instance();
    if (wizards != nullptr && wizards->Purpose == kPurposeAddFavourite) wizards->Purpose = kPurposeNone;
    if (dialog == nullptr) return;
    QorWidget* manage = Find(dialog, kManage);
    Disable(manage, RowCount(Find(dialog, kFavouritesList)) == 0);
    if (wizards != nullptr && wizards->Purpose == kPurposeSendLocation) {
        if (manage != nullptr) manage->SetState(WidgetState::kVisible, false);
        if (QorWidget* addNew = Find(dialog, kAddNew)) addNew->SetState(WidgetState::kVisible, false);
    }
}

int32_t OnShowFavorites(QorWidget* source, QorWidget* dialog) {
    WizMgr* wizards = WizMgr::Instance();
    if (OverTheAir(wizards)) {
        wizards->TakeFork(Wide(kOverTheAirFork), false);
        if (dialog != nullptr) dialog->Close(0, 0);
        wizards->SetSkip(true);
        return 0;
    }
    return OnShowOTAFavorites(source, dialog);
}

int32_t OnShowOTAFavorites(QorWidget*, QorWidget* dialog) {
    UpdateFavoritesHeader(dialog);
    return 0;
}

int32_t LoadFavoritesPage(QorWidget*, QorWidget* dialog) {
    return ToggleFavoritesButtons(nullptr, dialog);
}

int32_t ToggleFavoritesButtons(QorWidget*, QorWidget* dialog) {
    if (dialog == nullptr) return 0;
    QorWidget* list = dialog->GetChildByName(Wide(kFavouritesList), true);
    QorWidget* holder = TouchScreen() ? dialog : OpenDialog(kFavouriteOptionsPopup);
    if (holder != nullptr) Disable(Find(holder, kDeleteAll), RowCount(list) == 0);
    UpdateFavoriteEditButtons(list != nullptr && list->GetSelectedIndex() != kNoSelection);
    return 0;
}

void UpdateFavoriteEditButtons(bool selected) {
    QorWidget* holder = nullptr;
    if (TouchScreen()) {
        for (const char16_t* name : {kManageFavouritesPage, kOtaFavouritesPage, kFavouritesPage})
            if ((holder = OpenDialog(name)) != nullptr) break;
    } else {
        holder = OpenDialog(kFavouriteOptionsPopup);
        if (holder == nullptr)
            if (GuiRoot* root = GetGuiRoot()) holder = root->ShowDialog(Wide(kFavouriteOptionsPopup), false);
    }
    if (holder == nullptr) return;
    Disable(Find(holder, kEdit), !selected);
    Disable(Find(holder, kDelete), !selected);
}

int32_t ChooseFavorite(QorWidget* source, QorWidget*) {
    return ChooseFrom(source,
                      OverTheAir(WizMgr::Instance()) ? StopList::kDavodFavorites : StopList::kFavorites);
}

int32_t ChooseRecent(QorWidget* source, QorWidget*) {
    return ChooseFrom(source, OverTheAir(WizMgr::Instance()) ? StopList::kDavodRecents : StopList::kRecents);
}

int32_t AddingNewFavorite(QorWidget*, QorWidget*) {
    if (WizMgr* wizards = WizMgr::Instance()) wizards->Purpose = kPurposeAddFavourite;
    return 0;
}

// ---- deleting ----

void DeleteSelectedStop(const char16_t* dialogName, int32_t list) {
    if (!Confirmed(kAreYouSure, kWarningTitle)) return;
    QorWidget* dialog = OpenDialog(dialogName);
    if (dialog == nullptr) return;
    const int32_t row = Selected(Find(dialog, kFavouritesList));
    if (row < 0) return;
    if (StopList* stops = StopList_Get(list)) stops->RemoveStop(row);
    ToggleFavoritesButtons(nullptr, dialog);
}

int32_t DeleteSelectedFavorite(QorWidget*, QorWidget*) {
    DeleteSelectedStop(kManageFavouritesPage, StopList::kFavorites);
    return 0;
}

int32_t DeleteSelectedOTAFavorite(QorWidget*, QorWidget*) {
    DeleteSelectedStop(kOtaFavouritesPage, StopList::kDavodFavorites);
    return 0;
}

int32_t DeleteAllFavorites(QorWidget*, QorWidget* dialog) {
    if (!Confirmed(kAreYouSure, kWarningTitle)) return 0;
    StopList_Clear(OverTheAir(WizMgr::Instance()) ? StopList::kDavodFavorites : StopList::kFavorites);
    ToggleFavoritesButtons(nullptr, dialog);
    return 0;
}

// ---- editing a favourite ----

int32_t LoadEditFavoritePage(QorWidget*, QorWidget* page) {
    QorWidget* manage = OpenDialog(kManageFavouritesPage);
    QorWidget* list = Find(manage, kFavouritesList);
    if (list == nullptr || page == nullptr) return 0;
    StopRecord stop;
    ResetStopRecord(&stop);
    const int32_t row = Selected(list);
    if (row >= 0) StopList_GetStop(StopList::kFavorites, row, &stop);
    if (stop.Name[0] != 0)
        if (QorWidget* entry = Find(page, kNameEntry)) entry->SetText(Wide(stop.Name));
    if (QorWidget* info = Find(page, kAddressInfo)) info->SetText(StopRecord_Describe(&stop, true, false));
    QorWidget* types = Find(page, kTypeList);
    if (types != nullptr && types->DataSource() != nullptr) {
        const int32_t typeRow = int32_t(stop.Code) - 1;
        if (typeRow >= 0 && typeRow < types->GetRowCount()) {
            types->DataSource()->ClearSelection();
            types->DataSource()->Select(typeRow);
        }
    }
    return 0;
}

int32_t SaveEditFavoritePage(QorWidget*, QorWidget* page) {
    QorWidget* from = nullptr;
    const int32_t row = SelectedFavourite(&from);
    if (row < 0 || page == nullptr) return 0;
    StopRecord stop;
    ResetStopRecord(&stop);
    if (StopList_GetStop(StopList::kFavorites, row, &stop) == 0) return 0;
    if (QorWidget* entry = Find(page, kNameEntry))
        CopyFavouriteName(entry->Text(), stop.Name, StopRecord::kNameUnits);
    StopList* favourites = StopList_Get(StopList::kFavorites);
    const uint32_t before = favourites != nullptr ? favourites->Count() : 0;
    const int32_t at = StopList_ReplaceFavorite(row, stop);
    // The list answers 0 also for a stop it refused (an equal one is there): only a list of the same
    // length took the edited stop.
    const bool replaced = at >= 0 && favourites != nullptr && favourites->Count() == before;
    QorWidget* types = Find(page, kTypeList);
    if (types != nullptr && replaced) {
        const int32_t typeRow = types->DataSource() != nullptr ? types->GetSelectedIndex() : kNoSelection;
        StopList_SetFavoriteCode(at, CodeOfTypeRow(typeRow));
    }
    return 0;
}

int32_t StartEditFavoriteWiz(QorWidget*, QorWidget*) {
    QorWidget* manage = OpenDialog(kManageFavouritesPage);
    WizMgr* wizards = WizMgr::Instance();
    if (manage == nullptr || wizards == nullptr) return 0;
    QorWidget* list = Find(manage, kFavouritesList);
    const int32_t row = list != nullptr ? Selected(list) : 0;
    if (row < 0) return 0;
    StopRecord stop;
    ResetStopRecord(&stop);
    if (StopList_GetStop(StopList::kFavorites, row, &stop) == 0) return 0;
    wizards->Reset(&stop);
    wizards->StartWizard_Internal(Wide(kEditFavouriteWizard), false, false);
    return 0;
}

int32_t EditFavoriteFinish(QorWidget*, QorWidget*) {
    WizMgr* wizards = WizMgr::Instance();
    if (wizards == nullptr) return 0;
    QorWidget* from = nullptr;
    int32_t row = 0;
    for (const char16_t* name : {kManageFavouritesPage, kFavouritesPage}) {
        QorWidget* dialog = OpenDialog(name);
        QorWidget* list = Find(dialog, kFavouritesList);
        if (list == nullptr) continue;
        from = dialog;
        row = Selected(list);
        break;
    }
    if (row < 0) return 0;
    // A place moved to a stop outside the list would otherwise replace nothing and add a new one.
    StopList* favourites = StopList_Get(StopList::kFavorites);
    if (favourites == nullptr || uint32_t(row) >= favourites->Count()) return 0;
    StopList_ReplaceFavorite(row, wizards->Stop);
    if (from != nullptr) from->SetState(WidgetState::kNeedsRedraw, true);
    if (QorWidget* edit = OpenDialog(kEditFavouritePage)) LoadEditFavoritePage(nullptr, edit);
    return 0;
}

// ---- the recent stops ----

void UpdateRecentStopsButtons(QorWidget* dialog) {
    if (dialog == nullptr) return;
    const int32_t count = RowCount(Find(dialog, kRecentsList));
    QorWidget* button = dialog->FindChild(Wide(kClearAll), false);
    if (button == nullptr) button = Find(dialog, kOptions);
    Disable(button, count == 0);
}

int32_t LoadRecentStopsPage(QorWidget*, QorWidget* dialog) {
    WizMgr* wizards = WizMgr::Instance();
    if (OverTheAir(wizards)) {
        wizards->TakeFork(Wide(kOverTheAirFork), true);
        return 0;
    }
    UpdateRecentStopsButtons(dialog);
    return 0;
}

int32_t LoadOTARecentStopsPage(QorWidget*, QorWidget* dialog) {
    UpdateRecentStopsButtons(dialog);
    return 0;
}

int32_t DeleteAllRecentStops(QorWidget*, QorWidget* dialog) {
    const CWideString text = GetGuiDataString(Wide(kTextSection), Wide(kClearRecentsKey));
    if (Confirmed(text.GetBuffer(), kProgramTitle))
        ClearRecents(OverTheAir(WizMgr::Instance()) ? StopList::kDavodRecents : StopList::kRecents);
    UpdateRecentStopsButtons(dialog);
    return 0;
}

const UIFunctionEntry* FavoriteScreenFunctions(uint32_t* count) {
    if (count != nullptr) *count = sizeof kFunctions / sizeof kFunctions[0];
    return kFunctions;
}

void RegisterFavoriteScreens() {
    uint32_t count = 0;
    const UIFunctionEntry* functions = FavoriteScreenFunctions(&count);
    SetOwnerUIFunctions(UIOwner::kFavourites, functions, count);
    // The manager keeps a maker registered before this one.
    if (DataSourceMgr* sources = GetDataSourceMgr())
        sources->Register(Wide(kStaticRowsSource), &MakeStaticRows);
}
