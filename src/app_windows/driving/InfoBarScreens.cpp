#include "app_windows/driving/InfoBarScreens.h"

#include "app_windows/driving/InfoBarFields.h"
#include "app_windows/driving/NavDlg.h"
#include "app_windows/driving/NavScreenController.h"
#include "config/ConfigStore.h"
#include "dqorutil/CWideString.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"
#include "widgets/UIDataSource.h"
#include "widgets/WidgetLookup.h"

#include <string>

namespace {

constexpr const char* kSection = "User Settings";
// The keys the driving screen reads its fields from.
constexpr const char* kDisplayType = "InfoBarDisplayType";
constexpr const char* kLeftIndex = "InfoBarLeftSideIndex";
constexpr const char* kRightIndex = "InfoBarRightSideIndex";
constexpr const char16_t* kPopupName = u"popup_infobar";
constexpr const char16_t* kTypeList = u"displaytype_infobar";

// Display types of the settings page's list.
constexpr int32_t kOneField = 0;
constexpr int32_t kTwoFields = 1;
constexpr int32_t kStepping = 2;

// Field kinds: all of them run 0-12; with two fields only those from Elevation (6) on.
constexpr int32_t kFirstKind = 0;
constexpr int32_t kFirstTwoFieldKind = 6;
constexpr int32_t kLastKind = 12;

// The popup's rows: one field Destination (0), Current Road (1), Nearest Town (4); two fields ETA and
// Distance (13), ETA and ETT (14), Speed and Distance (8).
constexpr int32_t kMenuModes[] = {0, 1, 4, 13, 14, 8};
constexpr int32_t kDestinationMode = 0;

using wideliteral::Wide;
using widgetlookup::Child;

void Show(QorWidget* widget, bool on) {
    if (widget == nullptr) return;
    widget->SetState(WidgetState::kVisible, on);
    widget->SetState(WidgetState::kNeedsRedraw, true);
}

void SetText(QorWidget* widget, const CWideString& text) {
    if (widget == nullptr) return;
    widget->SetText(text);
    widget->SetState(WidgetState::kNeedsRedraw, true);
}

NavScreenController* Controller() {
    return NavScreenController::Get();
}

bool Contains(const CWideString& text, const char16_t* part) {
    const std::u16string whole(text.GetBuffer() != nullptr ? text.GetBuffer() : u"");
    return whole.find(part) != std::u16string::npos;
}

} // namespace

int32_t InfoBarMenuMode(int32_t row) {
    constexpr int32_t rows = int32_t(sizeof kMenuModes / sizeof kMenuModes[0]);
    return row >= 0 && row < rows ? kMenuModes[row] : kDestinationMode;
}

int32_t StepInfoBarKind(int32_t kind, int32_t other, bool forward, bool twoFields) {
    // A kind outside the range (a label naming no field) starts from its end.
    if (kind < kFirstKind || kind > kLastKind) kind = forward ? kLastKind : kFirstKind;
    const int32_t first = twoFields ? kFirstTwoFieldKind : kFirstKind;
    // At most one full round: with every kind taken by the other side the kind stays.
    for (int32_t tries = 0; tries <= kLastKind; ++tries) {
        if (forward)
            kind = kind + 1 > kLastKind ? first : kind + 1;
        else
            kind = kind == kFirstKind || (twoFields && kind == kFirstTwoFieldKind) ? kLastKind : kind - 1;
        if (kind != other) break;
    }
    return kind;
}

int32_t OnClickInfoBar(QorWidget*, QorWidget*) {
    if (GuiRoot* root = GetGuiRoot()) root->ShowDialog(Wide(kPopupName), true);
    return 1;
}

int32_t HandleInfoBarMenu(QorWidget* source, QorWidget* dialog) {
    QorWidget* list =
        source != nullptr && source->DataSource() != nullptr ? source : Child(dialog, u"infobarmenu");
    InfoBarSetSdkMode(InfoBarMenuMode(list != nullptr ? list->GetSelectedIndex() : -1));
    // The layout too: a choice between one field and two shows or hides the right side.
    if (NavDlg* screen = NavDlg::GetInstance()) screen->RefreshInfoBar();
    return 1;
}

