/*
 * Runs wizards, sequences of dialogs declared in the configuration, as a stack in m_running whose
 * last entry is current. StartWizard_Internal pushes an instance and calls Next; Next and Back
 * walk its page list, ask for dialogs over the event bus and enter subwizards, whose names start
 * with '*'. A subwizard that runs off either end is parked in its parent for re-entry, while a
 * top-level wizard goes through Finish or Cancel to EndWizard, which deletes it. Wizard functions
 * and pages can end a wizard, so an instance must be looked up again after calling them.
 */
#include "widgets/WizMgrBase.h"

#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/TextCompare.h"
#include "dqorutil/WideStringArray.h"
#include "widgets/ConfigHelper.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"
#include "widgets/UICfgDecl.h"
#include "widgets/UICfgMgr.h"
#include "widgets/UIKeywordTable.h"

namespace {

// The event-bus event that asks the application to show a dialog by name.
constexpr uint32_t kEventShowDialog = 2;

const CWideString& Kw(UIKw entry) {
    return UIKeyword(entry);
}

bool IsSubwizardName(const CWideString& name) {
    return name.GetLength() > 0 && name.GetBuffer()[0] == u'*';
}

// Keeps the order of the rest, which m_running depends on because neighbours there are parent and
// child. Only the slot goes; the object stays alive and belongs to the caller.
template <class T> void RemoveElement(CDynArray<T*>& array, T* element) {
    const int at = array.Find(element);
    if (at < 0) return;
    for (uint32_t i = uint32_t(at) + 1; i < array.Count(); ++i)
        array[i - 1] = array[i];
    array.SetCount(array.Count() - 1);
}

bool ContainsExactly(const OwnedPtrArray<CWideString>& names, const CWideString& name) {
    for (uint32_t i = 0; i < names.Count(); ++i)
        if (const CWideString* n = names.GetAt(i); n != nullptr && n->Equals(name)) return true;
    return false;
}

// A text the declaration leaves "<BLANK>" stands for nothing.
CWideString Unblank(const CWideString& value) {
    return value.Equals(Kw(UIKw::kBlank)) ? CWideString() : value;
}

} // namespace

// Appends to out, and the limit counts what out already holds. Only spaces separate names, and
// runs of them add nothing: for "a  *b" the passes start at 0, 2 and 3, and the middle one finds
// an empty piece.
void SplitPageNames(const CWideString& text, OwnedPtrArray<CWideString>& out) {
    const char16_t* units = text.GetBuffer();
    const uint32_t length = text.GetLength();
    uint32_t start = 0;
    while (start < length && out.Count() < WizardInstance::kMaxPieces) {
        uint32_t end = start;
        while (end < length && units[end] != u' ')
            ++end;
        if (end > start) {
            CWideString piece;
            piece.Assign(units + start, int32_t(end - start));
            AddString(out, piece);
        }
        start = end + 1;
    }
}

// ---- WizardInstance ----

WizardInstance::WizardInstance(const WizardDecl& decl) : declaration(decl) {
    // The run works on this split list, so ApplyFork can cut and extend it while the declaration's
    // text stays as it was.
    SplitPageNames(declaration.pages, pages);
}

WizardInstance::~WizardInstance() {
    // Tells a RunModal frame still on the stack that its instance is gone.
    if (m_runAlive != nullptr) *m_runAlive = false;
    // Parked subwizards belong to this instance, and deleting one deletes those parked in it in
    // turn.
    for (uint32_t i = 0; i < parked.Count(); ++i)
        HeapDelete(parked[i]);
    parked.SetCount(0);
}

bool WizardInstance::IsSubwizard() const {
    return IsSubwizardName(declaration.name);
}

// Null marks both ends of the walk: Next and Back take it as the sign to leave the wizard.
const CWideString* WizardInstance::PageAt(int32_t i) const {
    return i >= 0 && i < PageCount() ? pages.GetAt(uint32_t(i)) : nullptr;
}

