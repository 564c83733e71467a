// The navigator's first start as a user walks it: the program in this process on a headless window of a
// temporary device holding the installed content. Presses go to the main window's queue as window
// messages, as the screen delivers them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "app/AppContainerRoot.h"
#include "app/MainFrame.h"
#include "app/QorAppContainer.h"
#include "app/WinMain.h"
#include "config/ConfigStore.h"
#include "platform/fs/DeviceFiles.h"
#include "platform/window/Instance.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/Window.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TempDir.h"
#include "widgets/QorListBox.h"
#include "widgets/QorWidget.h"

namespace {

namespace win = platform::window;

constexpr int kGenerousMs = 120000;

std::string Narrow(const CWideString& text) {
    return text.GetNarrowText();
}

class FirstRunProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ChildProcess install;
        ASSERT_TRUE(install.Start(CONTENT_PATH, {"install", ContentFolder(), m_device.Path()}));
        ASSERT_EQ(install.WaitForExit(kGenerousMs), 0) << install.Output();
        std::filesystem::permissions(m_runtime.Path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        setenv("XDG_RUNTIME_DIR", m_runtime.Path().c_str(), 1);
        win::SetInstanceFolder(m_runtime.Path());
        setenv("TROVELA_HEADLESS", "1", 1);
        setenv("TROVELA_FRAME_DIR", m_frames.Path().c_str(), 1);
        setenv("TROVELA_DEVICE_ROOT", m_device.Path().c_str(), 1);
        platform::fs::SetDeviceRoot(m_device.Path());
        // The program's folder holds its skin and fonts, as the installed program's does, and the settings
        // file it writes: a folder of the test's own, linking the built program's pictures.
        // Its name is the built program's, so that every run in this process sees the same device path.
        m_folder = m_program_folder.File(std::filesystem::path(TROVELA_PROGRAM_FOLDER).filename().string());
        std::filesystem::create_directory(m_folder);
        // The user's layers are the run's own: a settings file an earlier run left beside the built program
        // would skip the first start.
        for (const auto& entry : std::filesystem::directory_iterator(TROVELA_PROGRAM_FOLDER)) {
            const std::string name = entry.path().filename().string();
            if (name != "user.cfg" && name != "user_ro.cfg")
                std::filesystem::create_symlink(entry.path(), m_folder + "/" + name);
        }
        platform::fs::SetProgramHostFolder(m_folder);
        SetProgramApplication(&QorAppContainer::Instance());
    }
    void TearDown() override {
        if (m_program.joinable()) {
            win::PostMessage(Window(), win::kWmClose, 0, 0);
            m_program.join();
        }
        platform::fs::SetProgramHostFolder("");
        win::SetInstanceFolder("");
        for (const char* name : {"XDG_RUNTIME_DIR", "TROVELA_HEADLESS", "TROVELA_FRAME_DIR", "TROVELA_DEVICE_ROOT"})
            unsetenv(name);
    }

    virtual std::string ContentFolder() { return std::string(TROVELA_SOURCE_DIR) + "/content"; }

