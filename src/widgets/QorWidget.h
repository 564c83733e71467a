// The base of every element on screen. A widget is built from one declaration of a UI configuration
// document: the constructor reads the base's keys, Initialize lays out its anchors and makes its
// children through the widget factory, and from then on it lives in a tree under the GUI root, which
// owns the deletion queue and lays out and paints once after each event.
//
// State changes go through SetState only, whose side effects ask for layout and redraw (NeedsLayout
// climbs to the GUI root). Anchoring (Part of layout): AnchorRecord, InitializeLayout,
// AddAnchorRelationship and the three passes of LayoutChildren; see QorWidgetLayout.cpp.
//
// User-interface thread only: no locks. The class-wide count owns the keyword table and the flex
// chain list: the first widget makes them, the last one frees them.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/OwnedPtrArray.h"
#include "dqorutil/Rect.h"
#include "speech/VoiceCommandEntry.h"
#include "widgets/WidgetHost.h"

class GuiDrawContext;
class UICfgDecl;
class UIDataSource;

// Kinds: code tests these instead of the run-time type.
namespace WidgetKind {
constexpr uint8_t kCustom = 0;
constexpr uint8_t kButton = 1;
constexpr uint8_t kExecButton = 2;
constexpr uint8_t kDialog = 3;
constexpr uint8_t kDropDown = 4;
constexpr uint8_t kGraph = 5;
constexpr uint8_t kGrid = 6;
constexpr uint8_t kPagedGroup = 7;
constexpr uint8_t kKeyboard = 8;
constexpr uint8_t kLabel = 9;
constexpr uint8_t kListBox = 10;
constexpr uint8_t kMap = 11;
constexpr uint8_t kProgressBar = 12;
constexpr uint8_t kGuiRoot = 13;
constexpr uint8_t kScrollbar = 15;
constexpr uint8_t kSpinBox = 16;
constexpr uint8_t kTextEdit = 18;
constexpr uint8_t kTextView = 19;
constexpr uint8_t kThumbnail = 20;
constexpr uint8_t kCompass = 21;
} // namespace WidgetKind

namespace WidgetState {
constexpr uint32_t kDisabled = 0x1;
constexpr uint32_t kFocused = 0x2;
constexpr uint32_t kPressed = 0x4;
constexpr uint32_t kToggled = 0x8;
constexpr uint32_t kSlicedStrip = 0x100;
constexpr uint32_t kVisible = 0x200;
constexpr uint32_t kToggleable = 0x400;
constexpr uint32_t kPenDraw = 0x800;
constexpr uint32_t kAutoRepeat = 0x1000;
constexpr uint32_t kOverlay = 0x2000;
constexpr uint32_t kModal = 0x4000;
constexpr uint32_t kInactive = 0x8000;
constexpr uint32_t kNoTranslation = 0x10000;
constexpr uint32_t kReverseBackground = 0x20000;
constexpr uint32_t kReverseIcon = 0x40000;
constexpr uint32_t kNeedsLayout = 0x80000;
constexpr uint32_t kPositioned = 0x100000;
constexpr uint32_t kStateAffectsLayout = 0x200000;
constexpr uint32_t kInitialized = 0x400000;
constexpr uint32_t kNeedsRedraw = 0x800000;
} // namespace WidgetState

// One anchor relation seen from one side (offsets in screen pixels, flags 0 or 1).
struct AnchorRecord {
    QorWidget* partner;
    int32_t offsetW;
    int32_t offsetN;
    int32_t offsetE;
    int32_t offsetS;
    int32_t anchorW;
    int32_t anchorN;
    int32_t anchorE;
    int32_t anchorS;
};

struct WidgetPoint {
    int32_t x;
    int32_t y;
};

// An input event as widgets see it (Part of input and focus).
struct UIEvent {
    uint32_t code;
    int32_t source;
    int32_t parameter;
    uint32_t tick;
    WidgetPoint point;
};


class QorWidget {
public:
    static constexpr uint32_t kGrowBy = 8;
    static constexpr uint32_t kAutoShrinkSizes = 5;
    static constexpr uint8_t kMinZ = 1;
    static constexpr uint8_t kMaxZ = 15;
    static constexpr int32_t kFlexIterations = 4;

