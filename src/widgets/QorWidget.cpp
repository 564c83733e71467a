/*
 * Turns a declaration into a live widget and takes it down again: the constructor reads the keys
 * into fields, Initialize makes the data source and the children, and Remove detaches, unlinks and
 * hands the widget over for deletion. In between, the setters compare with the stored value and
 * report a change through SetState, whose layout and redraw bits wait for later passes; TakeRedraw
 * collects the latter. Searches go through GetChildCount and Child and so reach data source rows
 * too, while teardown and Reload walk m_children alone. The living count, the flex chain list and
 * the host are shared by the whole process.
 */
#include "widgets/QorWidget.h"

#include <atomic>

#include "dqorutil/CHeap.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "widgets/ConfigHelper.h"
#include "widgets/QorDlg.h"
#include "widgets/UIDataSource.h"
#include "widgets/UICfgDecl.h"
#include "widgets/UICfgMgr.h"
#include "widgets/UIKeywordTable.h"
#include "widgets/WidgetFactory.h"
#include "widgets/WidgetStyle.h"

using namespace WidgetState;

namespace {

constexpr int32_t kMaxCaseMode = 4;
constexpr uint8_t kByteMask = 0xFF;
constexpr uint16_t kWordMask = 0xFFFF;

uint32_t g_living = 0;
CDynArray<QorWidget*>* g_flexChain = nullptr;
WidgetHost* g_host = nullptr;
// Atomic, unlike g_host, so that another thread can ask which thread the host belongs to.
std::atomic<std::thread::id> g_hostThread{};
std::atomic<PooledWidgetRelease> g_pooledRelease{nullptr};

const CWideString& Kw(UIKw entry) {
    return UIKeyword(entry);
}

} // namespace

WidgetHost* GetWidgetHost() {
    return g_host;
}

void SetWidgetHost(WidgetHost* host) {
    g_host = host;
    // Clearing the host leaves the thread id of the last one in place.
    if (host != nullptr) g_hostThread.store(std::this_thread::get_id(), std::memory_order_release);
}

std::thread::id WidgetHostThread() {
    return g_hostThread.load(std::memory_order_acquire);
}

CDynArray<QorWidget*>* FlexChainList() {
    return g_flexChain;
}

// The path to name in a configuration error: the declaration's own, or the path the widget was
// made with when there is no declaration.
const CWideString* UIConfigErrorPathOf(QorWidget* widget) {
    if (widget == nullptr) return nullptr;
    UICfgDecl* decl = widget->Decl();
    return decl ? &decl->Path() : &widget->DeclPath();
}

uint32_t QorWidget::LivingWidgets() {
    return g_living;
}

UIKeywordTable& QorWidget::GetKeywordTable() {
    return UIKeywordTable::Instance();
}

QorWidget::QorWidget(uint8_t kind, const CWideString& declPath) : m_declPath(declPath), m_kind(kind) {
    // Must come before ReadKeys, which takes every key name from the keyword table.
    if (g_living++ == 0) {
        UIKeywordTable::Instance();
        g_flexChain = HeapNew<CDynArray<QorWidget*>>(kGrowBy);
    }
    if (UICfgDecl* decl = Decl()) m_name = decl->Name();
    // Virtual calls made from here, SetState among them, run the base's versions, because the
    // subclass is not constructed yet. A subclass with another default sets it again in its own
    // constructor.
    ReadKeys();
}

UICfgDecl* QorWidget::Decl() {
    // Looked up by path once and kept until ForgetDeclarations clears the pointer.
    if (m_decl == nullptr) m_decl = UICfgMgr::Instance().FindDecl(m_declPath);
    return m_decl;
}