// Blocks in a nested run of the root until EndWizard ends it through modalLabel. The label is no
// page, just the handle of that run. Answers kNotRun without a root or label, or when a modal run
// is already under way.
int32_t WizardInstance::RunModal() {
    if (modalLabel != nullptr) return WizardResult::kNotRun;
    GuiRoot* root = GetGuiRoot();
    QorLabel* label = root != nullptr ? root->NewPoolLabel() : nullptr;
    if (label == nullptr) return WizardResult::kNotRun;
    label->SetName(CWideString::Concat(Kw(UIKw::kWizardSpace), declaration.declPath));
    modalLabel = label;
    // EndWizard deletes this instance from inside the nested run: after it returns only what lives on
    // this frame may be used.
    bool alive = true;
    m_runAlive = &alive;
    const int32_t result = root->RunModal(label);
    if (alive) {
        // If the instance outlives the run, the pointer to this frame's flag must go, or the
        // destructor would later write into a dead stack frame.
        m_runAlive = nullptr;
        modalLabel = nullptr;
    }
    // Both root and label are locals, so this works whether or not the instance still exists.
    root->QueueDeletion(label);
    return result;
}

// Ownership passes to the caller, which has to put the instance back on the running stack or
// delete it.
WizardInstance* WizardInstance::TakeParkedSubwizard(const CWideString& name) {
    for (uint32_t i = 0; i < parked.Count(); ++i) {
        WizardInstance* sub = parked[i];
        if (sub == nullptr || !sub->declaration.name.Equals(name)) continue;
        RemoveElement(parked, sub);
        return sub;
    }
    return nullptr;
}

void WizardInstance::ApplyFork(const CWideString& forkName) {
    // Pages up to and including the current one stay. At index 1 of five pages keep is 2: entries
    // 2 to 4 are dropped and the fork's pages follow the current one.
    const int32_t keep = pageIndex + 1 < 0 ? 0 : pageIndex + 1;
    if (uint32_t(keep) < pages.Count()) pages.ClearFrom(uint32_t(keep));
    // This name only cuts the list, which makes the current page the last.
    if (forkName.Equals(Kw(UIKw::kNone))) return;
    UICfgDecl* decl = UICfgMgr::Instance().FindDecl(declaration.declPath);
    const CWideString value = decl != nullptr ? decl->GetString(forkName, Kw(UIKw::kERROR)) : Kw(UIKw::kERROR);
    if (value.Equals(Kw(UIKw::kERROR)))
        ShowUIConfigError(nullptr, "WizMgr: Can't find fork named '%S'", forkName.GetBuffer());
    SplitPageNames(value, pages);
}

void WizardInstance::CloseVisitedPages(GuiRoot* root) {
    if (root != nullptr) {
        for (uint32_t i = 0; i < visited.Count(); ++i) {
            const CWideString* name = visited.GetAt(i);
            if (name == nullptr) continue;
            // Visited names without an open dialog are passed over; Next also records subwizard
            // entries and pages that were skipped.
            if (QorWidget* dialog = root->FindDialog(*name)) dialog->Close(1, 0);
        }
    }
    // Pages of subwizards already left can still be open, so the parked ones are closed down too.
    for (uint32_t i = 0; i < parked.Count(); ++i)
        if (parked[i] != nullptr) parked[i]->CloseVisitedPages(root);
}

bool WizardInstance::HasPage(const CWideString& name) const {
    return ContainsExactly(pages, name);
}

bool WizardInstance::HasVisited(const CWideString& name) const {
    return ContainsExactly(visited, name);
}

// ---- WizMgrBase ----

WizMgrBase::WizMgrBase() {
    m_definitions.AllocBuckets();
    ReadDeclarations();
}

WizMgrBase::~WizMgrBase() {
    // Running wizards are dropped here without calling their finish or cancel functions.
    for (uint32_t i = 0; i < m_running.Count(); ++i)
        HeapDelete(m_running[i]);
    m_running.SetCount(0);
    // The map holds the definitions as plain integers, so they have to be freed by hand before it
    // drops its nodes.
    for (uint32_t b = 0; b < m_definitions.BucketCount(); ++b)
        for (StrHashMap::Node* node = m_definitions.BucketHead(b); node != nullptr; node = node->next)
            HeapDelete(reinterpret_cast<WizardDecl*>(node->value));
    m_definitions.Destroy();
}