int32_t OnLoadSettingsInfobar(QorWidget*, QorWidget* dialog) {
    QorWidget* list = Child(dialog, kTypeList);
    if (list == nullptr || list->DataSource() == nullptr) return 0;
    ConfigStore* store = GetConfigStore();
    const int32_t type = store != nullptr ? store->GetInt(kSection, kDisplayType) : kOneField;
    if (type >= 0 && uint32_t(type) < list->DataSource()->RowCount()) list->DataSource()->Select(type);
    OnClickInfobarSetting_DisplayType(list, dialog);
    return 1;
}

int32_t OnClickInfobarSetting_DisplayType(QorWidget* source, QorWidget* dialog) {
    QorWidget* list =
        source != nullptr && source->DataSource() != nullptr ? source : Child(dialog, kTypeList);
    const int32_t type = list != nullptr ? list->GetSelectedIndex() : kOneField;
    QorWidget* left = Child(dialog, u"LeftSide");
    QorWidget* right = Child(dialog, u"RightSide");
    Show(left, false);
    Show(right, false);
    if (type == kStepping) {
        Show(Child(dialog, u"InfoBar"), false);
        return 1;
    }
    Show(Child(dialog, u"InfoBar"), true);
    Show(left, true);
    const NavScreenController* controller = Controller();
    if (controller == nullptr) return 1;
    QorWidget* leftLabel = Child(dialog, u"LeftSideLabel");
    if (leftLabel != nullptr)
        SetText(leftLabel, controller->GetLeftLabelChoice(leftLabel->Text(), type == kTwoFields));
    if (type != kTwoFields) return 1;
    Show(right, true);
    if (QorWidget* rightLabel = Child(dialog, u"RightSideLabel"))
        SetText(rightLabel,
                controller->GetRightLabelChoice(leftLabel != nullptr ? leftLabel->Text() : CWideString(),
                                                rightLabel->Text()));
    return 1;
}

int32_t OnClickInfoBarChangeSelection(QorWidget* source, QorWidget* dialog) {
    const NavScreenController* controller = Controller();
    if (source == nullptr || controller == nullptr || controller->InfoBarFields() == nullptr) return 0;
    const bool leftSide = Contains(source->Name(), u"Left");
    QorWidget* mine = Child(dialog, leftSide ? u"LeftSideLabel" : u"RightSideLabel");
    QorWidget* other = Child(dialog, leftSide ? u"RightSideLabel" : u"LeftSideLabel");
    if (mine == nullptr) return 0;
    QorWidget* list = Child(dialog, kTypeList);
    const bool twoFields = list != nullptr && list->GetSelectedIndex() == kTwoFields;
    const int32_t k = controller->GetFieldKind(mine->Text());
    const int32_t o = other != nullptr ? controller->GetFieldKind(other->Text()) : -1;
    const int32_t next = StepInfoBarKind(k, o, Contains(source->Name(), u"Up"), twoFields);
    SetText(mine, controller->InfoBarFields()->GetLabel(next));
    return 1;
}

int32_t UpdateInfobar(QorWidget*, QorWidget* dialog) {
    const NavScreenController* controller = Controller();
    QorWidget* left = Child(dialog, u"LeftSideLabel");
    QorWidget* right = Child(dialog, u"RightSideLabel");
    QorWidget* list = Child(dialog, kTypeList);
    if (controller != nullptr && left != nullptr && right != nullptr && list != nullptr) {
        Config_SetUserInt(kSection, kLeftIndex, controller->GetFieldKind(left->Text()));
        Config_SetUserInt(kSection, kRightIndex, controller->GetFieldKind(right->Text()));
        Config_SetUserInt(kSection, kDisplayType, list->GetSelectedIndex());
    }
    if (NavDlg* screen = NavDlg::Peek()) screen->RefreshInfoBar();
    return 1;
}

void BindInfoBarHandlers(GuiRoot* root) {
    if (root == nullptr) return;
    const struct {
        const char16_t* name;
        UIFunction function;
    } functions[] = {
        {u"OnClickInfoBar", &OnClickInfoBar},
        {u"HandleInfoBarMenu", &HandleInfoBarMenu},
        {u"OnLoadSettingsInfobar", &OnLoadSettingsInfobar},
        {u"OnClickInfobarSetting_DisplayType", &OnClickInfobarSetting_DisplayType},
        {u"OnClickInfoBarChangeSelection", &OnClickInfoBarChangeSelection},
        {u"UpdateInfobar", &UpdateInfobar},
    };
    for (const auto& f : functions)
        root->RegisterUIFunction(Wide(f.name), f.function);
}