void QorWidget::ReadKeys() {
    UICfgDecl* d = Decl();
    const CWideString& empty = Kw(UIKw::kEmptyText);
    m_text = d->GetString(Kw(UIKw::kText), empty);
    // Only the low byte is kept: 260 becomes 4. The icon steps keep their low 16 bits in the same
    // way.
    m_textMaxLines = uint8_t(d->GetInt(Kw(UIKw::kTextmaxnumlines), 0) & kByteMask);
    const CWideString& textFile = d->GetString(Kw(UIKw::kTextfromfile), empty);
    // Comes after the "text" key, so a named file has the last word on the text.
    if (!textFile.IsEmpty()) SetTextFromFile(textFile);
    ReadAutoShrink(d->GetString(Kw(UIKw::kAutoshrinkfontsizes), empty));
    m_altText = d->GetString(Kw(UIKw::kAlttext), empty);
    m_icon = d->GetString(Kw(UIKw::kIcon), empty);
    m_iconStep = uint16_t(d->GetInt(Kw(UIKw::kIconstep), 0) & kWordMask);
    m_iconIndex = uint8_t(d->GetInt(Kw(UIKw::kIconindex), 0) & kByteMask);
    m_icon2 = d->GetString(Kw(UIKw::kIcon2), empty);
    m_icon2Step = uint16_t(d->GetInt(Kw(UIKw::kIconstep2), 0) & kWordMask);
    m_icon2Index = uint8_t(d->GetInt(Kw(UIKw::kIconindex2), 0) & kByteMask);
    SetState(kSlicedStrip, d->GetInt(Kw(UIKw::kSlicedimagestrip), 0) != 0);
    if (d->GetInt(Kw(UIKw::kInactive), 0) != 0) SetState(kInactive, true);
    m_background = d->GetString(Kw(UIKw::kBackground), empty);
    SetDrawType(d->GetString(Kw(UIKw::kDrawtype), Kw(UIKw::kDefault)));
    // Without a host at construction both handlers stay null; they are not looked up again here.
    if (WidgetHost* host = Host()) {
        m_onClick = host->GetUIFunction(d->GetString(Kw(UIKw::kOnclick), empty));
        m_onFocus = host->GetUIFunction(d->GetString(Kw(UIKw::kOnfocus), empty));
    }
    SetState(kPenDraw, d->GetInt(Kw(UIKw::kPendraw), 1) != 0);
    // The state starts at zero, so a widget visible by default passes through SetState's visible
    // case here and comes out marked for layout and redraw.
    SetState(kVisible, d->GetInt(Kw(UIKw::kVisible), 1) != 0);
    SetState(kDisabled, d->GetInt(Kw(UIKw::kDisabled), 0) != 0);
    SetState(kNoTranslation, d->GetInt(Kw(UIKw::kNotranslation), 0) != 0);
    SetState(kReverseBackground, d->GetInt(Kw(UIKw::kReversebg), 1) != 0);
    SetState(kReverseIcon, d->GetInt(Kw(UIKw::kReverseicon), 0) != 0);
    m_speechPrompt = d->GetString(Kw(UIKw::kSpeechprompt), empty);
    SetCase(d->GetInt(Kw(UIKw::kCase), 0));
    SetHFlex(d->GetInt(Kw(UIKw::kHflex), 0));
    SetVFlex(d->GetInt(Kw(UIKw::kVflex), 0));
    SetState(kStateAffectsLayout, d->GetInt(Kw(UIKw::kStateAffectsLayout), 1) != 0);
}

// Reads sizes separated by ';' into the fixed array, with 0 for the places not given: "14;12;10"
// yields 14, 12, 10, 0, 0.
void QorWidget::ReadAutoShrink(const CWideString& text) {
    for (uint8_t& size : m_autoShrink)
        size = 0;
    if (text.IsEmpty()) return;
    const char16_t* p = text.GetBuffer();
    const uint32_t n = text.GetLength();
    uint32_t count = 0;
    uint32_t at = 0;
    bool reported = false;
    // Runs up to and including n, so a trailing ';' counts as one more, empty piece: "14;12;" has
    // three, the last one 0.
    while (at <= n) {
        uint32_t end = at;
        while (end < n && p[end] != u';')
            ++end;
        if (count < kAutoShrinkSizes) {
            int32_t value = 0;
            // Stops at the first character that is no digit, so a piece that is empty or starts
            // with a space gives 0.
            for (uint32_t i = at; i < end && p[i] >= u'0' && p[i] <= u'9'; ++i)
                value = value * 10 + (p[i] - u'0');
            m_autoShrink[count] = uint8_t(value & kByteMask);
        } else if (!reported) {
            // Reported once, however many pieces follow. They are still walked over but not
            // stored.
            ShowUIConfigError(this, "Too many autoshrink font sizes");
            reported = true;
        }
        ++count;
        at = end + 1;
    }
}

