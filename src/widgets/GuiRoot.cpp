#include "widgets/GuiRoot.h"

#include <algorithm>
#include <new>

#include "config/ConfigStore.h"
#include "dqorutil/CBlockPool.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/SafeSort.h"
#include "dqorutil/WideLiteral.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/StyleSheet.h"
#include "grfxengine/Surface.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "platform/kernel/Clock.h"
#include "widgets/ConfigHelper.h"
#include "widgets/GuiDrawContext.h"
#include "widgets/GuiDrawStyle.h"
#include "widgets/QorDlg.h"
#include "widgets/UICfgDecl.h"
#include "widgets/UICfgMgr.h"
#include "widgets/UIKeywordTable.h"
#include "widgets/UITimer.h"
#include "widgets/WidgetFactory.h"

using namespace WidgetState;

namespace {

GuiRoot* g_root = nullptr;

constexpr const char16_t* kErrorDialog = u"error";
constexpr const char16_t* kHolderName = u"ROOT";
constexpr const char16_t* kDefaultPane = u"Default";
constexpr const char* kGuiStyles = "guistyles";
constexpr const char16_t* kDefaultDrawStyle = u"default";
constexpr int32_t kNoSource = -1;
constexpr int32_t kNoParameter = -1;

using wideliteral::Wide;

template <class T> void RemoveAt(CDynArray<T>& array, uint32_t index) {
    const uint32_t n = array.Count();
    for (uint32_t i = index; i + 1 < n; ++i)
        array[i] = array[i + 1];
    array.SetCount(n - 1);
}

int ComparePointers(const void* a, const void* b) {
    const uintptr_t x = reinterpret_cast<uintptr_t>(*static_cast<QorWidget* const*>(a));
    const uintptr_t y = reinterpret_cast<uintptr_t>(*static_cast<QorWidget* const*>(b));
    return x < y ? -1 : (x > y ? 1 : 0);
}

DialogSteps* StepsOf(QorWidget* dialog) {
    return dynamic_cast<DialogSteps*>(dialog);
}

} // namespace

QorWidget* BuildPlainWidget(const CWideString& path, QorWidget* parent, bool layout) {
    QorWidget* widget = HeapNew<QorWidget>(WidgetKind::kCustom, path);
    if (widget == nullptr) return nullptr;
    widget->SetParent(parent, parent != nullptr);
    widget->LoadRect();
    widget->Initialize();
    if (layout) widget->LayoutChildren();
    return widget;
}

GuiRoot* GetGuiRoot() {
    return g_root;
}

int32_t UINoOperation(QorWidget* source, QorWidget*) {
    // The result is ignored; a pointer does not fit the 32-bit answer, so only its presence is told.
    return source != nullptr ? 1 : 0;
}

void BindBaseUIHandlers(GuiRoot* root, bool clear) {
    if (root == nullptr) return;
    if (clear) root->ClearUIFunctions();
    root->RegisterUIFunction(Wide(u"DefaultEvent"), UINoOperation);
    root->RegisterUIFunction(Wide(u"None"), UINoOperation);
}

GuiRoot::GuiRoot() : QorWidget(WidgetKind::kGuiRoot, CWideString()), m_manager(::GetSurfaceMgr()) {
    Construct();
}

GuiRoot::GuiRoot(CQorSurfaceMgr* manager) : QorWidget(WidgetKind::kGuiRoot, CWideString()), m_manager(manager) {
    Construct();
}