    QorWidget(uint8_t kind, const CWideString& declPath);

    // The 61 virtual operations, in their fixed order.
    virtual ~QorWidget();
    virtual void Initialize();
    virtual void SetText(const CWideString& text);
    virtual void SetIcon(const CWideString& name, int32_t second);
    virtual int32_t SetState(uint32_t bits, bool on);
    virtual void SetRect(int32_t x, int32_t y, int32_t w, int32_t h);
    virtual void LoadRect();
    virtual void SetZ(int32_t z);
    virtual ShortRect AnchorRect(int32_t east, int32_t south, int32_t west, int32_t north, QorWidget* forWidget);
    virtual int32_t HandleEvent(const UIEvent& event);
    virtual void FocusFromChild(int32_t index);
    virtual void Close(int32_t runUnload, int32_t result);
    virtual void CheckTimeout();
    virtual QorWidget* Child(uint32_t index);
    virtual QorWidget* GetDialog(int32_t which);
    virtual QorWidget* FindChild(const CWideString& name, bool recursive);
    virtual QorWidget* GetChildByName(const CWideString& name, bool recursive);
    virtual QorWidget* FindChildByKind(uint8_t kind);
    // The direction (dx, dy), each -1, 0 or 1.
    virtual int32_t MoveFocus(int32_t dx, int32_t dy);
    virtual void CollectTexts(VoiceCommandList& list);
    virtual void BroadcastValue(int32_t value);
    virtual int32_t QueryTree(int32_t value);
    virtual int32_t GetEditMode();
    virtual void PreloadConfigs();
    virtual void EnsureVisibility(QorWidget* child);
    virtual WidgetPoint GetChildOrigin();
    virtual WidgetPoint GetOrigin();
    virtual void SetCloseDlg(int32_t close);
    virtual void Click();
    virtual int32_t QueryFlag();
    virtual WidgetPoint ToRootPoint(WidgetPoint point);
    virtual ShortRect ClipToVisible(ShortRect rect);
    virtual int32_t IsPaintingToLayer();
    virtual void SetPaintingToLayer(int32_t on);
    virtual WidgetPoint GetScrollOffset();
    virtual int32_t OnChildEvent(QorWidget* child, const UIEvent& event);
    virtual void GainFocus();
    virtual void LoseFocus();
    virtual void Activate();
    virtual void Deactivate();
    virtual int32_t InvokeHotKey(int32_t key, int32_t state);
    virtual void Layout(GuiDrawContext* context, uint32_t flags);
    virtual int32_t LayoutChildren();
    virtual void InitializeLayout();
    virtual void LayoutText(GuiDrawContext* context);
    virtual void Draw(GuiDrawContext* context);
    virtual void Paint(GuiDrawContext* context, const ShortRect& clip);
    virtual void DrawBackground(GuiDrawContext* context);
    virtual void DrawText(GuiDrawContext* context);
    virtual QorWidget* HitTest(WidgetPoint point);
    virtual uint32_t GetDrawState(GuiDrawContext* context);
    virtual bool CanFocus();
    virtual void RemoveChild(QorWidget* child);
    virtual void Detach();
    virtual void Reload();
    virtual void Refresh();
    virtual bool TakeRedraw();
    virtual void CreateDataSource();
    virtual void OnDataRefreshed();
    virtual void OnSelectionChanged();
    virtual void OnRowCountChanged();

    // State.
    bool TestState(uint32_t bits, bool throughAncestors) const;
    bool IsActive() { return CanFocus(); }
    uint32_t State() const { return m_state; }

    // The tree.
    // The children, then the row widgets when the data source makes them.
    uint32_t GetChildCount() const;
    int32_t IndexOfChild(const QorWidget* widget) const;
    void SetParent(QorWidget* parent, bool add);
    QorWidget* Parent() const { return m_parent; }
    // Leaves the tree and goes to the GUI root's deletion queue.
    void Remove();
    void SetName(const CWideString& name) { m_name = name; }
    void ForgetDeclarations();
    QorWidget* CloseOwningDialog();
    static class UIKeywordTable& GetKeywordTable();
    void AddVoiceCommandEntry(VoiceCommandList& list);