void QorWidget::SetCase(int32_t value) {
    if (value < 0 || value > kMaxCaseMode) {
        ShowUIConfigError(this, "'Case' key has invalid value: '%i'", value);
        // An invalid value is reported and then treated as 0, so it resets a mode set before.
        value = 0;
    }
    if (uint8_t(value) != m_caseMode) {
        m_caseMode = uint8_t(value);
        SetState(kNeedsRedraw, true);
    }
}

void QorWidget::SetHFlex(int32_t weight) {
    // Zero is accepted; only a negative weight is reported and replaced by 0.
    if (weight < 0) {
        ShowUIConfigError(this, "QorWidget::SetHFlex() -- Horizontal flex must be a positive value.");
        weight = 0;
    }
    // Compared as the byte that is stored, so 256 counts as 0.
    if (uint8_t(weight) != m_hFlex) {
        m_hFlex = uint8_t(weight & kByteMask);
        // Stamped here and not left to SetState, which returns before its own stamp when the
        // layout bit is already set. Without it a flex chain could keep sizes measured with the
        // old weight.
        m_changedAt = ++s_layoutEpoch;
        SetState(kNeedsLayout, true);
    }
}

void QorWidget::SetVFlex(int32_t weight) {
    if (weight < 0) {
        ShowUIConfigError(this, "QorWidget::SetVFlex() -- Vertical flex must be a positive value.");
        weight = 0;
    }
    if (uint8_t(weight) != m_vFlex) {
        m_vFlex = uint8_t(weight & kByteMask);
        // Stamped for the same reason as in SetHFlex.
        m_changedAt = ++s_layoutEpoch;
        SetState(kNeedsLayout, true);
    }
}

// The parent's list is not touched here, so a widget must be off that list before it is deleted;
// Remove sees to that.
QorWidget::~QorWidget() {
    while (m_children.Count() > 0) {
        QorWidget* child = m_children[m_children.Count() - 1];
        // Taken off the list before the deletion, so that nothing run by the child's destructor
        // finds it there.
        m_children.SetCount(m_children.Count() - 1);
        DeleteWidget(child);
    }
    ClearAnchors();
    ReplaceDataSource(nullptr);
    // Children and data source are gone by now, so the count reaches zero only when no widget is
    // left to use the shared tables.
    if (--g_living == 0) {
        WidgetStyleTable::Discard();
        UIKeywordTable::Release();
        HeapDelete(g_flexChain);
        g_flexChain = nullptr;
        ReleaseFlexChains();
    }
}

bool QorWidget::IsRoot() const {
    WidgetHost* host = Host();
    return m_kind == WidgetKind::kGuiRoot || (host != nullptr && host->RootWidget() == this);
}

bool QorWidget::IsChild(const QorWidget* widget) const {
    return widget != nullptr && widget->m_parent == this;
}

void QorWidget::MarkAnchoredForLayout() {
    // Spares the host lookup in the common case that nothing is anchored here.
    if (m_anchoredWidgets.Count() == 0) return;
    WidgetHost* host = Host();
    MarkAnchoredForLayout(host ? host->RootWidget() : nullptr);
}

void QorWidget::MarkAnchoredForLayout(QorWidget* root) {
    for (uint32_t i = 0; i < m_anchoredWidgets.Count(); ++i) {
        QorWidget* partner = m_anchoredWidgets[i].partner;
        if (partner != nullptr && partner->m_parent != this) partner->RequestLayout(root);
    }
}

