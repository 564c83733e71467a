// The GUI root's services under a real root that draws nowhere: dialogs from packed documents with
// probes inside, the settings store of the test, the bus events the root sends recorded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GuiRootFixture.h"
#include "widgets/QorDlg.h"

namespace uitest {
namespace {

using namespace WidgetState;

class GuiRootServicesTest : public GuiRootTest {
protected:
    // A dialog (no "widget": the factory's QorDlg) with the probe "a" and extra keys.
    static packwriter::Entry Screen(const std::string& name, const std::string& keys = "") {
        return {name, "[this]\n\"rect\"=\"0 0 240 320\"\n" + keys +
                          "[a]\n\"widget\"=\"probe\"\n\"rect\"=\"0 0 100 100\"\n"};
    }
    QorDlg* ShowDlg(const char16_t* name) { return dynamic_cast<QorDlg*>(m_root->ShowDialog(W(name), true)); }
    static Probe* A(QorDlg* d) { return static_cast<Probe*>(d->FindChild(W(u"a"), true)); }
};

TEST_F(GuiRootServicesTest, ModifierKeysSwitchEveryDialogsFocusedWidgetToCaseModeOne) {
    for (const bool caps : {false, true}) {
        const char* name = caps ? "caps lock" : "shift";
        auto set = [&](bool on) { caps ? m_root->SetCapsLock(on) : m_root->SetShift(on); };
        auto byte = [&] { return caps ? m_root->capsLock : m_root->shift; };
        Root({Screen("low"), Screen("top"), Screen("plain")});
        QorDlg* low = ShowDlg(u"low");
        QorDlg* top = ShowDlg(u"top");
        QorDlg* plain = ShowDlg(u"plain");
        low->SetCapturedWidget(A(low));
        top->SetCapturedWidget(A(top));
        A(top)->SetCaseMode(1);
        m_root->UpdateScreen();

        set(true);
        EXPECT_EQ(byte(), 1) << name;
        EXPECT_EQ(A(low)->CaseMode(), 1) << name << ": under other dialogs too";
        EXPECT_TRUE(A(low)->TestState(kNeedsRedraw, false)) << name;
        EXPECT_FALSE(A(top)->TestState(kNeedsRedraw, false)) << name << ": already in mode 1";
        EXPECT_EQ(A(plain)->CaseMode(), 0) << name << ": not the dialog's focused widget";
        EXPECT_TRUE(m_root->TestState(kNeedsRedraw, false)) << name;

        // The same value again changes nothing.
        m_root->UpdateScreen();
        A(low)->SetCaseMode(0);
        set(true);
        EXPECT_EQ(A(low)->CaseMode(), 0) << name;
        EXPECT_FALSE(m_root->TestState(kNeedsRedraw, false)) << name;
        set(false);
        EXPECT_EQ(byte(), 0) << name;
        EXPECT_EQ(A(low)->CaseMode(), 1) << name << ": a release switches too";
        HeapDelete(m_root);
        m_root = nullptr;
        UICfgMgr::SetInstance(nullptr);
        m_manager.reset();
    }
}

} // namespace
} // namespace uitest