    void Start() {
        m_result = -1;
        m_program = std::thread([this] { m_result = WinMain(0, 0, u"", 1); });
    }
    int32_t Stop() {
        if (m_program.joinable()) m_program.join();
        return m_result;
    }
    // Asks the program's UI thread (real time, bounded) until the condition holds on its root: that
    // thread makes and destroys the root, so the condition runs there, in the completion of a repaint
    // posted to the program (a refused post, the program starting or ending, is asked again).
    bool WaitFor(const std::function<bool(AppContainerRoot*)>& condition) {
        struct Ask {
            const std::function<bool(AppContainerRoot*)>* condition = nullptr;
            std::promise<int> answer; // 1 it holds, 0 not, -1 the post was refused
        };
        for (int i = 0; i < 1200; ++i) {
            if (m_result != -1) return false;
            auto ask = std::make_shared<Ask>();
            ask->condition = &condition;
            std::future<int> answer = ask->answer.get_future();
            const AppEventCompletion completion{[](int32_t status, void* data) {
                                                    auto* held = static_cast<std::shared_ptr<Ask>*>(data);
                                                    int result = -1;
                                                    if (status == kAppEventHandled) {
                                                        AppContainerRoot* root = QorAppContainer::Instance().Root();
                                                        result = root != nullptr && (*(*held)->condition)(root) ? 1 : 0;
                                                    }
                                                    (*held)->answer.set_value(result);
                                                    delete held;
                                                },
                                                new std::shared_ptr<Ask>(ask)};
            QorAppContainer::Instance().PostEvent(AppCode::kRepaint, 0, AppPoint{}, &completion, false);
            if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return false;
            if (answer.get() == 1) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    static std::string TopName(AppContainerRoot* root) {
        QorWidget* top = root->GetTopDialog(false);
        return top != nullptr ? Narrow(top->Name()) : std::string();
    }
    bool WaitForPage(const std::string& name) {
        return WaitFor([&](AppContainerRoot* root) { return TopName(root) == name; });
    }
    win::HWND Window() { return win::FindWindow("Trovela WndCls", u"Trovela"); }
    void Press(int32_t x, int32_t y) {
        const intptr_t point = intptr_t((uint32_t(y) << 16) | (uint32_t(x) & 0xFFFF));
        win::PostMessage(Window(), win::kWmLButtonDown, 1, point);
        win::PostMessage(Window(), win::kWmLButtonUp, 0, point);
    }
    // The centre of a widget of the top dialog (a row of a list when row is 0 or more).
    bool PressWidget(const char16_t* name, int32_t row = -1) {
        int32_t x = 0, y = 0;
        const bool found = WaitFor([&](AppContainerRoot* root) {
            QorWidget* top = root->GetTopDialog(false);
            CWideString wanted;
            wanted.Assign(name);
            QorWidget* widget = top != nullptr ? top->FindChild(wanted, true) : nullptr;
            if (widget == nullptr) return false;
            ShortRect r = widget->GetRect();
            // A row's rectangle is the list's own, across its width.
            if (row >= 0) {
                const ShortRect rowRect = static_cast<QorListBox*>(widget)->RowRect(row);
                r = ShortRect{r.left, int16_t(r.top + rowRect.top), r.right, int16_t(r.top + rowRect.bottom)};
            }
            x = (r.left + r.right) / 2;
            y = (r.top + r.bottom) / 2;
            return true;
        });
        if (found) Press(x, y);

        return found;
    }
    std::string UserSettings() {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_program_folder.Path()))
            if (entry.path().filename() == "user.cfg") {
                std::ifstream in(entry.path());
                std::stringstream text;
                text << in.rdbuf();
                return text.str();
            }
        return std::string();
    }

    testsupport::TempDir m_device, m_runtime, m_frames, m_program_folder;
    std::string m_folder;
    std::thread m_program;
    std::atomic<int32_t> m_result{-1};
};

TEST_F(FirstRunProgramTest, APersonWalksBothWizardsAndTheNextStartShowsNoFirstRunPage) {
    Start();
    ASSERT_TRUE(WaitForPage("firstrun_language")) ;
    ASSERT_TRUE(PressWidget(u"languagespinner", 2));
    // The choice is made before the next press goes out, as a person's eye follows it.
    ASSERT_TRUE(WaitFor([](AppContainerRoot* root) {
        QorWidget* top = root->GetTopDialog(false);
        CWideString name;
        name.Assign(u"languagespinner");
        QorWidget* list = top != nullptr ? top->FindChild(name, true) : nullptr;
        return list != nullptr && list->GetSelectedIndex() == 2;
    }));
    ASSERT_TRUE(PressWidget(u"Next"));
    ASSERT_TRUE(WaitForPage("firstrun_eula"));
    ASSERT_TRUE(PressWidget(u"Accept"));
    ASSERT_TRUE(WaitForPage("firstrun_done"));
    ASSERT_TRUE(PressWidget(u"Done"));
    ASSERT_TRUE(WaitFor([](AppContainerRoot* root) { return TopName(root).rfind("firstrun", 0) != 0; }));
    // The home screen alone, over the root pane that spans the screen: nothing of the first start and
    // no stand-in for a screen that does not exist stays over it.
    std::string stack;
    ASSERT_TRUE(WaitFor([&](AppContainerRoot* root) {
        QorWidget* pane = root->GetRootPane();
        const ShortRect r = pane != nullptr ? pane->GetRect() : ShortRect{};
        stack.clear();
        for (uint32_t i = 0; i < root->DialogCount(); ++i)
            stack += Narrow(root->DialogAt(i)->Name()) + " ";
        return stack == "navdlg_2d " && pane != nullptr && pane->TestState(WidgetState::kVisible, false) &&
               r.right - r.left == root->GetRect().right - root->GetRect().left;
    })) << "the stack: " << stack;
    ASSERT_NE(GetConfigStore(), nullptr);
    EXPECT_EQ(GetConfigStore()->GetInt("Application", "LanguageWizardFirstRun"), 0);
    EXPECT_EQ(GetConfigStore()->GetInt("Application", "HomeScreenUseFirstRun"), 0);
    win::PostMessage(Window(), win::kWmClose, 0, 0);
    EXPECT_EQ(Stop(), 0);
    EXPECT_NE(UserSettings().find("\"LanguageWizardFirstRun\"=0"), std::string::npos) << UserSettings();

    // What the next start reads: neither wizard runs again.
    EXPECT_NE(UserSettings().find("\"HomeScreenUseFirstRun\"=0"), std::string::npos) << UserSettings();
}