// Returns 1 when the state changed and 0 when it was so already or was refused. The nested calls
// below come to an end because a bit that is already as asked returns early.
int32_t QorWidget::SetState(uint32_t bits, bool on) {
    if (bits == kToggled) {
        // Refuses clearing as well as setting: a widget that is not toggleable never gets past
        // this point with the toggled bit.
        if ((m_state & kToggleable) == 0) {
            ShowUIConfigError(this, "QorWidget::SetState() -- Widget is not 'toggleable' so it cannot assume a "
                                    "'toggled' state.");
            return 0;
        }
        if (m_kind != WidgetKind::kButton) {
            ShowUIConfigError(this, "QorWidget::SetState() -- Non-button widgets cannot assume a 'toggled' state.");
            return 0;
        }
    }
    // Done before the early return below: a widget may still be marked from before while the
    // root's mark has been cleared, and the root has to hear of the new request.
    if (bits == kNeedsLayout && on && m_kind != WidgetKind::kGuiRoot) {
        if (WidgetHost* host = Host()) {
            QorWidget* root = host->RootWidget();
            if (root != nullptr && root != this && (root->m_state & kNeedsLayout) == 0) root->SetState(kNeedsLayout, true);
        }
    }
    // For several bits at once, setting counts as done only when all are set, and clearing only
    // when all are clear.
    const bool already = on ? (m_state & bits) == bits : (m_state & bits) == 0;
    if (already) return 0;
    RawState(bits, on);
    m_changedAt = ++s_layoutEpoch;
    // Matches one exact bit. A call with several bits combined changes them all but falls to the
    // default, without side effects.
    switch (bits) {
    case kDisabled:
        // A disabled widget must keep neither the focus nor the dialog's capture. The cast matters
        // because a plain widget can also carry the dialog kind.
        if (on) {
            WidgetHost* host = Host();
            if (host != nullptr && host->FocusWidget() == this) FocusFromChild(0);
            if (auto* dialog = dynamic_cast<QorDlg*>(GetDialog(0)); dialog != nullptr && dialog != this)
                if (dialog->CapturedWidget() == this) dialog->SetCapturedWidget(nullptr);
        }
        SetState(kNeedsRedraw, true);
        break;
    case kFocused: SetState(kNeedsRedraw, true); break;
    case kToggled:
        SetState(kNeedsRedraw, true);
        if (m_parent) m_parent->SetState(kNeedsRedraw, true);
        break;
    case kVisible:
        // Hiding needs no layout of the widget itself, but the parent and the widgets anchored to
        // it are marked in both directions, as their places may depend on it.
        if (on) SetState(kNeedsLayout, true);
        MarkAnchoredForLayout();
        if (m_parent) m_parent->SetState(kNeedsLayout, true);
        if (WidgetHost* host = Host()) host->RequestPrepare();
        SetState(kNeedsRedraw, true);
        break;
    case kNeedsLayout:
        if (on) {
            // The old position no longer counts once layout is due.
            RawState(kPositioned, false);
            MarkAnchoredForLayout();
        }
        break;
    case kStateAffectsLayout: MarkAnchoredForLayout(); break;
    default: break;
    }
    return 1;
}

// Through the ancestors, one disabled widget on the way up is enough for "disabled", while
// "visible" needs every ancestor visible. For other bits the ancestors are ignored.
bool QorWidget::TestState(uint32_t bits, bool throughAncestors) const {
    if (throughAncestors && bits == kDisabled) {
        for (const QorWidget* w = this; w != nullptr; w = w->m_parent)
            if (w->m_state & kDisabled) return true;
        return false;
    }
    if ((m_state & bits) != bits) return false;
    if (throughAncestors && bits == kVisible) {
        for (const QorWidget* w = m_parent; w != nullptr; w = w->m_parent)
            if ((w->m_state & kVisible) == 0) return false;
    }
    return true;
}

void QorWidget::Initialize() {
    // Makes a second call harmless; otherwise the children would be created twice.
    if (m_state & kInitialized) return;
    InitializeLayout();
    CreateDataSource();
    UICfgDecl* d = Decl();
    const CWideString& style = d->GetString(Kw(UIKw::kStyle), Kw(UIKw::kEmptyText));
    // A "style" key names another declaration, whose children are made in place of this one's own.
    // When it is not found, none are made.
    UICfgDecl* source = style.IsEmpty() ? d : UICfgMgr::Instance().FindDecl(style);
    for (uint32_t i = 0; source != nullptr && i < source->ChildCount(); ++i) {
        UICfgDecl* child = source->Child(i);
        CreateWidget(child->Path(), child->Name(), this);
    }
    // Runs once the children exist, because its triples address widgets by name, and before they
    // are initialized themselves.
    StyleCustomization();
    const uint32_t n = GetChildCount();
    for (uint32_t i = 0; i < n; ++i)
        if (QorWidget* child = Child(i)) child->Initialize();
    SetState(kInitialized, true);
}

