// What the widget base asks of the GUI root: the root widget itself, named UI functions, the hidden
// holder label, the deletion queue emptied at the end of each event, the focus and pointer references
// a leaving widget must clear, and the prepare request. The GUI root installs itself here; tests and
// tools install a stand-in. User-interface thread only.
#pragma once

#include <cstdint>
#include <thread>

class CWideString;
class QorWidget;

// A program function named in documents; callers ignore the result.
using UIFunction = int32_t (*)(QorWidget* source, QorWidget* dialog);

class WidgetHost {
public:
    virtual ~WidgetHost() = default;
    virtual QorWidget* RootWidget() = 0;
    // Null for an empty name.
    virtual UIFunction GetUIFunction(const CWideString& name) = 0;
    // The hidden label answered for names that find no widget, made when missing.
    virtual QorWidget* GetRootHolder() = 0;
    // Deletes the widget at the end of the current event, never during the call.
    virtual void QueueDeletion(QorWidget* widget) = 0;
    // The widget leaves the tree: the focus and pointer references to it and its pending timed entry go.
    virtual void ForgetWidget(QorWidget* widget) = 0;
    virtual QorWidget* FocusWidget() = 0;
    virtual void RequestPrepare() = 0;
    // The drawing context that layout passes to the widgets' Layout; may be null.
    virtual class GuiDrawContext* DrawContext() { return nullptr; }
    // Takes a dialog off the screen (QorWidget::Close asks for it); hosts without a dialog stack do
    // nothing.
    virtual void CloseDialog(QorWidget*, int32_t /*runUnload*/, int32_t /*showNewTop*/) {}
};

WidgetHost* GetWidgetHost();
void SetWidgetHost(WidgetHost* host);
// The thread that last installed a host.
std::thread::id WidgetHostThread();

// A host for tests, tools and benchmarks that lay documents out without a GUI root: a root widget of a
// given size, the holder label, a deletion queue emptied by Flush, one function answered for every
// non-empty name.
class StandInHost final : public WidgetHost {
public:
    StandInHost() = default;
    ~StandInHost() override;
    StandInHost(const StandInHost&) = delete;
    StandInHost& operator=(const StandInHost&) = delete;

    // Makes the root (kind 13, the default declaration) at (0, 0) of that size and initialises it.
    void MakeRoot(int32_t width, int32_t height);
    // Builds the declaration as a plain container under the root, reads its rectangle, initialises it
    // and lays it out.
    QorWidget* BuildUnderRoot(const CWideString& path, bool layout);
    void Flush();
    // Deletes the root with its tree and the holder.
    void Reset();

    QorWidget* RootWidget() override { return root; }
    UIFunction GetUIFunction(const CWideString& name) override;
    QorWidget* GetRootHolder() override;
    void QueueDeletion(QorWidget* widget) override;
    void ForgetWidget(QorWidget* widget) override;
    QorWidget* FocusWidget() override { return focus; }
    void RequestPrepare() override { ++prepares; }

    QorWidget* root = nullptr;
    QorWidget* holder = nullptr;
    QorWidget* focus = nullptr;
    UIFunction function = nullptr;
    QorWidget** queued = nullptr;
    uint32_t queuedCount = 0;
    int32_t prepares = 0;

private:
    uint32_t m_queueRoom = 0;
};