// A close on the language page (SIGTERM arrives as one) ends the program in order and the first start is
// asked again next time.
// The program starts once per process (its modules keep their state), so each run is a suite of its own.
class FirstRunClosedTest : public FirstRunProgramTest {};

TEST_F(FirstRunClosedTest, AClosedLanguagePageEndsInOrderAndComesBack) {
    Start();
    ASSERT_TRUE(WaitForPage("firstrun_language"));
    win::PostMessage(Window(), win::kWmClose, 0, 0);
    EXPECT_EQ(Stop(), 0);
    EXPECT_EQ(UserSettings().find("\"LanguageWizardFirstRun\"=0"), std::string::npos) << UserSettings();
}

// A start past the first run onto a home screen with an address field: the characters of a word typed on
// the desktop's keyboard, all queued before the UI takes the first, each reach the field.
class TypedHomeScreenTest : public FirstRunProgramTest {
protected:
    void SetUp() override {
        std::filesystem::copy(std::string(TROVELA_SOURCE_DIR) + "/content", m_content.Path(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        const std::string data = std::string(TROVELA_SOURCE_DIR) + "/src/widgets/tests/data/";
        std::filesystem::copy_file(data + "entrysample.cfg", m_content.File("ui/entrysample.cfg"));
        std::ofstream rows(m_content.File("ui/ui_ds.cfg"), std::ios::app);
        rows << "\n" << std::ifstream(data + "ui_ds.cfg").rdbuf();
        rows.close();
        FirstRunProgramTest::SetUp();
        std::ofstream user(m_folder + "/user.cfg");
        user << "[Application]\n\"LanguageWizardFirstRun\"=0\n\"HomeScreenUseFirstRun\"=0\n"
                "\"HomeScreen\"=\"entrysample\"\n\"HomeScreen2\"=\"\"\n";
    }
    std::string ContentFolder() override { return m_content.Path(); }

    testsupport::TempDir m_content;
};

TEST_F(TypedHomeScreenTest, EveryCharacterTypedFasterThanTheUiTakesItEndsInTheField) {
    Start();
    ASSERT_TRUE(WaitForPage("entrysample"));
    CWideString field;
    field.Assign(u"AddressEntry");
    ASSERT_TRUE(WaitFor([&](AppContainerRoot* root) {
        QorWidget* top = root->GetTopDialog(false);
        return top != nullptr && top->FindChild(field, true) != nullptr;
    }));
    for (const char16_t* c = u"Städtle 35"; *c != 0; ++c)
        win::PostMessage(Window(), win::kWmChar, uintptr_t(*c), 0);
    std::string text;
    const bool typed = WaitFor([&](AppContainerRoot* root) {
        QorWidget* top = root->GetTopDialog(false);
        QorWidget* edit = top != nullptr ? top->FindChild(field, true) : nullptr;
        text = edit != nullptr ? Narrow(edit->Text()) : std::string();
        return text == "Städtle 35";
    });
    EXPECT_TRUE(typed) << "the field holds \"" << text << "\"";
    win::PostMessage(Window(), win::kWmClose, 0, 0);
    EXPECT_EQ(Stop(), 0);
}

// The program's own root lays its pages out as the widget framework alone does (uishow): every widget of
// the first page gets its text's room from its rectangle, and the list its rows.
class FirstPageLayoutTest : public FirstRunProgramTest {};

TEST_F(FirstPageLayoutTest, TheLanguagePageIsLaidOutBeforeItIsShown) {
    Start();
    ASSERT_TRUE(WaitForPage("firstrun_language"));
    CWideString title, list;
    title.Assign(u"Title");
    list.Assign(u"languagespinner");
    ShortRect room{}, titleRect{};
    int32_t rows = 0;
    const bool laidOut = WaitFor([&](AppContainerRoot* root) {
        QorWidget* top = root->GetTopDialog(false);
        QorWidget* label = top != nullptr ? top->FindChild(title, true) : nullptr;
        QorWidget* box = top != nullptr ? top->FindChild(list, true) : nullptr;
        if (label == nullptr || box == nullptr) return false;
        room = label->TextRect();
        titleRect = label->GetRect();
        rows = box->GetRowCount();
        return room.right > room.left && rows > 0;
    });
    EXPECT_TRUE(laidOut) << "the title's text room is " << room.left << ".." << room.right << ", the list has "
                         << rows << " rows";
    EXPECT_EQ(room.right - room.left, titleRect.right - titleRect.left) << "the label's text spans the label";
    win::PostMessage(Window(), win::kWmClose, 0, 0);
    EXPECT_EQ(Stop(), 0);
}

} // namespace