void QorWidget::SetText(const CWideString& text) {
    if (text.Equals(m_text)) return;
    m_text = text;
    // Asks for a redraw only; SetIcon below asks for a layout as well.
    SetState(kNeedsRedraw, true);
}

void QorWidget::SetIcon(const CWideString& name, int32_t second) {
    CWideString& target = second != 0 ? m_icon2 : m_icon;
    if (name.Equals(target)) return;
    target = name;
    SetState(kNeedsLayout, true);
    SetState(kNeedsRedraw, true);
}

void QorWidget::LoadRect() {
    const ShortRect r = Decl()->GetRect(Kw(UIKw::kRect), ShortRect{0, 0, 0, 0});
    // The key holds edges and SetRect takes a size: 10, 20, 110, 60 becomes position 10, 20 and
    // size 100 by 40.
    SetRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}


void QorWidget::CheckTimeout() {}

// Indices past the children continue into the data source's rows: with 3 children, index 5 is row
// 2. Callers must be ready for null.
QorWidget* QorWidget::Child(uint32_t index) {
    if (index < m_children.Count()) return m_children[index];
    if (m_dataSource != nullptr && m_dataSource->RowTemplate() != nullptr) {
        const uint32_t row = index - m_children.Count();
        if (row < m_dataSource->RowCount()) return m_dataSource->GetRowWidget(row);
    }
    ShowUIConfigError(this, "QorWidget::Child() -- Unable to return child at index %d.", int(index));
    return nullptr;
}

QorWidget* QorWidget::GetDialog(int32_t which) {
    // A dialog answers itself (the plain widget of kind 3 that stands for one as well).
    if (m_kind == WidgetKind::kDialog) return this;
    return m_parent ? m_parent->GetDialog(which) : nullptr;
}

// Looks at all direct children before going deeper, so a near match wins over an earlier but more
// deeply nested one.
QorWidget* QorWidget::FindChild(const CWideString& name, bool recursive) {
    const uint32_t n = GetChildCount();
    for (uint32_t i = 0; i < n; ++i) {
        QorWidget* child = Child(i);
        if (child != nullptr && child->m_name.Compare(name, true) == 0) return child;
    }
    if (!recursive) return nullptr;
    for (uint32_t i = 0; i < n; ++i) {
        QorWidget* child = Child(i);
        if (QorWidget* found = child ? child->FindChild(name, true) : nullptr) return found;
    }
    return nullptr;
}

QorWidget* QorWidget::GetChildByName(const CWideString& name, bool recursive) {
    if (QorWidget* found = FindChild(name, recursive)) return found;
    ShowUIConfigError(this, "Can't find widget named '%S'", name.GetBuffer());
    WidgetHost* host = Host();
    return host ? host->GetRootHolder() : nullptr;
}

QorWidget* QorWidget::FindChildByKind(uint8_t kind) {
    const uint32_t n = GetChildCount();
    for (uint32_t i = 0; i < n; ++i)
        if (QorWidget* child = Child(i); child != nullptr && child->m_kind == kind) return child;
    // As in FindChild, the direct children have precedence over their descendants.
    for (uint32_t i = 0; i < n; ++i)
        if (QorWidget* child = Child(i))
            if (QorWidget* found = child->FindChildByKind(kind)) return found;
    return nullptr;
}

void QorWidget::CollectTexts(VoiceCommandList& list) {
    const uint32_t n = GetChildCount();
    for (uint32_t i = 0; i < n; ++i)
        if (QorWidget* child = Child(i)) child->CollectTexts(list);
}

void QorWidget::AddVoiceCommandEntry(VoiceCommandList& list) {
    const CWideString& said = m_text.IsEmpty() ? m_altText : m_text;
    // Leaves before the children are visited, so nothing below an inactive or textless widget is
    // collected through this call.
    if (said.IsEmpty() || (m_state & kInactive)) return;
    VoiceCommandEntry entry;
    Language* language = GetLanguage();
    entry.text = language ? language->TranslateMarkedText(said) : said;
    entry.name = m_name;
    bool present = false;
    // A duplicate has both the same text and the same name; equal texts on differently named
    // widgets are both kept.
    for (uint32_t i = 0; i < list.Count() && !present; ++i)
        present = list.GetAt(i)->text.Equals(entry.text) && list.GetAt(i)->name.Equals(entry.name);
    if (!present) list.AppendCopy(&entry);
    // The children only: a class whose own collection adds this entry must not come back here.
    QorWidget::CollectTexts(list);
}