    // Input and focus (QorWidgetInput.cpp).
    // A copy to the parent's OnChildEvent, the point moved into the parent's frame.
    void ForwardToParent(const UIEvent& event);
    // With (this, its dialog), unless null or handlers are suppressed.
    void RunUIFunction(UIFunction function);
    void CancelPendingEntry();
    // The first child from index on (or within it) that takes the focus; 1 when one did.
    int32_t FocusFirstFrom(uint32_t index);
    // The declaration, looked up again when it was forgotten.
    UICfgDecl* Decl();

    // Fields read by the companions and tests.
    uint8_t Kind() const { return m_kind; }
    const CWideString& Name() const { return m_name; }
    const CWideString& DeclPath() const { return m_declPath; }
    const CWideString& Text() const { return m_text; }
    const CWideString& AltText() const { return m_altText; }
    const CWideString& SpeechPrompt() const { return m_speechPrompt; }
    const CWideString& Icon() const { return m_icon; }
    const CWideString& Icon2() const { return m_icon2; }
    const CWideString& Background() const { return m_background; }
    const CWideString& DrawType() const { return m_drawType; }
    uint8_t CaseMode() const { return m_caseMode; }
    // For subclasses whose declarations default it differently from the base, and for the root's
    // modifier keys, which switch focused widgets to 1.
    void SetCaseMode(int32_t mode) { SetCase(mode); }
    uint8_t TextMaxLines() const { return m_textMaxLines; }
    uint8_t AutoShrinkSize(uint32_t i) const { return i < kAutoShrinkSizes ? m_autoShrink[i] : 0; }
    // A pop-up made with the empty declaration writes as its opener does.
    void CopyAutoShrinkFrom(const QorWidget& other) {
        for (uint32_t i = 0; i < kAutoShrinkSizes; ++i)
            m_autoShrink[i] = other.m_autoShrink[i];
    }
    uint8_t Z() const { return m_z; }
    uint8_t HFlex() const { return m_hFlex; }
    uint8_t VFlex() const { return m_vFlex; }
    UIFunction OnClickFunction() const { return m_onClick; }
    const ShortRect& StoredRect() const { return m_rect; }
    int16_t PageIndex() const { return m_pageIndex; }
    void SetPageIndex(int16_t page) { m_pageIndex = page; }
    void SetHFlex(int32_t weight);
    void SetVFlex(int32_t weight);
    static uint32_t LivingWidgets();

    // Content: layout styles, icons, text and drawing (QorWidgetDraw.cpp).
    void LayoutIcon(GuiDrawContext* context, bool first);
    void DrawIcons(GuiDrawContext* context);
    void DrawIcon(GuiDrawContext* context, bool first);
    // Image-cache state flags of the background (or of the icons).
    uint32_t GetImageFlags(bool background);
    // The drawing style for the state flags among those the context's sheet knows, made current.
    static void SelectTextStyle(GuiDrawContext* context, const CWideString& base, uint32_t flags);
    void SetDrawType(const CWideString& name);
    void SetAltText(const CWideString& text);
    void SetBackground(const CWideString& name);
    // The UTF-16 text of the file in "LRInfoDir" (its first unit and every carriage return a space).
    void SetTextFromFile(const CWideString& fileName);
    // The number fills the placeholders of the current text.
    void SetTextNumber(int32_t n);
    // "stylecustomization": triples of widget name, property and value, all separated by ';'.
    void StyleCustomization();
    // "text", "icon" or "background" (any case) from the key of "guidata\<property>".
    void SetGuiDataProperty(const CWideString& property, const CWideString& key);
    // Reads the translated text aloud (class 12) while the speech settings' spoken help is on.
    void SpeakText(const CWideString& text);
    // The frame of the icon's strip; a change asks for a redraw.
    uint8_t IconIndex() const { return m_iconIndex; }
    void SetIconIndex(int32_t index) {
        const uint8_t frame = uint8_t(index & 0xFF);
        if (frame == m_iconIndex) return;
        m_iconIndex = frame;
        SetState(WidgetState::kNeedsRedraw, true);
    }
    const ShortRect& IconRect() const { return m_iconRect; }
    const ShortRect& Icon2Rect() const { return m_icon2Rect; }
    const ShortRect& TextRect() const { return m_textRect; }
    int16_t LayoutStyleIndex() const { return m_styleIndex; }

