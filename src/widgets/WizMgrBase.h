// Wizards: page sequences declared under "WizMgr" in the UI configuration documents, walked forward and
// back one dialog at a time. Each child declaration of "WizMgr" is a wizard (a child also named
// "WizMgr" gives the defaults of the Next button); its "pages" list names dialogs, and an entry that
// begins with '*' names a subwizard, whose pages are walked in place of the entry. A subwizard that is
// left in either direction is parked with its parent and continues where it was when the walk comes
// back to its entry: at its last page from behind, at its first page (its "onstart" run again) from the
// front. Any other key of a wizard is a fork: a list of pages that TakeFork puts after the current one.
//
// Pages are shown by sending event 2 with the page's name; the application shows that dialog before the
// send returns, so a page's own functions may set the skip flag to go on past it in the same direction.
// A wizard ends by finishing past its last page or by being cancelled before its first: its visited
// dialogs are closed, its modal run (if any) ends with 0 (finished) or 1 (cancelled), and the events
// the application kept back while wizards ran are posted.
//
// User-interface thread only, no locks. Handlers called from inside a step (page shows, wizard
// functions) may end the wizard, so a step reads nothing of its instance after it called out.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/OwnedPtrArray.h"
#include "dqorutil/StrHashMap.h"

class GuiRoot;
class QorWidget;

// One wizard as declared.
struct WizardDecl {
    CWideString name;
    CWideString declPath;
    CWideString pages;
    CWideString onCancel;
    CWideString onFinish;
    CWideString onStart;
    CWideString finishText;
    CWideString finishIcon;
};

namespace WizardResult {
constexpr int32_t kFinished = 0;
constexpr int32_t kCancelled = 1;
constexpr int32_t kNotRun = 2;
} // namespace WizardResult

// A started wizard or an entered subwizard.
class WizardInstance {
public:
    static constexpr int32_t kNoMove = 0;
    static constexpr int32_t kMovedBack = 1;
    static constexpr int32_t kMovedForward = 2;
    // "pages" and forks give at most this many names.
    static constexpr uint32_t kMaxPieces = 128;

    explicit WizardInstance(const WizardDecl& declaration);
    // Deletes the parked subwizards. A modal run of this instance still going on is left to end by
    // itself: its label belongs to the run.
    virtual ~WizardInstance();
    WizardInstance(const WizardInstance&) = delete;
    WizardInstance& operator=(const WizardInstance&) = delete;

    // Runs the wizard modally through the GUI root on a hidden label; the run's result (0 finished,
    // 1 cancelled), or 2 when it cannot run (a run already going on, no root, no label).
    int32_t RunModal();
    // The first parked subwizard of that exact name, taken out of the parked list; null when none.
    WizardInstance* TakeParkedSubwizard(const CWideString& name);
    // Drops the pages after the current one and, unless the fork is "none", appends the fork's pages.
    void ApplyFork(const CWideString& forkName);
    // Closes the dialog of every visited page, then the parked subwizards' likewise.
    void CloseVisitedPages(GuiRoot* root);
    bool HasPage(const CWideString& name) const;
    bool HasVisited(const CWideString& name) const;

    bool IsSubwizard() const;
    int32_t PageCount() const { return int32_t(pages.Count()); }
    // The page name at index i, null outside the list.
    const CWideString* PageAt(int32_t i) const;
    bool OnFirstPage() const { return pageIndex <= 0; }
    bool OnLastPage() const { return pageIndex >= PageCount() - 1; }

    WizardDecl declaration;
    int32_t direction = kNoMove;
    int32_t pageIndex = -1;
    OwnedPtrArray<CWideString> pages{8};
    OwnedPtrArray<CWideString> visited{8};
    QorWidget* modalLabel = nullptr;
    CDynArray<WizardInstance*> parked{8};

private:
    // While a modal run of this instance is going on, the run's own flag: the destructor clears it so
    // that the run, which may outlive the instance, knows not to touch it.
    bool* m_runAlive = nullptr;
};

// Splits text at single spaces into owned names, at most WizardInstance::kMaxPieces of them; empty
// pieces (between two spaces, or at either end) are no names.
void SplitPageNames(const CWideString& text, OwnedPtrArray<CWideString>& out);

class WizMgrBase {
public:
    static constexpr uint32_t kDefinitionBuckets = 23;
    static constexpr uint32_t kRunningGrowBy = 8;

    // Reads every declared wizard.
    WizMgrBase();
    virtual ~WizMgrBase();
    WizMgrBase(const WizMgrBase&) = delete;
    WizMgrBase& operator=(const WizMgrBase&) = delete;

    // 2 when started without a modal run (or not started at all); with runModal the run's result, or
    // the end code when the wizard ended before its run could start.
    int32_t StartWizard_Internal(const CWideString& name, bool runModal, bool allowSubwizard);
    void Next(int32_t count);
    void Back(int32_t count);
    // Cancels the current top-level wizard, parking the subwizards above it first.
    void Cancel();
    void TakeFork(const CWideString& forkName, bool advance);
    // An empty name: whether any wizard runs; otherwise whether a running one has the name, compared
    // with case and accents folded.
    uint8_t IsRunning(const CWideString& name) const;
    WizardInstance* GetCurrent() const;

    // A page's functions set it while the page is shown, to move on past the page.
    void SetSkip(bool on) { m_skip = on ? 1 : 0; }
    uint8_t Skip() const { return m_skip; }
    void SetUpdateButtons(bool on) { m_updateButtons = on ? 1 : 0; }
    uint8_t UpdatesButtons() const { return m_updateButtons; }

    const WizardDecl* FindDefinition(const CWideString& name) const;
    uint32_t DefinitionCount() const { return m_definitions.Count(); }
    uint32_t RunningCount() const { return m_running.Count(); }
    WizardInstance* RunningAt(uint32_t i) const { return i < m_running.Count() ? m_running[i] : nullptr; }
    const CWideString& DefaultNextIcon() const { return m_nextIcon; }
    const CWideString& DefaultNextText() const { return m_nextText; }
    const CWideString& DefaultFinishIcon() const { return m_finishIcon; }
    const CWideString& DefaultFinishText() const { return m_finishText; }

protected:
    void Finish();
    void EndWizard(WizardInstance* instance, int32_t result);
    void UpdateButtons();
    void RunWizardFunction(const CWideString& name);
    void ParkSubwizard(WizardInstance* instance);
    void ReenterSubwizard(WizardInstance* instance);
    // The instance just below in the running list; a top-level one (or one not running) is its own.
    WizardInstance* ParentOf(WizardInstance* instance) const;

private:
    void ReadDeclarations();
    // Sends event 2 for the page; true when the page's show asked to skip it.
    bool ShowPage(const CWideString& name);
    void RemoveRunning(WizardInstance* instance);

    StrHashMap m_definitions{kDefinitionBuckets};
    CDynArray<WizardInstance*> m_running{kRunningGrowBy};
    // The instance the last EndWizard deleted (for identity only) and its end code.
    const WizardInstance* m_lastEnded = nullptr;
    int32_t m_lastEndResult = WizardResult::kNotRun;
    uint8_t m_skip = 0;
    uint8_t m_updateButtons = 1;
    CWideString m_nextIcon;
    CWideString m_nextText;
    CWideString m_finishIcon;
    CWideString m_finishText;
};