void WizMgrBase::ReadDeclarations() {
    UICfgMgr& configs = UICfgMgr::Instance();
    UICfgDecl* root = configs.FindDecl(Kw(UIKw::kWizMgr));
    if (root == nullptr) return;
    const CWideString& empty = Kw(UIKw::kEmptyText);
    for (uint32_t i = 0; i < root->ChildCount(); ++i) {
        const UICfgDecl* child = root->Child(i);
        if (child == nullptr) continue;
        UICfgDecl* decl = configs.FindDecl(child->Path());
        if (decl == nullptr) continue;
        const CWideString& name = child->Name();
        // Declaration names are case-insensitive.
        if (CompareFoldedText(name.GetBuffer(), Kw(UIKw::kWizMgr).GetBuffer()) == 0) {
            // The child that bears the manager's own name is not a wizard: it gives the default
            // button texts and icons.
            m_nextIcon = decl->GetString(Kw(UIKw::kNexticon), empty);
            m_nextText = decl->GetString(Kw(UIKw::kNexttext), Kw(UIKw::kNext));
            m_finishIcon = decl->GetString(Kw(UIKw::kFinishicon), empty);
            m_finishText = decl->GetString(Kw(UIKw::kFinishtext), Kw(UIKw::kFinish));
            continue;
        }
        WizardDecl wizard;
        wizard.name = name;
        wizard.declPath = child->Path();
        wizard.pages = decl->GetString(Kw(UIKw::kPages), Kw(UIKw::kERROR));
        wizard.onFinish = decl->GetString(Kw(UIKw::kOnfinish), empty);
        wizard.onCancel = decl->GetString(Kw(UIKw::kOncancel), empty);
        wizard.onStart = decl->GetString(Kw(UIKw::kOnstart), empty);
        wizard.finishText = decl->GetString(Kw(UIKw::kFinishtext), empty);
        wizard.finishIcon = decl->GetString(Kw(UIKw::kFinishicon), empty);
        // A subwizard reaching either end is parked and the walk goes on in its parent. The
        // mistake is reported, but the declaration is stored all the same.
        if (IsSubwizardName(name) && (!wizard.onFinish.IsEmpty() || !wizard.onCancel.IsEmpty()))
            ShowUIConfigError(nullptr, "WizMgrBase::WizMgrBase -- Subwizard '%s' cannot have OnFinish or OnCancel",
                              name.GetNarrowText());
        // The first declaration of a name wins.
        if (m_definitions.Find(name) != nullptr) continue;
        WizardDecl* stored = HeapNew<WizardDecl>(wizard);
        if (stored == nullptr) continue;
        if (m_definitions.Insert(name, uintptr_t(stored)) == nullptr) HeapDelete(stored);
    }
}

const WizardDecl* WizMgrBase::FindDefinition(const CWideString& name) const {
    const StrHashMap::Node* node = m_definitions.Find(name);
    return node != nullptr ? reinterpret_cast<const WizardDecl*>(node->value) : nullptr;
}

WizardInstance* WizMgrBase::GetCurrent() const {
    return m_running.Count() > 0 ? m_running[m_running.Count() - 1] : nullptr;
}

// An empty name asks whether any wizard runs at all. Names compare without regard to case, and
// parked subwizards do not count because they are off the stack.
uint8_t WizMgrBase::IsRunning(const CWideString& name) const {
    if (m_running.Count() == 0) return 0;
    if (name.IsEmpty()) return 1;
    for (uint32_t i = 0; i < m_running.Count(); ++i) {
        const CWideString& running = m_running[i]->declaration.name;
        if (CompareWideFoldedCounted(running.GetBuffer(), int32_t(running.GetLength()), name.GetBuffer(),
                                     int32_t(name.GetLength())) == 0)
            return 1;
    }
    return 0;
}