    // Rows of the data source (QorWidgetRows.cpp).
    UIDataSource* DataSource() const { return m_dataSource; }
    // The static rows of "ui_ds\" + the "data" key (or the name), the "_km" list when kilometres are set.
    void LoadDeclaredRows(UICfgDecl* decl);
    void CopyRowsFrom(QorWidget* other);
    int32_t GetRowCount();
    int32_t GetSelectedIndex();
    void GetSelection(CDynArray<int32_t>& out);
    void GetSelectedValues(CDynArray<int32_t>& out);
    int32_t GetSelectedValue();
    int32_t GetRowValue(int32_t index);
    CWideString GetRowText(int32_t index);
    int32_t FindRowByValue(int32_t value);
    void SelectRowByValue(int32_t value);
    void SelectRowByText(const CWideString& text);
    void SelectRowByWidgetName(const CWideString& name);
    // The value is the text's when the text is a whole number, else 0.
    void AddRow(const CWideString& text);
    CWideString GetDataName();

    // Layout (QorWidgetLayout.cpp).
    void AddAnchorRelationship(QorWidget* target, QorWidget* anchored, const CWideString& directions, int32_t offset);
    void ClearAnchors();
    int32_t AnchorSelf();
    int32_t CenterAnchors();
    int32_t FlexSelf();
    int32_t FlexOnAxis(bool horizontal);
    int32_t AnchorChildren();
    int32_t CenterChildAnchors();
    int32_t FlexChildren();
    void MirrorLayout();
    ShortRect GetRect();
    void SetRectFromRect(const ShortRect& rect);
    void MoveBy(int32_t dx, int32_t dy);
    WidgetPoint GetPosition();
    WidgetPoint GetAbsolutePosition();
    ShortRect GetAbsoluteRect();
    static bool PointInRect(const ShortRect& rect, WidgetPoint point);
    const CDynArray<AnchorRecord>& Anchors() const { return m_anchors; }
    const CDynArray<AnchorRecord>& AnchoredWidgets() const { return m_anchoredWidgets; }

protected:
    // Sets or clears the bits without side effects (constructors of subclasses).
    void RawState(uint32_t bits, bool on) { m_state = on ? (m_state | bits) : (m_state & ~bits); }
    // For subclasses whose declarations default it differently from the base.
    void SetTextMaxLines(uint8_t lines) { m_textMaxLines = lines; }
    bool IsChild(const QorWidget* widget) const;
    // Every partner in anchoredWidgets outside this widget's children gets NeedsLayout.
    void MarkAnchoredForLayout();
    // SetState(kNeedsLayout, true) unless it would change nothing (root: the host's root widget).
    // Layout passes ask again and again: a widget that needs layout already, under a root that does
    // too, gains nothing from being told once more.
    void MarkAnchoredForLayout(QorWidget* root);
    void RequestLayout(QorWidget* root) {
        constexpr uint32_t bit = WidgetState::kNeedsLayout;
        if ((m_state & bit) && (root == nullptr || (root->m_state & bit))) return;
        SetState(bit, true);
    }
    static WidgetHost* Host() { return GetWidgetHost(); }
    // The children in paint and hit-test order, for containers that reorder them.
    CDynArray<QorWidget*>& ChildList() { return m_children; }
    bool IsRoot() const;
    // Deletes the source the widget had and keeps this one (null: none).
    void ReplaceDataSource(UIDataSource* source);
    // Selects the row unless it is out of range or selected already (the found-row rule of the queries).
    void SelectFoundRow(int32_t index);
    // For a subclass whose GetChildOrigin or AnchorRect answers from fields of its own: call it when
    // they change, or a flex chain may keep sizes it measured before.
    static void LayoutInputsChanged() {
        ++s_layoutEpoch;
        ++s_sharedEpoch;
    }

private:
    using Pass = int32_t (QorWidget::*)();
    int32_t RunPass(Pass step, const char* message);
    int32_t EvaluateFlexChain(bool horizontal, bool* reported, QorWidget** farPartner, QorWidget** nearPartner);
    void BuildFlexChain(bool horizontal);
    static bool FlexChainStillClean(uint32_t index);
    static void AnchorGraphChanged() {
        ++s_anchorGraphVersion;
        ++s_layoutEpoch;
        ++s_sharedEpoch;
    }
    static void ReleaseFlexChains();

