// Buttons: the widget a tap, Enter or space, a hot key or a soft key turns into a click. A click plays
// the feedback sound, speaks the button's prompt, tells the click listeners, runs "onclick", asks the
// application for a named dialog (event 2) and may close the button's own dialog, in that order.
//
// While pressed or focused the button also shows through a surface-manager layer of its own (the idle
// motion keeps it registered), so that the pressed look appears without a repaint of the screen; the
// layer's mask gives it the drawn shape ("pendraw") and the background image's outline.
//
// QorExecButton only adds "proc" and "args", which the UI functions its handlers call may read.
//
// User-interface thread only. Click blocks that thread for 75 ms between press and click (the pause is
// replaceable so that tests do not wait).
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "widgets/QorAnimatedWidget.h"

class QorDlg;
class Surface;
struct ImageRef;

// Bus event 2: the name of a dialog to show (a kind-3 payload: the name and -1). The application
// shows it before the send returns.
constexpr uint32_t kEventShowDialog = 2;

// Told of every click of the buttons it listens to.
class ClickListener {
public:
    virtual ~ClickListener() = default;
    virtual void OnClickNotify(int32_t code) = 0;
};

// The listeners of one button, in the order they came; the list does not own them.
class ClickListenerList {
public:
    static constexpr uint32_t kGrowBy = 4;

    ClickListenerList() = default;
    ~ClickListenerList();
    ClickListenerList(const ClickListenerList&) = delete;
    ClickListenerList& operator=(const ClickListenerList&) = delete;

    void Add(ClickListener* listener);
    // Null removes every listener and answers 1; otherwise the first equal entry goes (1), or nothing
    // was there (0).
    int32_t Remove(ClickListener* listener);
    // Each listener in turn; one that removes itself or a later one while being told is safe.
    void NotifyAll(int32_t code);
    uint32_t GetCount() const { return m_listeners.Count(); }

private:
    CDynArray<ClickListener*> m_listeners{kGrowBy};
};

class QorButton : public QorAnimatedWidget {
public:
    // How long the UI thread waits between the press and the click of Click.
    static constexpr uint32_t kClickPauseMs = 75;
    // A focused button's background outline is drawn this much smaller on every side.
    static constexpr int32_t kFocusInset = 5;
    using PauseFunction = void (*)(uint32_t ms);

    explicit QorButton(const CWideString& declPath);
    ~QorButton() override;

    // The pause of Click (null restores the platform's sleep).
    static void SetClickPause(PauseFunction pause);

    void SetPopupName(const CWideString& name);
    const CWideString& PopupName() const { return m_widgetToShow; }
    bool ClosesDialog() const { return m_closeDialog != 0; }
    ClickListenerList& ClickListeners() { return m_listeners; }
    // The actions of one click.
    void OnClicked();

    // Replaced widget operations.
    void Initialize() override;
    int32_t SetState(uint32_t bits, bool on) override;
    int32_t HandleEvent(const UIEvent& event) override;
    void CollectTexts(VoiceCommandList& list) override;
    void PreloadConfigs() override;
    void SetCloseDlg(int32_t close) override;
    void Click() override;
    int32_t InvokeHotKey(int32_t key, int32_t state) override;
    void Draw(GuiDrawContext* context) override;
    using QorAnimatedWidget::Draw;
    void OnDataRefreshed() override;
    void OnSelectionChanged() override;

    // Replaced layer operations.
    void LayoutLayer() override;
    void UpdateLayerVisibility() override;
    void RenderLayer() override;

    // Covers the mask with the image's outline at (0, 0): its own mask where it has one, else its whole
    // rectangle. With shrink, the outline is drawn kFocusInset smaller on every side, unless the image is
    // too small to have such a rectangle (then unchanged).
    static void CoverMaskWithImage(Surface* mask, ImageRef* image, bool shrink);

protected:
    QorButton(const CWideString& declPath, uint8_t kind);

private:
    void ReadButtonKeys();
    void RegisterHotKeys(QorDlg* dialog);
    void ShowSelectedRow();
    void RenderMask(GuiDrawContext* context, const DrawStyle& style);

    ClickListenerList m_listeners;
    CWideString m_widgetToShow;
    uint8_t m_closeDialog = 0;
};

class QorExecButton final : public QorButton {
public:
    explicit QorExecButton(const CWideString& declPath);
    ~QorExecButton() override;

    const CWideString& Proc() const { return m_proc; }
    const CWideString& Args() const { return m_args; }

private:
    CWideString m_proc;
    CWideString m_args;
};