int32_t WizMgrBase::StartWizard_Internal(const CWideString& name, bool runModal, bool allowSubwizard) {
    // Subwizards are started from Next alone, which passes allowSubwizard; without a parent below
    // it on the stack one could not be parked.
    if (IsSubwizardName(name) && !allowSubwizard) {
        ShowUIConfigError(nullptr, "WizMgrBase::StartWizard_Internal - Cannot explicitly start subwizard %s",
                          name.GetNarrowText());
        return WizardResult::kNotRun;
    }
    const WizardDecl* definition = FindDefinition(name);
    if (definition == nullptr || definition->pages.IsEmpty()) {
        ShowUIConfigError(nullptr, "Can't find wizard named '%S'", name.GetBuffer());
        return WizardResult::kNotRun;
    }
    WizardInstance* instance = HeapNew<WizardInstance>(*definition);
    if (instance == nullptr) return WizardResult::kNotRun;
    // Once appended, the instance is the current wizard, so the Next call below acts on it.
    if (m_running.Append(instance) == CDynArray<WizardInstance*>::kFailed) {
        HeapDelete(instance);
        return WizardResult::kNotRun;
    }
    // The root holds events 13 and 14 back from now on; the end of the last wizard lets them go.
    if (GuiRoot* root = GetGuiRoot()) root->SetWizardRunning(true);
    // The wizard functions and the first page may end the wizard at once: the instance is read again
    // only while it still runs.
    const CWideString onStart = instance->declaration.onStart;
    RunWizardFunction(onStart);
    Next(1);
    // Here kNotRun says only that there was no modal run; the wizard may well be on screen.
    if (!runModal) return WizardResult::kNotRun;
    // Ended before a run could start (every page skipped, say): the caller of a modal start still
    // learns how it ended. The pointer is only compared, never followed.
    if (m_running.Find(instance) < 0) return m_lastEnded == instance ? m_lastEndResult : WizardResult::kNotRun;
    return instance->RunModal();
}

bool WizMgrBase::ShowPage(const CWideString& name) {
    TextEventPayload request(0, name);
    if (CEventBus* bus = GetEventBus()) bus->Send(kEventShowDialog, &request);
    // Next and Back clear m_skip before coming here, so a nonzero value was set during Send and
    // asks for the page to be passed over.
    return m_skip != 0;
}

void WizMgrBase::Next(int32_t count) {
    WizardInstance* w = GetCurrent();
    if (w == nullptr) return;
    // ReenterSubwizard reads this later to learn at which end a parked subwizard was left.
    w->direction = WizardInstance::kMovedForward;
    w->pageIndex += count;
    const CWideString* entry = w->PageAt(w->pageIndex);
    if (entry != nullptr) {
        CWideString visitedName = *entry;
        AddString(w->visited, visitedName);
    }
    m_skip = 0;
    if (entry == nullptr) {
        if (!w->IsSubwizard()) {
            Finish();
        } else {
            // Parking makes the parent current, so the next call moves the parent past the
            // subwizard's entry. With parent pages "a *s b", the end of *s takes the parent from
            // index 1 to 2 and shows b.
            ParkSubwizard(w);
            Next(1);
        }
        return;
    }
    // A copy, since showing the page may end the wizard and free its list.
    const CWideString page = *entry;
    if (IsSubwizardName(page)) {
        // A subwizard visited before resumes its old instance, with its place and any fork taken;
        // otherwise a new one starts.
        if (WizardInstance* sub = w->TakeParkedSubwizard(page)) ReenterSubwizard(sub);
        else StartWizard_Internal(page, false, true);
        return;
    }
    // A skipped page continues in the same direction. The instance w is not used after ShowPage;
    // the calls here fetch the current wizard again.
    if (ShowPage(page)) Next(1);
    else UpdateButtons();
}