void GuiRoot::Construct() {
    m_functions.AllocBuckets();
    m_labelPool = HeapNew<CBlockPool>(uint32_t(sizeof(QorLabel)), CSyncLock::kNone, kLabelPoolBlock);
    if (!TestState(kModal, false)) RawState(kModal, true);
    g_root = this;
    SetWidgetHost(this);
    RawState(kPenDraw, false);

    if (ConfigStore* store = GetConfigStore())
        m_memoryDiagnostics = store->GetInt("Internal", "DisplayMemoryDiagnostics") != 0 ? 1 : 0;

    if (m_manager != nullptr) m_display = m_manager->GetDisplayInfo(false);
    const int32_t width = LogicalWidth(m_display), height = LogicalHeight(m_display);
    QorWidget::SetRect(0, 0, width, height);

    m_styleTable = StyleTable::Load(kGuiStyles);
    if (m_styleTable != nullptr) m_styleNames = StyleIndex::Create(*m_styleTable);

    if (m_manager != nullptr && width > 0 && height > 0) {
        m_surface = m_manager->CreateSizedSurface(width, height);
        if (m_surface != nullptr) m_surface->FillRectColor(nullptr, kSurfaceFill, 0, nullptr);
    }
    m_drawContext = HeapNew<GuiDrawContext>(m_surface);
    if (m_drawContext != nullptr) m_drawContext->SetStyleTable(m_styleTable, m_styleNames);
    m_drawStyles = HeapNew<GuiDrawStyleSheet>(m_drawContext);
    if (m_drawStyles != nullptr) {
        CWideString name;
        name.Assign(kDefaultDrawStyle);
        m_defaultDrawStyle = HeapNew<GuiDrawStyleScope>(name, m_drawStyles);
    }

    m_ready.Set();
    m_busy.store(false, std::memory_order_release);
    m_seconds = 0;
    m_dialogsAllowed = true;
    ConstructServices();
}

GuiRoot::~GuiRoot() {
    DestroyServices();
    while (m_busy.load(std::memory_order_acquire))
        platform::Sleep(kBusyPollMs);
    for (uint32_t i = GetChildCount(); i-- > 0;) {
        QorWidget* child = Child(i);
        if (child == nullptr || child == m_holder) continue;
        child->Detach();
        if (QorWidget* parent = child->Parent()) parent->RemoveChild(child);
        m_deletions.Append(child);
    }
    m_dialogs.SetCount(0);
    m_rootPane = nullptr;
    FlushDeletions();
    if (g_root == this) g_root = nullptr;
    if (GetWidgetHost() == this) SetWidgetHost(nullptr);

    HeapDelete(m_defaultDrawStyle);
    HeapDelete(m_drawStyles);
    if (m_drawContext != nullptr) m_drawContext->Release();
    if (m_styleNames != nullptr) m_styleNames->Release();
    if (m_styleTable != nullptr) m_styleTable->Release();
    UICfgMgr::DeleteBuiltInstance();
    delete m_surface;
    if (m_holder != nullptr) {
        RemoveChild(m_holder);
        m_holder->~QorWidget();
        m_labelPool->Free(m_holder);
        m_holder = nullptr;
    }
    HeapDelete(m_labelPool);
    m_functions.Destroy();
}

// ---- the dialog stack ----

namespace {

// A dialog is named by its document, and documents are found whatever the case or accents of the
// name asked for; a look-up by dialog name must agree, or a page opened as "Route" is never found
// again (wizards close their pages by the names they were declared with).
bool SameDialogName(const QorWidget* dialog, const CWideString& name) {
    return dialog->Name().Compare(name, true) == 0;
}

} // namespace

QorWidget* GuiRoot::FindDialog(const CWideString& name) {
    for (uint32_t i = 0; i < m_dialogs.Count(); ++i)
        if (QorWidget* d = m_dialogs[i]; d != nullptr && SameDialogName(d, name)) return d;
    return nullptr;
}

QorWidget* GuiRoot::GetTopDialog(bool includeOverlays) {
    for (uint32_t i = m_dialogs.Count(); i-- > 0;) {
        QorWidget* d = m_dialogs[i];
        if (includeOverlays) return d;
        if (d != nullptr && !d->TestState(kOverlay, false)) return d;
    }
    return nullptr;
}

QorWidget* GuiRoot::FindUnstackedDialog(const CWideString& name) {
    for (uint32_t i = 0; i < GetChildCount(); ++i) {
        QorWidget* child = Child(i);
        if (IsDialog(child) && SameDialogName(child, name) && m_dialogs.Find(child) < 0) return child;
    }
    return nullptr;
}