void QorWidget::BroadcastValue(int32_t) {}

int32_t QorWidget::QueryTree(int32_t) {
    return 0;
}

int32_t QorWidget::GetEditMode() {
    return 0;
}

void QorWidget::PreloadConfigs() {
    const uint32_t n = GetChildCount();
    for (uint32_t i = 0; i < n; ++i)
        if (QorWidget* child = Child(i)) child->PreloadConfigs();
}

void QorWidget::EnsureVisibility(QorWidget*) {
    // Each level only knows its own children: a container that cannot scroll asks to be shown itself,
    // which also brings the child it holds along.
    if (m_parent) m_parent->EnsureVisibility(this);
}

WidgetPoint QorWidget::GetChildOrigin() {
    return {0, 0};
}

WidgetPoint QorWidget::GetOrigin() {
    return m_parent ? m_parent->GetChildOrigin() : WidgetPoint{0, 0};
}

void QorWidget::SetCloseDlg(int32_t) {
    ShowUIConfigError(this, "QorWidget::SetCloseDlg() -- Function is not applicable to non-button widgets.");
}

void QorWidget::Click() {}

int32_t QorWidget::QueryFlag() {
    return 1;
}

int32_t QorWidget::IsPaintingToLayer() {
    return 0;
}

void QorWidget::SetPaintingToLayer(int32_t) {}

WidgetPoint QorWidget::GetScrollOffset() {
    return {0, 0};
}

void QorWidget::Activate() {}
void QorWidget::Deactivate() {}

int32_t QorWidget::InvokeHotKey(int32_t, int32_t) {
    return 0;
}

bool QorWidget::CanFocus() {
    // A hidden or disabled ancestor blocks the focus, but an inactive one does not: that bit is
    // tested on the widget alone.
    return TestState(kVisible, true) && (m_state & kInactive) == 0 && !TestState(kDisabled, true);
}

void QorWidget::RemoveChild(QorWidget* child) {
    const int32_t at = IndexOfChild(child);
    if (at < 0) return;
    // Closes the gap by shifting, which keeps the order of the remaining children. The child is
    // neither deleted nor told: its parent pointer stays.
    for (uint32_t i = uint32_t(at); i + 1 < m_children.Count(); ++i)
        m_children[i] = m_children[i + 1];
    m_children.SetCount(m_children.Count() - 1);
    SetState(kNeedsRedraw, true);
}

void QorWidget::Detach() {
    if (WidgetHost* host = Host()) host->ForgetWidget(this);
    // Nothing of the dialog may point at a widget that leaves: its hot keys, capture and soft keys.
    if (auto* dialog = dynamic_cast<QorDlg*>(GetDialog(0)); dialog != nullptr && dialog != this)
        dialog->ReleaseCapture(this);
    RawState(kInitialized, false);
    // The data source goes first, so the loop below has only real children to detach.
    ReplaceDataSource(nullptr);
    for (uint32_t i = m_children.Count(); i-- > 0;)
        m_children[i]->Detach();
}

void QorWidget::Reload() {
    UICfgDecl* d = Decl();
    m_background = d->GetString(Kw(UIKw::kBackground), Kw(UIKw::kEmptyText));
    const CWideString& icon = d->GetString(Kw(UIKw::kIcon), Kw(UIKw::kEmptyText));
    // A missing icon key keeps the present icon, whereas a missing background key above empties
    // the background. The draw type below keeps its present name by passing it as the default.
    if (!icon.IsEmpty()) SetIcon(icon, 0);
    SetDrawType(d->GetString(Kw(UIKw::kDrawtype), m_drawType));
    if (m_dataSource != nullptr) m_dataSource->SetRowStyle(d->GetString(Kw(UIKw::kDatasourcestyle), Kw(UIKw::kEmptyText)));
    // The old anchor records have to go before InitializeLayout sets the anchors up again, or they
    // would be there twice.
    for (uint32_t i = 0; i < m_children.Count(); ++i)
        m_children[i]->ClearAnchors();
    InitializeLayout();
    LoadRect();
    for (uint32_t i = 0; i < m_children.Count(); ++i)
        m_children[i]->Reload();
    SetState(kNeedsRedraw, true);
}

