// The progress bar of the documents ("progressbar", kind 12): a row of image segments that follows a
// named progress ("eventname") of the utility library without the long operation knowing of widgets.
// The empty segments ("<bar>_off") are painted with the widget; the filled ones ("<bar>_on") are a layer
// whose shown part a reveal or hide motion widens or narrows by the segments gained or lost. The bar
// also shows or hides its linked widgets with itself and writes the progress's title, detail and time
// to complete into widgets of its dialog.
//
// Threads: notifications come on whatever thread reports the progress, with the progress registry's
// lock held. On the user-interface thread the bar follows at once; on any other it touches no widget:
// it notes what changed and asks the user-interface thread through event 9 for application event 65,
// whose dispatch calls OnRefresh there, where the noted changes are applied. Everything else is
// user-interface thread only.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/OwnedPtrArray.h"
#include "dqorutil/ProgressHandle.h"
#include "widgets/QorAnimatedWidget.h"

class QorProgressBar : public QorAnimatedWidget, public CProgressListener {
public:
    static constexpr uint32_t kEventPostAppEvent = 9;
    static constexpr uint32_t kAppEventProgress = 65;

    explicit QorProgressBar(const CWideString& declPath);
    ~QorProgressBar() override;

    // Replaced widget operations.
    void Layout(GuiDrawContext* context, uint32_t flags) override;
    using QorAnimatedWidget::Draw;
    void Draw(GuiDrawContext* context) override;
    void Detach() override;
    void Reload() override;
    void LayoutLayer() override;
    void RenderToLayer() override;
    void OnMotionFinished() override;

    // The listener's operations (registry lock held).
    void OnProgress(int32_t code, int32_t value) override;
    void OnRefresh() override;

    // 1 when the segment count or the filled count changed (the latter starts a motion).
    int32_t UpdateProgress();
    // Visibility of the bar and its linked widgets, then the title, detail and time texts.
    void RefreshTexts(bool redraw);

    int32_t Segments() const { return m_segments; }
    int32_t Filled() const { return m_filled; }
    bool Shown() const { return m_shown != 0; }
    const CWideString& OnImageName() const { return m_onName; }
    const CWideString& OffImageName() const { return m_offName; }
    ProgressHandle& Progress() { return m_progress; }

private:
    // What a notification on another thread leaves for OnRefresh.
    static constexpr uint32_t kPendingUpdate = 1;
    static constexpr uint32_t kPendingShow = 2;
    static constexpr uint32_t kPendingHide = 4;
    static constexpr uint32_t kPendingTexts = 8;

    void LoadImages();
    // Applies what a change code asks; whether texts need a refresh.
    bool Apply(uint32_t pending);
    void SetTextOf(QorWidget* dialog, const CWideString& name, const CWideString& text);

    ProgressHandle m_progress;
    int32_t m_onWidth = 0;
    int32_t m_offWidth = 0;
    int32_t m_segments = 1;
    int32_t m_filled = 0;
    uint8_t m_autoHide = 1;
    uint8_t m_shown = 0;
    OwnedPtrArray<CWideString> m_linked{kGrowBy};
    CWideString m_message1;
    CWideString m_message2;
    CWideString m_timeWidget;
    CWideString m_onName;
    CWideString m_offName;
    std::atomic<uint32_t> m_pending{0};
};

// "<label> 1 Hour, 2 Minutes, 5 Seconds": the label of "guidata\text" "timetocomplete", a space and the
// parts, each translated; empty for 0 seconds.
CWideString TimeToCompleteText(uint32_t seconds);