void GuiRoot::RemoveFromStack(QorWidget* dialog) {
    for (uint32_t i = m_dialogs.Count(); i-- > 0;)
        if (m_dialogs[i] == dialog) RemoveAt(m_dialogs, i);
}

QorWidget* GuiRoot::CreateDialog(const CWideString& name) {
    if (QorWidget* found = FindDialog(name)) return found;
    QorWidget* made = CreateWidget(name, name, this);
    if (made != nullptr && made->Kind() != WidgetKind::kDialog) {
        made->Detach();
        RemoveChild(made);
        HeapDelete(made);
        made = nullptr;
    }
    if (made == nullptr) {
        const CWideString error = Wide(kErrorDialog);
        // Without an "error" dialog there is nothing left to fall back on.
        if (name.Equals(error)) {
            ShowUIConfigError(this, "GuiRoot::CreateDialog() -- The error dialog cannot be made.");
            return nullptr;
        }
        made = CreateDialog(error);
        if (made == nullptr) return nullptr;
        made->SetName(name);
    }
    made->Initialize();
    LayoutChildren();
    return made;
}

void GuiRoot::ShowStep(QorWidget* dialog, bool created) {
    if (DialogSteps* steps = StepsOf(dialog)) steps->OnShown(created);
    else dialog->SetState(kVisible, true);
}

QorWidget* GuiRoot::ShowDialog(const CWideString& name, bool refreshFirst) {
    if (!m_dialogsAllowed) return nullptr;
    QorWidget* d = FindDialog(name);
    QorWidget* top = GetTopDialog(true);
    if (refreshFirst && top != nullptr && !SameDialogName(top, name) && top->TestState(kVisible, false))
        UpdateScreen();
    bool created = false;
    // A dialog closed without unload stays a child of the root and comes back by its name.
    if (d == nullptr) d = FindUnstackedDialog(name);
    if (d == nullptr) {
        d = CreateDialog(name);
        if (d == nullptr) return nullptr;
        created = true;
    }
    if (top != nullptr && top != d) m_prepareRequest.store(true);
    RemoveFromStack(d);
    m_dialogs.Append(d);
    if (m_focus != nullptr && top != d) SetFocusWidget(nullptr);
    if (m_dialogs.Count() > kMaxStackedDialogs) {
        // The dialog just above the bottom one leaves; closed with its unload so that nothing of it
        // (listeners, hot keys) stays alive out of reach.
        QorWidget* evicted = m_dialogs[1];
        RemoveAt(m_dialogs, 1);
        CloseDialog(evicted, 1, 0);
    }
    bool stillVisible = true;
    for (uint32_t i = m_dialogs.Count(); i-- > 0;) {
        QorWidget* dialog = m_dialogs[i];
        if (dialog == nullptr) continue;
        if (!stillVisible) {
            dialog->SetState(kVisible, false);
        } else if (dialog->TestState(kOverlay, false)) {
            if (i > 0 && m_dialogs[i - 1] != nullptr) m_dialogs[i - 1]->SetState(kVisible, true);
        } else {
            stillVisible = false;
        }
    }
    if (m_manager != nullptr) m_manager->ShowWaitCursor(false);
    ShowStep(d, created);
    return d;
}

int32_t GuiRoot::RunDialog(const CWideString& name) {
    if (FindDialog(name) != nullptr) return -1;
    QorWidget* d = ShowDialog(name, true);
    return d != nullptr ? RunModal(d) : -1;
}