// The mirror of Next, except that stepping back before the first page of a top-level wizard
// cancels it and that nothing is added to the visited names.
void WizMgrBase::Back(int32_t count) {
    WizardInstance* w = GetCurrent();
    if (w == nullptr) return;
    w->pageIndex -= count;
    w->direction = WizardInstance::kMovedBack;
    m_skip = 0;
    const CWideString* entry = w->PageAt(w->pageIndex);
    if (entry == nullptr) {
        if (!w->IsSubwizard()) {
            Cancel();
        } else {
            ParkSubwizard(w);
            Back(1);
        }
        return;
    }
    const CWideString page = *entry;
    if (IsSubwizardName(page)) {
        // An entry never walked into has nothing to show: the walk stops on it.
        if (WizardInstance* sub = w->TakeParkedSubwizard(page)) ReenterSubwizard(sub);
        return;
    }
    if (ShowPage(page)) Back(1);
    else UpdateButtons();
}

// Answers the instance itself when it is at the bottom of the stack or not on it; loops that climb
// the stack must stop on that answer.
WizardInstance* WizMgrBase::ParentOf(WizardInstance* instance) const {
    const int at = m_running.Find(instance);
    if (at <= 0) return instance;
    return m_running[uint32_t(at) - 1];
}

void WizMgrBase::RemoveRunning(WizardInstance* instance) {
    RemoveElement(m_running, instance);
}

void WizMgrBase::ParkSubwizard(WizardInstance* instance) {
    const int at = m_running.Find(instance);
    if (at <= 0) return;
    WizardInstance* parent = m_running[uint32_t(at) - 1];
    // Added to the parent before leaving the stack, so a failed append leaves the instance running
    // and still owned.
    if (parent->parked.Append(instance) == CDynArray<WizardInstance*>::kFailed) return;
    RemoveRunning(instance);
}

// Resumes at the end where the subwizard was left. With three pages and single steps, one left
// forward stands at index 3 and Back(1) shows page 2; one left backward stands at -1, so its start
// function runs again and Next(1) shows page 0.
void WizMgrBase::ReenterSubwizard(WizardInstance* instance) {
    if (m_running.Append(instance) == CDynArray<WizardInstance*>::kFailed) {
        // The instance is already out of its parent's parked list, so nobody else would free it.
        HeapDelete(instance);
        return;
    }
    if (instance->direction == WizardInstance::kMovedForward) {
        Back(1);
        return;
    }
    const CWideString onStart = instance->declaration.onStart;
    RunWizardFunction(onStart);
    Next(1);
}

void WizMgrBase::Finish() {
    WizardInstance* w = GetCurrent();
    if (w == nullptr) return;
    const CWideString onFinish = w->declaration.onFinish;
    // Runs while the wizard's pages are still open, so the function gets the top dialog as it
    // stands.
    RunWizardFunction(onFinish);
    // The function may have ended the wizard itself.
    if (m_running.Find(w) >= 0) EndWizard(w, WizardResult::kFinished);
}

// Cancelling inside a subwizard cancels the whole wizard: each level is parked until the top-level
// one is current, and they are all deleted with it.
void WizMgrBase::Cancel() {
    WizardInstance* w = GetCurrent();
    while (w != nullptr && w->IsSubwizard()) {
        WizardInstance* parent = ParentOf(w);
        if (parent == w) break;
        ParkSubwizard(w);
        // Parking failed and the stack is unchanged; without this exit the loop would never end.
        if (GetCurrent() == w) break;
        w = GetCurrent();
    }
    if (w == nullptr) return;
    const CWideString onCancel = w->declaration.onCancel;
    RunWizardFunction(onCancel);
    if (m_running.Find(w) >= 0) EndWizard(w, WizardResult::kCancelled);
}

