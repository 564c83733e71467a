// The message popup of the project's own document drawn on an 800 x 480 screen (base-layout lengths
// doubled): the load function shows the asked button set and the texts, all inside the popup, and the
// picture goes to the gallery.
#include <gtest/gtest.h>

#include <string>

#include "app/WizMgr.h"
#include "app_windows/settings/CommonPages.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "testsupport/Gallery.h"
#include "widgets/tests/DrawnRootFixture.h"
#include "widgets/tests/KeyboardFixture.h"

namespace {

using namespace uitest;

constexpr int32_t kScreenW = 800;
constexpr int32_t kScreenH = 480;
constexpr int32_t kWideClass = 8;
constexpr int32_t kDoubleScale = 128;

// The base fixture takes the screen size and supplies the graphics, manager and root. The
// constructor adds the layout class and scale, so both are set before a test builds its root and
// opens a dialog.
class MessagePopupDrawTest : public DrawnRootTest {
protected:
    MessagePopupDrawTest() : DrawnRootTest(kScreenW, kScreenH) {
        m_graphics.SetLayoutClass(kWideClass);
        m_graphics.SetScale(kDoubleScale);
    }
    // The root is deleted in this body because the base's members, which it was built over, are
    // destroyed only after it. Dropping the WizMgr singleton keeps this popup's texts and button
    // set from reaching the next test.
    ~MessagePopupDrawTest() override {
        DeleteRoot();
        WizMgr::DeleteInstance();
    }
};

TEST_F(MessagePopupDrawTest, AYesNoQuestionShowsItsTextsAndBothButtonsInsideTheBox) {
    WritePack({{"popup_msgscreen", ReadSourceFile("content/ui/popup_msgscreen.cfg")},
               {"wizmgr", "[this]\n"},
               {"error", "[this]\n"},
               {"guimain", ReadSourceFile("content/ui/guimain.cfg")}});
    Manager();
    m_root = HeapNew<GuiRoot>(&m_mgr);
    m_root->Initialize();
    BindUIHandlers(m_root, UIPass::kBase);
    WizMgr* state = WizMgr::Instance();
    ASSERT_NE(state, nullptr);
    // ShowDialog is given only the popup's name. The button set, text and header travel through
    // the WizMgr singleton, so they must be in place before the popup opens and its load function
    // runs.
    state->SetMsgPopupButtons(MsgPopupButtons::kYesNo);
    state->MsgPopupText = W(u"The route is planned. Leave it and plan a new one?");
    state->MsgPopupHeader = W(u"Route");
    QorWidget* popup = m_root->ShowDialog(W(kMsgPopupDialog), false);
    ASSERT_NE(popup, nullptr);
    m_root->SetForceRepaint(true);
    m_root->UpdateScreen();
    // Written ahead of the checks, so a run that fails them still leaves its picture.
    testsupport::WriteGalleryRgb565("settings_popup_msgscreen_yesno.png", Pixels(), kScreenW, kScreenH);

    const ShortRect box = popup->GetRect();
    for (const char16_t* name : {u"Header", u"MsgDescription", u"YesBtn", u"NoBtn"}) {
        QorWidget* widget = popup->FindChild(W(name), true);
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(widget->TestState(WidgetState::kVisible, false)) << Narrow(W(name));
        const ShortRect r = widget->GetAbsoluteRect();
        // Edges may coincide: a widget whose right equals the box's right still counts as inside.
        EXPECT_TRUE(r.left >= box.left && r.top >= box.top && r.right <= box.right && r.bottom <= box.bottom)
            << Narrow(W(name)) << " leaves the box";
    }
    for (const char16_t* name : {u"OkBtn_1", u"OkBtn_2", u"CancelBtn"})
        EXPECT_FALSE(popup->FindChild(W(name), true)->TestState(WidgetState::kVisible, false))
            << Narrow(W(name));
    EXPECT_EQ(Narrow(popup->FindChild(W(u"Header"), true)->Text()), "Route");
    EXPECT_EQ(m_root->FocusWidget(), popup->FindChild(W(u"YesBtn"), true));
    // The texts are drawn: ink (black on the sheet-less grey) inside the message's widget.
    const ShortRect text = popup->FindChild(W(u"MsgDescription"), true)->GetAbsoluteRect();
    // Black is 0 in RGB565. The rectangle's right and bottom are left out of the scan, and at
    // least 21 black pixels are needed, so a few stray ones do not pass for text.
    int ink = 0;
    for (int32_t y = text.top; y < text.bottom; ++y)
        for (int32_t x = text.left; x < text.right; ++x)
            if (Pixel(x, y) == 0) ++ink;
    EXPECT_GT(ink, 20);
}

} // namespace