void GuiRoot::CloseDialog(QorWidget* dialog, int32_t runUnload, int32_t showNewTop) {
    m_pointerTarget = nullptr;
    if (!IsDialog(dialog)) return;
    QorWidget* previousTop = GetTopDialog(true);
    if (runUnload) {
        UICfgDecl* decl = dialog->Decl();
        const CWideString unload =
            decl ? decl->GetString(UIKeyword(UIKw::kOnunload), UIKeyword(UIKw::kEmptyText)) : CWideString();
        if (!unload.IsEmpty()) {
            if (UIFunction function = GetUIFunction(unload)) {
                function(dialog, dialog);
            } else {
                ShowUIConfigError(dialog, "Invalid OnUnload function in %s: %s", dialog->Name().GetNarrowText(),
                                  unload.GetNarrowText());
            }
        }
    }
    if (m_focus != nullptr && m_focus->GetDialog(0) == dialog) SetFocusWidget(nullptr);
    RemoveFromStack(dialog);
    if (runUnload && dialog != m_holder) {
        dialog->Detach();
        if (QorWidget* parent = dialog->Parent()) parent->RemoveChild(dialog);
        QueueDeletion(dialog);
    }
    if (showNewTop && m_dialogs.Count() > 0 && GetTopDialog(true) != previousTop) {
        if (QorWidget* top = GetTopDialog(true)) ShowDialog(top->Name(), true);
    }
}

// ---- functions, focus and pointer ----

UIFunction GuiRoot::GetUIFunction(const CWideString& name) {
    if (name.IsEmpty()) return nullptr;
    if (StrHashMap::Node* node = m_functions.Find(name)) return reinterpret_cast<UIFunction>(node->value);
    if (StrHashMap::Node* fallback = m_functions.Find(Wide(u"DefaultEvent")))
        return reinterpret_cast<UIFunction>(fallback->value);
    return nullptr;
}

void GuiRoot::RegisterUIFunction(const CWideString& name, UIFunction function) {
    if (name.IsEmpty()) return;
    const uintptr_t value = reinterpret_cast<uintptr_t>(function);
    if (StrHashMap::Node* node = m_functions.Find(name)) node->value = value;
    else m_functions.Insert(name, value);
}

bool GuiRoot::InsertUIFunction(const CWideString& name, UIFunction function) {
    if (name.IsEmpty()) return false;
    return m_functions.Insert(name, reinterpret_cast<uintptr_t>(function)) != nullptr;
}

void GuiRoot::ClearUIFunctions() {
    m_functions.Clear();
}

void GuiRoot::SendEvent(QorWidget* widget, uint32_t code, const UIEvent* copyOf) {
    UIEvent event{code, kNoSource, kNoParameter, platform::GetTickCount(), {0, 0}};
    if (copyOf != nullptr) {
        event = *copyOf;
        event.code = code;
        const WidgetPoint origin = widget->GetAbsolutePosition();
        event.point.x -= origin.x;
        event.point.y -= origin.y;
    }
    widget->HandleEvent(event);
}

bool GuiRoot::SetFocusWidget(QorWidget* widget) {
    if (widget == m_focus) return true;
    if (widget != nullptr && !widget->CanFocus()) return false;
    QorWidget* old = m_focus;
    m_focus = widget;
    if (old != nullptr) SendEvent(old, GuiEvent::kFocusLost, nullptr);
    if (m_focus != nullptr && m_focus == widget) {
        if (QorWidget* parent = widget->Parent()) parent->EnsureVisibility(widget);
        if (m_focus == widget) SendEvent(widget, GuiEvent::kFocusGained, nullptr);
    }
    return m_focus == widget;
}