void WizMgrBase::EndWizard(WizardInstance* instance, int32_t result) {
    if (instance == nullptr) return;
    GuiRoot* root = GetGuiRoot();
    // Must come before the deletion, because the visited names and the parked subwizards live in
    // the instance.
    instance->CloseVisitedPages(root);
    QorWidget* label = instance->modalLabel;
    instance->modalLabel = nullptr;
    // This only asks the nested run to stop. RunModal gets control back later, when the instance
    // is gone, and relies on its alive flag.
    if (label != nullptr && root != nullptr && label->TestState(WidgetState::kModal, false))
        root->EndModal(label, result);
    RemoveRunning(instance);
    HeapDelete(instance);
    // Kept as an identity for StartWizard_Internal to compare; it must not be followed.
    m_lastEnded = instance;
    m_lastEndResult = result;
    if (root == nullptr) return;
    if (root->DialogCount() > 0)
        if (QorWidget* top = root->GetTopDialog(true)) root->ShowDialog(top->Name(), true);
    // Stays true while other wizards remain on the stack, and has to be updated before the
    // deferred events are posted.
    root->SetWizardRunning(m_running.Count() > 0);
    root->PostDeferredEvents();
}

void WizMgrBase::TakeFork(const CWideString& forkName, bool advance) {
    CWideString fork = forkName;
    // Lower-casing makes the comparison and key lookup in ApplyFork independent of how the caller
    // wrote the name.
    fork.MakeLower();
    WizardInstance* w = GetCurrent();
    if (w == nullptr) {
        ShowUIConfigError(nullptr, "WizMgr: No wizard running");
        return;
    }
    w->ApplyFork(fork);
    if (advance) Next(1);
    else UpdateButtons();
}

// An empty name means that no function was declared. The function gets no source widget, just the
// top dialog, and its result is ignored.
void WizMgrBase::RunWizardFunction(const CWideString& name) {
    if (name.IsEmpty()) return;
    GuiRoot* root = GetGuiRoot();
    if (root == nullptr) return;
    if (UIFunction function = root->GetUIFunction(name)) function(nullptr, root->GetTopDialog(true));
    else ShowUIConfigError(nullptr, "Invalid Wizard function: %s", name.GetNarrowText());
}

void WizMgrBase::UpdateButtons() {
    if (m_updateButtons == 0) return;
    WizardInstance* w = GetCurrent();
    GuiRoot* root = GetGuiRoot();
    if (w == nullptr || root == nullptr) return;
    QorWidget* page = root->GetTopDialog(true);
    if (page == nullptr) return;

    QorWidget* back = page->FindChild(Kw(UIKw::kBack), true);
    if (back != nullptr && !back->TestState(WidgetState::kDisabled, true)) {
        WizardInstance* at = w;
        // A subwizard's first page can still go back if its parent has an earlier entry. With
        // parent pages "a *s", the climb from *s stops at the parent, which stands on index 1, and
        // Back stays enabled.
        while (at->IsSubwizard() && at->OnFirstPage()) {
            WizardInstance* parent = ParentOf(at);
            if (parent == at) break;
            at = parent;
        }
        back->SetState(WidgetState::kDisabled, at->OnFirstPage());
    }

    QorWidget* next = page->FindChild(Kw(UIKw::kNext), true);
    if (next == nullptr) return;
    WizardInstance* at = w;
    // Likewise, the finish look needs the last page on every level up to the top.
    while (at->IsSubwizard() && at->OnLastPage()) {
        WizardInstance* parent = ParentOf(at);
        if (parent == at) break;
        at = parent;
    }
    if (at->OnLastPage()) {
        // Text and icon come from the innermost wizard's declaration, not from the level the climb
        // reached.
        const WizardDecl& d = w->declaration;
        // An empty text takes the manager's default, while the blank marker gives a button without
        // text.
        next->SetText(d.finishText.IsEmpty() ? m_finishText : Unblank(d.finishText));
        next->SetIcon(d.finishIcon.IsEmpty() ? m_finishIcon : Unblank(d.finishIcon), 0);
    } else if (!next->Text().IsEmpty()) {
        // Before the last page, a button with a text shows no icon, and one with neither gets the
        // default icon.
        next->SetIcon(CWideString(), 0);
    } else if (next->Icon().IsEmpty()) {
        next->SetIcon(m_nextIcon, 0);
    }
}
