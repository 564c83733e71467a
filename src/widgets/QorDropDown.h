// The single-choice field of the documents ("dropdown"): a label on top and, in the bottom row, a value
// box with the text of the selected row and a drop button at its trailing end. The drop button opens a
// pop-up list box holding a copy of the rows below the field (above it when there is no room); a tap on a
// row closes the pop-up, selects that row in the field's own source and runs "onclick". The GUI root
// keeps the one open pop-up (this field) and sends it a tap outside the list.
//
// The pop-up list belongs to its dialog: the field only points to it, and the list tells the field when
// it goes, so that the field never chooses from a freed list.
//
// The choice helpers at the end are what the drop-down and the spin box share. User-interface thread only.
#pragma once

#include <cstdint>

#include "widgets/GuiRoot.h"
#include "widgets/QorButton.h"
#include "widgets/QorWidget.h"

class QorListBox;

class QorDropDown final : public QorWidget, public PopupList {
public:
    // The drop button's size when its image is missing.
    static constexpr int32_t kFallbackButtonSize = 20;
    // The pop-up never shows more rows than this; the rest scroll.
    static constexpr int32_t kMostShownRows = 5;
    static constexpr int32_t kPopupZ = 15;

    explicit QorDropDown(const CWideString& declPath);
    ~QorDropDown() override;

    void Initialize() override;
    void SetRect(int32_t x, int32_t y, int32_t w, int32_t h) override;
    int32_t HandleEvent(const UIEvent& event) override;
    void CollectTexts(VoiceCommandList& list) override;
    void BroadcastValue(int32_t value) override;
    int32_t QueryTree(int32_t value) override;
    void GainFocus() override;
    void LoseFocus() override {}
    void Draw(GuiDrawContext* context) override;

    // PopupList.
    ShortRect PopupScreenRect() override;
    void ChooseFromPopup() override;
    void PopupListGone() override;

    void OpenPopup();

    QorButton* DropButton() const { return m_dropButton; }
    QorListBox* Popup() const { return m_popupList; }

private:
    class OpenOnClick final : public ClickListener {
    public:
        explicit OpenOnClick(QorDropDown* owner) : m_owner(owner) {}
        void OnClickNotify(int32_t) override { m_owner->OpenPopup(); }

    private:
        QorDropDown* m_owner;
    };

    OpenOnClick m_openCallback{this};
    QorButton* m_dropButton = nullptr;
    QorListBox* m_popupList = nullptr;
};

// ---- what the drop-down and the spin box share ----

// Selects row 0 when the widget has rows and row 0 is not selected (a multi-select source adds it).
void SelectFirstChoice(QorWidget* widget);
// The widget's own text (or alternative text), translated, once, unless it is inactive.
void CollectChoiceText(QorWidget* widget, VoiceCommandList& list);
// Selects the row whose value the setting bound to the data name holds (none when no row has it).
void LoadChoiceFromBinding(QorWidget* widget);
// Stores the selected row's value through the binding; a widget that is not visible answers 0.
int32_t StoreChoiceToBinding(QorWidget* widget);