void GuiRoot::HandlePointerEvent(const UIEvent& event) {
    const WidgetPoint point{int16_t(event.point.x), int16_t(event.point.y)};
    if (m_openPopup != nullptr) {
        const ShortRect r = m_openPopup->PopupScreenRect();
        if (point.x < r.left || point.x > r.right || point.y < r.top || point.y > r.bottom) {
            m_openPopup->ChooseFromPopup();
            return;
        }
    }
    QorWidget* hit = nullptr;
    QorWidget* hitDialog = nullptr;
    for (uint32_t i = m_dialogs.Count(); i-- > 0;) {
        QorWidget* dialog = m_dialogs[i];
        if (dialog == nullptr) continue;
        hit = dialog->HitTest(point);
        if (hit != nullptr) {
            hitDialog = dialog;
            break;
        }
        if (IsDialog(dialog)) {
            DialogSteps* steps = StepsOf(dialog);
            if (steps != nullptr && steps->OnUnhandledTap(event) == 0) break;
        }
    }
    if (m_pointerTarget != nullptr && m_pointerTarget != hit) {
        QorWidget* target = m_pointerTarget;
        m_pointerTarget = nullptr;
        SendEvent(target, GuiEvent::kPointerLeft, &event);
    }
    if (hit == nullptr) return;
    if (DialogSteps* steps = StepsOf(hitDialog)) steps->RestartAutoClose(m_seconds);
    const uint32_t code = event.code;
    if (code == GuiEvent::kPointerCancel36 || code == GuiEvent::kPointerEnd45 || code == GuiEvent::kPointerRelease)
        m_pointerTarget = nullptr;
    else m_pointerTarget = hit;
    SendEvent(hit, code, &event);
    if (m_memoryDiagnostics) m_lastTouched = hit->Name();
}

// ---- the paint cycle ----

void GuiRoot::RegisterLayer(GuiLayer* layer) {
    if (layer != nullptr && m_layers.Find(layer) < 0) m_layers.Append(layer);
}

void GuiRoot::UnregisterLayer(GuiLayer* layer) {
    const int at = m_layers.Find(layer);
    if (at >= 0) RemoveAt(m_layers, uint32_t(at));
}

void GuiRoot::RunLayerPass(bool prepare) {
    // The drawing thread reads the same layers.
    if (m_manager != nullptr) m_manager->Pause();
    for (uint32_t i = 0; i < m_layers.Count(); ++i) {
        if (prepare) m_layers[i]->Prepare();
        else m_layers[i]->RenderIfRequested();
    }
    if (m_manager != nullptr) m_manager->Resume();
    m_layersChanged = true;
}

void GuiRoot::PaintDialogs(const ShortRect* area) {
    if (m_surface == nullptr || m_drawContext == nullptr) return;
    const Rect whole{0, 0, m_surface->GetWidth(), m_surface->GetHeight()};
    ShortRect screen{0, 0, int16_t(whole.right), int16_t(whole.bottom)};
    if (area != nullptr) {
        // The context takes its clip from the target's at each push.
        const Rect clip{area->left, area->top, area->right, area->bottom};
        m_surface->SetClipRect(&clip);
        screen = *area;
    }
    // The root's children are laid out in screen coordinates: each paints from the origin 0, 0.
    auto paint = [this, &screen](QorWidget* widget) {
        if (widget == nullptr || !widget->TestState(kVisible, false)) return;
        m_drawContext->PushState(m_surface);
        widget->Paint(m_drawContext, screen);
        m_drawContext->PopState();
    };
    // The screen starts from the root's fill, so that a dialog closed or smaller than the screen leaves
    // no part of an earlier one behind. The pane draws only its own widgets, and last: its diagnostic
    // and status widgets sit over every screen.
    const Rect under{screen.left, screen.top, screen.right, screen.bottom};
    m_surface->FillRectColor(&under, kSurfaceFill, 0, nullptr);
    for (uint32_t i = 0; i < m_dialogs.Count(); ++i)
        paint(m_dialogs[i]);
    paint(m_rootPane);
    m_surface->SetClipRect(&whole);
}

void GuiRoot::Present() {
    if (m_manager != nullptr && m_surface != nullptr) m_manager->PresentSurface(m_surface, 0);
}

