// What the GUI root's tests stand on: the documents of UICfgTest, a GUI root without a surface manager
// (nothing is drawn), and the widgets a test asks for through event 8: "testdlg" makes a kind-3 dialog
// that records its show steps, taps, events and redraw questions; "probe" a widget that records the
// events and hot keys it gets and may refuse the focus; "plain" the widget base itself. Test dialogs
// and probes count their own destruction.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "UICfgFixture.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/CHeap.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"
#include "widgets/WidgetFactory.h"

namespace uitest {

struct Trace {
    std::vector<std::string> lines;
    int destroyed = 0;
};

class TestDialog final : public QorWidget, public DialogSteps {
public:
    TestDialog(const CWideString& path, Trace* trace) : QorWidget(WidgetKind::kDialog, path), m_trace(trace) {}
    ~TestDialog() override { ++m_trace->destroyed; }
    int32_t HandleEvent(const UIEvent& event) override {
        if (onEvent) onEvent(event);
        else m_trace->lines.push_back(Name8() + " " + std::to_string(event.code));
        return 1;
    }
    void OnShown(bool created) override {
        SetState(WidgetState::kVisible, true);
        m_trace->lines.push_back("shown " + Name8() + (created ? " made" : ""));
    }
    int32_t OnUnhandledTap(const UIEvent&) override { return passTaps; }
    void RestartAutoClose(int32_t) override { ++autoCloseRestarts; }
    bool TakeRedraw() override {
        ++redrawQuestions;
        return QorWidget::TakeRedraw();
    }
    std::string Name8() const { return Name().GetNarrowText(); }

    std::function<void(const UIEvent&)> onEvent;
    int32_t passTaps = 1;
    int redrawQuestions = 0;
    int autoCloseRestarts = 0;

private:
    Trace* m_trace;
};

class Probe final : public QorWidget {
public:
    Probe(const CWideString& path, Trace* trace) : QorWidget(WidgetKind::kCustom, path), m_trace(trace) {}
    ~Probe() override {
        ++m_trace->destroyed;
        if (onDestroy) onDestroy();
    }
    int32_t HandleEvent(const UIEvent& event) override {
        m_trace->lines.push_back(std::string(Name().GetNarrowText()) + " " + std::to_string(event.code) + " at " +
                                 std::to_string(event.point.x) + "," + std::to_string(event.point.y));
        return 1;
    }
    bool CanFocus() override { return acceptFocus; }
    int32_t InvokeHotKey(int32_t key, int32_t) override {
        m_trace->lines.push_back(std::string(Name().GetNarrowText()) + " hotkey " + std::to_string(key));
        if (onHotKey) onHotKey();
        return 1;
    }
    bool acceptFocus = true;
    std::function<void()> onHotKey;
    std::function<void()> onDestroy;

private:
    Trace* m_trace;
};

class Maker final : public CEventListener {
public:
    explicit Maker(Trace* trace) : CEventListener(kEventCustomWidget, 0), m_trace(trace) { Subscribe(); }
    ~Maker() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t, CEventPayload* payload) override {
        auto* request = static_cast<CustomWidgetRequest*>(payload);
        if (request->type.EqualsText(u"testdlg")) request->created = HeapNew<TestDialog>(request->path, m_trace);
        if (request->type.EqualsText(u"probe")) request->created = HeapNew<Probe>(request->path, m_trace);
        if (request->type.EqualsText(u"plain")) request->created = HeapNew<QorWidget>(WidgetKind::kCustom, request->path);
        return 0;
    }

private:
    Trace* m_trace;
};

class GuiRootTest : public UICfgTest {
protected:
    ~GuiRootTest() override { HeapDelete(m_root); }

    // Packs the documents (name, text) with an error dialog unless one is given, and makes the root.
    void Root(std::vector<packwriter::Entry> documents, bool withError = true) {
        if (withError) documents.push_back({"error", "[this]\n\"widget\"=\"testdlg\"\n"});
        if (!HasDocument(documents, "guimain")) documents.push_back({"guimain", kGuiMainDocument});
        WritePack(documents);
        Manager();
        m_root = MakeRoot();
        m_root->SetRect(0, 0, 240, 320);
        m_root->Initialize();
    }
    // The root Root makes: a plain one that draws nowhere; the application's tests make theirs.
    virtual GuiRoot* MakeRoot() { return HeapNew<GuiRoot>(nullptr); }
    static bool HasDocument(const std::vector<packwriter::Entry>& documents, const std::string& name) {
        for (const packwriter::Entry& e : documents)
            if (e.name == name) return true;
        return false;
    }
    // A document holding one test dialog with the given extra lines (and sections).
    static packwriter::Entry Dialog(const std::string& name, const std::string& more = "") {
        return {name, "[this]\n\"widget\"=\"testdlg\"\n\"rect\"=\"0 0 240 320\"\n" + more};
    }
    TestDialog* Show(const char16_t* name) {
        return static_cast<TestDialog*>(m_root->ShowDialog(W(name), true));
    }
    std::vector<std::string> Stack() {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < m_root->DialogCount(); ++i)
            names.push_back(Narrow(m_root->DialogAt(i)->Name()));
        return names;
    }
    std::vector<std::string> TakeTrace() { return std::exchange(m_trace.lines, {}); }

    Trace m_trace;
    Maker m_maker{&m_trace};
    GuiRoot* m_root = nullptr;
};

} // namespace uitest