void QorWidget::Refresh() {
    // Refreshed before the count is taken, since the number of rows may change with it.
    if (m_dataSource != nullptr) m_dataSource->Refresh();
    for (uint32_t i = GetChildCount(); i-- > 0;)
        if (QorWidget* child = Child(i)) child->Refresh();
}

bool QorWidget::TakeRedraw() {
    bool any = (m_state & kNeedsRedraw) != 0;
    const uint32_t n = GetChildCount();
    // The child's call stands on the left of the "or" so that it always runs. The other way round,
    // the first marked child would end the calls, and later ones would keep their marks.
    for (uint32_t i = 0; i < n; ++i)
        if (QorWidget* child = Child(i)) any = child->TakeRedraw() || any;
    // Cleared without SetState, which would stamp the widget as changed and make flex chains
    // measured before look outdated.
    RawState(kNeedsRedraw, false);
    return any;
}

void QorWidget::OnDataRefreshed() {
    SetState(kNeedsRedraw, true);
}
void QorWidget::OnSelectionChanged() {
    SetState(kNeedsRedraw, true);
}
void QorWidget::OnRowCountChanged() {
    SetState(kNeedsRedraw, true);
}

int32_t QorWidget::IndexOfChild(const QorWidget* widget) const {
    for (uint32_t i = 0; i < m_children.Count(); ++i)
        if (m_children[i] == widget) return int32_t(i);
    return -1;
}

// With add false only the pointer is set. A former parent's list is left alone, and there is no
// check for a widget that is listed already.
void QorWidget::SetParent(QorWidget* parent, bool add) {
    m_parent = parent;
    AnchorGraphChanged();
    if (add && parent != nullptr) parent->m_children.Append(this);
}

void QorWidget::Remove() {
    WidgetHost* host = Host();
    // The host's root holder cannot be removed this way.
    if (host != nullptr && host->GetRootHolder() == this) return;
    Detach();
    if (m_parent) m_parent->RemoveChild(this);
    // With a host the object outlives this call, so one of its own handlers may remove it and
    // still return. Without a host it is destroyed at once and must not be touched afterwards.
    if (host != nullptr) host->QueueDeletion(this);
    else DeleteWidget(this);
}

void QorWidget::ForgetDeclarations() {
    // The next Decl() looks the declaration up again by path, which is how a widget gets to see a
    // document loaded anew.
    m_decl = nullptr;
    for (uint32_t i = 0; i < m_children.Count(); ++i)
        m_children[i]->ForgetDeclarations();
}

QorWidget* QorWidget::CloseOwningDialog() {
    // Starts at the parent, so a dialog that calls this closes the one around it, not itself. Null
    // means that there was none.
    for (QorWidget* w = m_parent; w != nullptr; w = w->m_parent) {
        if (w->m_kind == WidgetKind::kDialog) {
            w->Close(1, 1);
            return w;
        }
    }
    return nullptr;
}

void SetPooledWidgetRelease(PooledWidgetRelease release) {
    g_pooledRelease.store(release, std::memory_order_release);
}

void DeleteWidget(QorWidget* widget) {
    if (widget == nullptr) return;
    // Loaded once into a local, so that the pointer tested is the pointer called even if it is
    // replaced in between. The heap gets only widgets that the pool's owner did not claim.
    if (PooledWidgetRelease release = g_pooledRelease.load(std::memory_order_acquire); release && release(widget))
        return;
    HeapDelete(widget);
}

QorLabel::QorLabel(const CWideString& declPath) : QorWidget(WidgetKind::kLabel, declPath) {
    SetState(WidgetState::kInactive, true);
    // Read a second time because the base constructor has already applied its own default of 1. A
    // declaration that gives the key gets its value either way.
    SetState(WidgetState::kPenDraw, Decl()->GetInt(UIKeyword(UIKw::kPendraw), 0) != 0);
}