bool GuiRoot::UpdateScreen() {
    LayoutChildren();
    // Taken before the pass: a request made during it (a motion finishing) waits for the next cycle.
    if (m_prepareRequest.exchange(false)) RunLayerPass(true);
    const bool redraw = TakeRedraw();
    if (m_renderRequest) {
        RunLayerPass(false);
        m_renderRequest = false;
    }
    UICfgMgr* configs = UICfgMgr::Current();
    bool painted = false;
    if (redraw || m_forceRepaint) {
        if (configs != nullptr) configs->PausePreload(false, false);
        PaintDialogs();
        PresentAndCapture();
        m_forceRepaint = false;
        painted = true;
    } else if (m_layersChanged) {
        if (configs != nullptr) configs->PausePreload(false, false);
        Present();
    }
    m_layersChanged = false;
    if (configs != nullptr && configs->PendingCount() > 0) configs->ResumePreload();
    return painted;
}

void GuiRoot::QueueDeletion(QorWidget* widget) {
    if (widget == nullptr) return;
    if (m_deletions.Append(widget) == CDynArray<QorWidget*>::kFailed) DeleteWidget(widget);
}

void GuiRoot::FlushDeletions() {
    if (m_deletions.Count() > 1) {
        SortElements(m_deletions.Data(), m_deletions.Count(), sizeof(QorWidget*), ComparePointers);
        uint32_t kept = 0;
        for (uint32_t i = 0; i < m_deletions.Count(); ++i)
            if (kept == 0 || m_deletions[kept - 1] != m_deletions[i]) m_deletions[kept++] = m_deletions[i];
        m_deletions.SetCount(kept);
    }
    // Destructors may queue more, also widgets deleted already in this flush: each goes once.
    CDynArray<QorWidget*> deleted{8};
    while (m_deletions.Count() > 0) {
        QorWidget* widget = m_deletions[0];
        RemoveAt(m_deletions, 0);
        if (widget == nullptr || widget == m_holder || deleted.Find(widget) >= 0) continue;
        deleted.Append(widget);
        if (widget == m_rootPane) m_rootPane = nullptr;
        if (m_labelPool != nullptr && m_labelPool->HoldsBlock(widget)) {
            widget->~QorWidget();
            m_labelPool->Free(widget);
        } else {
            DeleteWidget(widget);
        }
    }
}

void GuiRoot::ForgetWidget(QorWidget* widget) {
    if (m_focus == widget) m_focus = nullptr;
    if (m_pointerTarget == widget) m_pointerTarget = nullptr;
    if (m_uiTimer != nullptr) m_uiTimer->ForgetTarget(widget);
}

QorWidget* GuiRoot::GetRootPane() {
    if (m_rootPane != nullptr) return m_rootPane;
    CWideString name;
    if (ConfigStore* store = GetConfigStore()) {
        char text[256];
        if (store->GetString("Application", "RootWidgetPane", text, sizeof text) == 1)
            name.AssignNarrow(text);
    }
    if (name.IsEmpty()) name = Wide(kDefaultPane);
    QorRootPane* pane = HeapNew<QorRootPane>(name);
    if (pane == nullptr) return nullptr;
    pane->SetParent(this, true);
    pane->LoadRect();
    pane->Initialize();
    pane->SetState(kVisible, true);
    m_rootPane = pane;
    return pane;
}

QorWidget* GuiRoot::GetRootHolder(bool make) {
    if (m_holder != nullptr || !make || m_labelPool == nullptr) return m_holder;
    void* block = m_labelPool->Alloc();
    if (block == nullptr) return nullptr;
    m_holder = new (block) QorLabel(CWideString());
    m_holder->SetParent(this, true);
    m_holder->SetName(Wide(kHolderName));
    m_holder->Initialize();
    return m_holder;
}

QorLabel* GuiRoot::NewPoolLabel() {
    void* block = m_labelPool != nullptr ? m_labelPool->Alloc() : nullptr;
    return block != nullptr ? new (block) QorLabel(CWideString()) : nullptr;
}

// ---- replaced operations ----

void GuiRoot::Initialize() {
    RawState(kInitialized, true);
}

void GuiRoot::SetRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    QorWidget::SetRect(x, y, w, h);
    for (uint32_t i = 0; i < m_dialogs.Count(); ++i) {
        QorWidget* d = m_dialogs[i];
        if (d == nullptr) continue;
        if (d->TestState(kOverlay, false)) d->LoadRect();
        else d->SetRect(x, y, w, h);
    }
}

