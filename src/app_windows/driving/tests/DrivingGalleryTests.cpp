// Each driving document drawn on an 800 x 480 screen (the base layout doubled) into the gallery, with
// every widget on the screen.
#include <gtest/gtest.h>

#include "DrivingFixture.h"
#include "testsupport/Gallery.h"
#include "widgets/tests/DrawnRootFixture.h"

namespace {

constexpr int32_t kScreenW = 800;
constexpr int32_t kScreenH = 480;
constexpr int32_t kWideClass = 8;
constexpr int32_t kDoubleScale = 128;

class DrivingGalleryTest : public uitest::DrawnRootTest {
protected:
    DrivingGalleryTest() : DrawnRootTest(kScreenW, kScreenH) {
        m_graphics.SetLayoutClass(kWideClass);
        m_graphics.SetScale(kDoubleScale);
        Config_SetUserInt("User Settings", "DefaultMapView", 0);
        Config_SetUserInt("User Settings", "SaveView", 0);
        RegisterDrivingScreen();
        SetDrivingEngines(&engines);
    }
    ~DrivingGalleryTest() override {
        NavDlg::DeleteInstance();
        if (PeekAppHub() != nullptr) DeleteAppHub();
        DeleteRoot();
        SetDrivingEngines(nullptr);
    }
    drivingtest::FakeEngines engines;
    drivingtest::MapWidgetMaker maker;
};

TEST_F(DrivingGalleryTest, EveryDrivingDocumentDrawsOnTheScreen) {
    std::vector<packwriter::Entry> documents;
    for (const std::string& name : drivingtest::DrivingDocuments())
        documents.push_back({name, drivingtest::ReadSource("content/ui/" + name + ".cfg")});
    documents.push_back({"guimain", drivingtest::ReadSource("content/ui/guimain.cfg")});
    documents.push_back({"guidata", drivingtest::ReadSource("content/ui/guidata.cfg")});
    documents.push_back({"error", "[this]\n"});
    WritePack(documents);
    Manager();
    for (const std::string& name : drivingtest::DrivingDocuments()) {
        // A root of its own for each: the documents are drawn over what the screen holds.
        m_root = HeapNew<GuiRoot>(&m_mgr);
        m_root->Initialize();
        BindDrivingUIHandlers(m_root);
        CWideString wide;
        wide.AssignNarrow(name.c_str());
        QorWidget* dialog = m_root->ShowDialog(wide, true);
        ASSERT_NE(dialog, nullptr) << name;
        // Its show handler bound it to the driving screen.
        ASSERT_NE(NavDlg::Peek(), nullptr);
        EXPECT_EQ(NavDlg::Peek()->Dialog(), dialog) << name;
        m_root->SetForceRepaint(true);
        m_root->UpdateScreen();
        m_root->FlushDeletions();
        EXPECT_EQ(m_root->DialogCount(), 1u) << name;
        testsupport::WriteGalleryRgb565("driving_" + name + "_800x480.png", Pixels(), kScreenW, kScreenH);
        for (uint32_t i = 0; i < dialog->GetChildCount(); ++i) {
            const ShortRect r = dialog->Child(i)->GetRect();
            EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= kScreenW && r.bottom <= kScreenH)
                << name << " " << dialog->Child(i)->Name().GetNarrowText();
        }
        // Every driving document opens the main menu.
        EXPECT_NE(dialog->FindChild(uitest::W(u"MenuButton"), true), nullptr) << name;
        NavDlg::DeleteInstance();
        DeleteRoot();
    }
}

TEST_F(DrivingGalleryTest, TheWarningsPopupDrawsOverTheDrivingScreen) {
    WritePack({{"navdlg_2d", drivingtest::ReadSource("content/ui/navdlg_2d.cfg")},
               {"popup_warning", drivingtest::ReadSource("content/ui/popup_warning.cfg")},
               {"guimain", drivingtest::ReadSource("content/ui/guimain.cfg")},
               {"guidata", drivingtest::ReadSource("content/ui/guidata.cfg")},
               {"error", "[this]\n"}});
    Manager();
    m_root = HeapNew<GuiRoot>(&m_mgr);
    m_root->Initialize();
    BindDrivingUIHandlers(m_root);
    ASSERT_NE(m_root->ShowDialog(uitest::W(u"navdlg_2d"), false), nullptr);
    QorWidget* popup = m_root->ShowDialog(uitest::W(u"popup_warning"), false);
    ASSERT_NE(popup, nullptr);
    QorWidget* text = popup->FindChild(uitest::W(u"WarningText"), true);
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(text->Text().IsEmpty());
    m_root->SetForceRepaint(true);
    m_root->UpdateScreen();
    testsupport::WriteGalleryRgb565("driving_popup_warning_800x480.png", Pixels(), kScreenW, kScreenH);
    NavDlg::DeleteInstance();
    DeleteRoot();
}

} // namespace