    // A clock raised by every change a flex chain's sizes depend on: a widget's own rectangle, state
    // or weights (stamped into m_changedAt), and the changes every chain may see (the anchor graph,
    // origins and anchor rectangles of subclasses), which raise s_sharedEpoch as well. A chain
    // measured clean comes out the same again while neither its members nor its partners changed
    // after that measurement and s_sharedEpoch stands.
    static uint64_t s_layoutEpoch;
    static uint64_t s_sharedEpoch;
    // Raised whenever anchor records or parents change; chains found at an older version are stale.
    static uint64_t s_anchorGraphVersion;
    void ReadKeys();
    void ReadAutoShrink(const CWideString& text);
    void ReadFlexAndZ();
    void SetCase(int32_t value);

    uint8_t m_caseMode = 0;
    uint8_t m_textMaxLines = 0;
    uint8_t m_autoShrink[kAutoShrinkSizes] = {};
    uint8_t m_iconIndex = 0;
    uint8_t m_icon2Index = 0;
    CWideString m_icon;
    CWideString m_icon2;
    CWideString m_background;
    uint16_t m_iconStep = 0;
    uint16_t m_icon2Step = 0;
    ShortRect m_iconRect{};
    ShortRect m_icon2Rect{};
    ShortRect m_textRect{};
    CDynArray<AnchorRecord> m_anchoredWidgets{kGrowBy};
    CDynArray<AnchorRecord> m_anchors{kGrowBy};
    UIFunction m_onClick = nullptr;
    UIFunction m_onFocus = nullptr;
    CDynArray<QorWidget*> m_children{kGrowBy};
    QorWidget* m_parent = nullptr;
    CWideString m_speechPrompt;
    UICfgDecl* m_decl = nullptr;
    CWideString m_name;
    CWideString m_declPath;
    int16_t m_styleIndex = 0;
    int16_t m_pageIndex = -1;
    ShortRect m_rect{};
    uint8_t m_z = 0;
    uint8_t m_hFlex = 0;
    uint8_t m_vFlex = 0;
    // The chain this widget's flex found on each axis (horizontal first), an index into the
    // process's chain store, valid while the anchor graph is still at the version beside it.
    uint32_t m_flexChain[2] = {};
    uint64_t m_flexChainVersion[2] = {};
    uint64_t m_changedAt = 0;
    CWideString m_text;
    CWideString m_altText;
    uint8_t m_kind;
    uint32_t m_state = 0;
    UIDataSource* m_dataSource = nullptr;
    // The widget's entry in the root's pending timed entries; nothing adds such an entry, so a
    // cancel only clears the handle.
    uint32_t m_pendingEntry = 0;
    // The "drawtype" name as read (its style is m_styleIndex).
    CWideString m_drawType;
};

// The label: always inactive; "pendraw" defaults to 0. The application derives widgets of its own from it.
class QorLabel : public QorWidget {
public:
    explicit QorLabel(const CWideString& declPath);
    ~QorLabel() override = default;
};

// Some widgets live in blocks of a pool rather than on the program heap: the owner of that pool installs
// a release that destroys such a widget, gives its block back and answers true, and false for any other
// widget. Null removes it.
using PooledWidgetRelease = bool (*)(QorWidget* widget);
void SetPooledWidgetRelease(PooledWidgetRelease release);
// Destroys the widget and frees its memory, wherever that came from. Nothing for null.
void DeleteWidget(QorWidget* widget);

// The value of the key (lower-cased) in the declaration "guidata\<section>"; empty when either is missing.
CWideString GetGuiDataString(const CWideString& section, const CWideString& key);
// Numbers between the separators (empty pieces skipped; hexadecimal when a piece holds an "x"), at most
// room of them; the count read.
uint32_t ParseNumberList(const CWideString& text, char16_t separator, int32_t* out, uint32_t room);

// The flex chain list every FlexOnAxis reuses; null while no widget lives.
CDynArray<QorWidget*>* FlexChainList();