void GuiRoot::Close(int32_t, int32_t) {
    RawState(kInitialized, false);
    HeapDelete(this);
}

int32_t GuiRoot::LayoutChildren() {
    if (!TestState(kNeedsLayout, false)) return 0;
    const int32_t result = QorWidget::LayoutChildren();
    if (m_rootPane != nullptr) {
        m_rootPane->LayoutChildren();
        m_rootPane->SetState(kNeedsLayout, false);
        m_rootPane->SetState(kPositioned, true);
    }
    SetState(kNeedsLayout, false);
    SetState(kPositioned, true);
    return result;
}

void GuiRoot::Reload() {
    for (uint32_t i = 0; i < m_dialogs.Count(); ++i)
        if (m_dialogs[i] != nullptr) m_dialogs[i]->Reload();
}

void GuiRoot::Refresh() {
    for (uint32_t i = m_dialogs.Count(); i-- > 0;)
        if (m_dialogs[i] != nullptr) m_dialogs[i]->Refresh();
}

bool GuiRoot::TakeRedraw() {
    bool redraw = TestState(kNeedsRedraw, false);
    for (uint32_t i = 0; i < m_dialogs.Count(); ++i)
        if (m_dialogs[i] != nullptr) redraw = m_dialogs[i]->TakeRedraw() || redraw;
    // The pane's diagnostics change on their own (each second): they are painted over the dialogs.
    if (m_rootPane != nullptr) redraw = m_rootPane->TakeRedraw() || redraw;
    for (uint32_t i = 0; i < m_deletions.Count(); ++i)
        if (m_deletions[i] != nullptr) m_deletions[i]->TakeRedraw();
    RawState(kNeedsRedraw, false);
    return redraw;
}

// ---- what the application supplies ----

void GuiRoot::PostAppEvent(int32_t, int32_t) {}

int32_t GuiRoot::RunModal(QorWidget*) {
    return -1;
}

void GuiRoot::EndModal(QorWidget*, int32_t) {}

int32_t GuiRoot::DeferEvent(int32_t code, int32_t param, int32_t x, int32_t y) {
    const uint32_t count = m_deferred.Append(DeferredEvent{code, param, x, y});
    return count == CDynArray<DeferredEvent>::kFailed ? -1 : int32_t(count);
}

void GuiRoot::PostDeferredEvents() {
    CDynArray<DeferredEvent> kept{8};
    kept.TakeOver(m_deferred);
    for (uint32_t i = 0; i < kept.Count(); ++i)
        PostAppEvent(kept[i].code, kept[i].param);
}

void GuiRoot::GetClipboardText(int32_t out[2]) {
    out[0] = 0;
    out[1] = 0;
}

void GuiRoot::GetBoundSettingValues(const CWideString&, CDynArray<int32_t>* values) {
    if (values == nullptr) return;
    values->SetCount(0);
    values->Append(-1);
}

int32_t GuiRoot::ApplyBoundSetting(const CWideString&, int32_t) {
    return 0;
}

int32_t GuiRoot::ApplyBoundSetting(const CWideString& widgetName, const CDynArray<int32_t>& values) {
    return ApplyBoundSetting(widgetName, values[0]);
}

void GuiRoot::AddMapWidget(QorWidget* widget) {
    if (widget == nullptr || m_mapWidgets.Find(widget) >= 0) return;
    m_mapWidgets.Append(widget);
}

void GuiRoot::RemoveMapWidget(QorWidget* widget) {
    const int at = m_mapWidgets.Find(widget);
    if (at < 0) return;
    for (uint32_t i = uint32_t(at); i + 1 < m_mapWidgets.Count(); ++i)
        m_mapWidgets[i] = m_mapWidgets[i + 1];
    m_mapWidgets.SetCount(m_mapWidgets.Count() - 1);
}
