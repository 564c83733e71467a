/*
 * Checks where the configuration manager gets its documents and what it does when one is missing,
 * when memory runs short or when a preload is under way. Tests write a pack or loose files first
 * and then call Manager() or Find, which make the manager on first use. To change the source
 * within a test, the manager is dropped and made again. Missing documents are filled from the
 * error document, and reports go to the fixture's log and, depending on the mode, to a message box
 * or a results file. Preloads and the memory pressure event also bring in a second thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "ContentInstall.h"
#include "UICfgFixture.h"
#include "dqorutil/CEventBus.h"
#include "widgets/UICfgMgr.h"

namespace {

using uitest::Narrow;
using uitest::W;

const char* kErrorText = "[this]\n\"widget\"=\"\"\n[ErrorText]\n\"text\"=\"This screen is not available.\"\n";

class UICfgMgrTest : public uitest::UICfgTest {};

TEST_F(UICfgMgrTest, DocumentsComeFromThePackOrLooseFilesWhenDesignOverridesAreOn) {
    // The same key holds a different value in each source, so the value read tells which source
    // was used.
    WritePack({{"Main", "\"from\"=\"pack\"\n"}, {"error", kErrorText}});
    WriteLoose("main", "\"from\"=\"loose\"\n");
    EXPECT_FALSE(Manager().UsesLooseFiles());
    EXPECT_EQ(Narrow(Find(u"main")->GetString(W(u"from"), W(u""))), "pack") << "pack names ignore case";
    // The manager is dropped so that the one made by the next Find sees the override setting.
    m_manager.reset();
    UseLooseFiles();
    EXPECT_EQ(Narrow(Find(u"MAIN")->GetString(W(u"from"), W(u""))), "loose");
    // Only the pack holds an error document in this test, so the text expected below has to come
    // from there even with loose files in use.
    WriteLoose("other", "");
    EXPECT_EQ(Narrow(Find(u"other\\ErrorText")->GetString(W(u"text"), W(u""))), "This screen is not available.")
        << "an empty loose file is replaced by the error document";
}

TEST_F(UICfgMgrTest, AMissingDocumentIsTheErrorDocumentUnderItsName) {
    WritePack({{"error", kErrorText}});
    // The document part of the path is registered in lower case, while the section keeps the
    // spelling of the error document.
    UICfgDecl* label = Find(u"Nowhere\\errortext");
    EXPECT_EQ(Narrow(label->Path()), "nowhere\\ErrorText");
    EXPECT_EQ(label->Parent(), Find(u"nowhere"));
    // The error document sets "widget" to an empty string. Length 0 shows that the key was found,
    // since the default "absent" would give 6.
    EXPECT_EQ(Find(u"nowhere")->GetString(W(u"widget"), W(u"absent")).GetLength(), 0u);
    EXPECT_NE(Find(u"elsewhere\\ErrorText"), label) << "each missing document gets its own copy";
}

TEST_F(UICfgMgrTest, WithoutAnErrorDocumentTheRequestReportsOnceAndEndsWithTheDefault) {
    WritePack({{"main", "[a]\n"}});
    EXPECT_EQ(Find(u"gone\\a"), Manager().DefaultDecl());
    ExpectReports({"error.cfg was nowhere to be found!", "Can't find config named 'gone\\a'"});
    // The quiet flag holds back the report about the path, but not the one about the missing error
    // document. The failed document was not remembered either, so the search runs again.
    EXPECT_EQ(Find(u"gone", true), Manager().DefaultDecl());
    ExpectReports({"error.cfg was nowhere to be found!"});
}

TEST_F(UICfgMgrTest, TheReportModeChoosesWhereErrorsGo) {
    WritePack({{"error", kErrorText}});
    const std::string results = m_dir.File("program/autotest_results.txt");
    // The source is a lambda without captures, so it can reach this string only because it is
    // static. The pointer it returns must also stay valid after the call.
    static std::string programDir;
    programDir = "/program";
    DQorUtil::SetProgramDirectorySource([] { return programDir.c_str(); });
    struct Case {
        int32_t mode;
        int boxes;
        // Mode 1 shows a box and mode 3 appends a line to the results file. The other modes listed
        // do neither, though the lookup still ends with the default declaration.
        std::string autotest;
    } cases[] = {{4, 0, ""}, {-1, 0, ""}, {0, 0, ""}, {1, 1, ""}, {3, 0, "Can't find config named 'x\\y'\n"}};
    for (const Case& c : cases) {
        Config_SetUserInt("User Settings", "EditUI", c.mode);
        m_boxes.shown = 0;
        // The box count and the file are cleared for every mode, so that one case cannot pass on
        // what an earlier one left.
        std::remove(results.c_str());
        EXPECT_EQ(Find(u"x\\y"), Manager().DefaultDecl());
        // The observer receives reports apart from the mode. They are taken here because TearDown
        // fails on any that remain.
        m_errors.Take();
        EXPECT_EQ(m_boxes.shown, c.boxes) << "mode " << c.mode;
        std::ifstream in(results);
        std::stringstream text;
        // A results file that was never written leaves the text empty, which is what the modes
        // without file output expect.
        text << in.rdbuf();
        EXPECT_EQ(text.str(), c.autotest) << "mode " << c.mode;
    }
    DQorUtil::SetProgramDirectorySource(nullptr);
}

TEST_F(UICfgMgrTest, LooseFilesShowEveryReportInABoxWhateverTheSetting) {
    // Mode 4 shows no box for packed documents, as the test above checks, so the box counted here
    // comes from the use of loose files.
    Config_SetUserInt("User Settings", "EditUI", 4);
    WriteLoose("error", kErrorText);
    EXPECT_TRUE(Manager().UsesLooseFiles()) << "no pack: loose files";
    Find(u"error\\nothing");
    ExpectReports({"Can't find config named 'error\\nothing'"});
    EXPECT_EQ(m_boxes.shown, 1);
}

TEST_F(UICfgMgrTest, ReportsFormatWideTextsAndStopAtTheBuffer) {
    const std::u16string longName(2000, u'n');
    ShowUIConfigError(nullptr, "%S in %S.cfg: %d%%", u"Gr\u00fc\u00dfe", longName.c_str(), 7);
    const std::vector<std::string> texts = m_errors.Take();
    ASSERT_EQ(texts.size(), 1u);
    // The last byte of the buffer is kept for the terminator, so a cut text is one shorter than
    // the buffer.
    EXPECT_EQ(texts[0].size(), kUIErrorTextBytes - 1);
    // Wide texts come out as UTF-8: two letters take two bytes each, so the first word fills 7
    // bytes, " in " 4 and "nnn" 3, together 14. The literal is split because the "e" would
    // otherwise be read as part of the hex escape.
    EXPECT_EQ(texts[0].substr(0, 14), "Gr\xc3\xbc\xc3\x9f" "e in nnn");
}

TEST_F(UICfgMgrTest, ThePackedDocumentsAreListedSorted) {
    WritePack({{"main", "x"}, {"Zed", "x"}, {"error", "x"}, {"alpha", "x"}});
    OwnedPtrArray<CWideString> names(8);
    Manager().ListPackedDocuments(names);
    std::string all;
    for (uint32_t i = 0; i < names.Count(); ++i)
        all += Narrow(*names.GetAt(i)) + " ";
    // Sorting goes by character code, so the capital Z comes before the lower-case names.
    EXPECT_EQ(all, "Zed alpha error main ");
}

TEST_F(UICfgMgrTest, APreloadRegistersTheDocumentAndLoadsItsImages) {
    // Three declarations arise: the document itself, b and c. The images loaded are "a" and "b".
    // The key "icon2" is not an image key for the preload, and c is marked as a sliced strip.
    WritePack({{"dlg", "\"icon\"=\"a\"\n[b]\n\"background\"=\"b\"\n\"icon2\"=\"no\"\n[c]\n\"icon\"=\"c\"\n"
                       "\"slicedimagestrip\"=1\n"},
               {"error", kErrorText}});
    UICfgMgr& m = Manager();
    m.QueuePreload(W(u"dlg"));
    // Preloading runs beside the test, so this polls for up to 5000 x 2 ms, about ten seconds. The
    // checks behind it need the entry to leave the pending list only after its declarations and
    // images are done.
    for (int i = 0; i < 5000 && m.PendingCount() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(m.PendingCount(), 0u);
    EXPECT_EQ(m.RegisteredCount(), 3u);
    EXPECT_EQ(m_graphics.ImageLoads(), 2) << "icon and background only, none of a sliced strip";
}

TEST_F(UICfgMgrTest, ACancelledPreloadRegistersNothingAndStaysFirst) {
    WritePack({{"dlg", "[a]\n[b]\n"}, {"error", kErrorText}});
    UICfgMgr& m = Manager();
    // Pausing comes before queueing, so the entry cannot be worked off before the checks below.
    m.PausePreload(false, true);
    m.QueuePreload(W(u"dlg"));
    // Paused: the cancel flag is set, so a preload parse stops at its first line.
    EXPECT_EQ(m.FindDecl(u"dlg", true, false), nullptr);
    EXPECT_EQ(m.RegisteredCount(), 0u);
    // The cancelled parse leaves the entry in the list, and that is what lets the resume finish
    // it.
    EXPECT_EQ(m.PendingCount(), 1u);
    m.ResumePreload();
    EXPECT_EQ(m_graphics.Trims(), 1) << "a purge asked while paused trims first";
    for (int i = 0; i < 5000 && m.PendingCount() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(m.RegisteredCount(), 3u);
}

TEST_F(UICfgMgrTest, AForegroundParseClearsThePendingList) {
    WritePack({{"dlg", "[a]\n"}, {"error", kErrorText}});
    UICfgMgr& m = Manager();
    m.PausePreload(false, false);
    m.QueuePreload(W(u"other"));
    // The document parsed here is not the queued one, and still the whole list is dropped.
    // Preloading is paused, so the entry cannot have gone by being loaded.
    Find(u"dlg");
    EXPECT_EQ(m.PendingCount(), 0u);
}

TEST_F(UICfgMgrTest, MemoryPressureReleasesThePackImageAndLaterDocumentsComeFromTheFile) {
    WritePack({{"one", "\"z\"=1\n"}, {"two", "\"z\"=2\n"}, {"error", kErrorText}});
    UICfgMgr& m = Manager();
    // If the image were not in memory at the start, the check after the event would prove nothing.
    ASSERT_TRUE(m.PackDataInMemory());
    GetEventBus()->Send(kEventMemoryPressure, nullptr);
    EXPECT_FALSE(m.PackDataInMemory());
    // This document was not looked up before the event, so its text has to be read from the file.
    EXPECT_EQ(Find(u"two")->GetInt(W(u"z"), 0), 2);
}

// Event 36 arrives on another thread while the user-interface thread parses documents read in place
// from the pack image: the image must outlive every parse that reads it.
TEST_F(UICfgMgrTest, ConcurrentMemoryPressureWaitsForTheParseThatReadsThePackImage) {
    std::string big;
    // Size matters here: 2000 sections in each of eight documents keep the parses running long
    // enough for the event to fall into one.
    for (int i = 0; i < 2000; ++i)
        big += "[s" + std::to_string(i) + "]\n\"text\"=\"some words to copy\"\n\"z\"=" + std::to_string(i) + "\n";
    std::vector<packwriter::Entry> entries{{"error", kErrorText}};
    for (int d = 0; d < 8; ++d)
        entries.push_back({"doc" + std::to_string(d), big});
    WritePack(entries);
    UICfgMgr& m = Manager();
    std::atomic<bool> go{false};
    std::thread pressure([&] {
        while (!go.load())
            std::this_thread::yield();
        GetEventBus()->Send(kEventMemoryPressure, nullptr);
    });
    go.store(true);
    for (int d = 0; d < 8; ++d) {
        // The last section is asked for, which exists only if the parse got through the whole
        // document.
        const std::u16string name = u"doc" + std::u16string(1, char16_t(u'0' + d)) + u"\\s1999";
        EXPECT_EQ(m.FindDecl(name.c_str())->GetInt(W(u"z"), -1), 1999);
    }
    // The thread must have ended before the check, since the image may be released late, and
    // before the flag it reads by reference goes away.
    pressure.join();
    EXPECT_FALSE(m.PackDataInMemory());
}

TEST_F(UICfgMgrTest, TheInstalledErrorDocumentStandsForAMissingScreenPackedOrLoose) {
    for (bool loose : {false, true}) {
        content::InstallReport report;
        ASSERT_EQ(content::InstallUIConfig(TROVELA_SOURCE_DIR "/content", *m_store, loose, &report),
                  content::kInstallOk)
            << report.problem;
        EXPECT_GE(report.uiDocuments, 1);
        // Without the pack of the first round the manager reads loose files.
        if (loose) std::remove(m_dir.File(std::string(kConfigFolder) + "/uiconfig.inx").c_str());
        // The manager of the round before still holds its own source and declarations, so a new
        // one has to open what was just installed.
        m_manager.reset();
        EXPECT_EQ(Manager().UsesLooseFiles(), loose);
        const ShortRect screen = Find(u"missing")->GetRect(W(u"rect"), ShortRect{});
        EXPECT_EQ(screen.right - screen.left, 400);
        EXPECT_EQ(Narrow(Find(u"missing\\ErrorText")->GetString(W(u"text"), W(u""))), "This screen is not available.");
        EXPECT_EQ(Narrow(Find(u"missing\\ErrorText")->GetString(W(u"widget"), W(u""))), "label");
        EXPECT_EQ(Narrow(Find(u"missing\\OK")->GetString(W(u"onclick"), W(u""))), "UtilCloseDlg");
        EXPECT_EQ(Narrow(Find(u"missing\\OK")->GetString(W(u"widget"), W(u""))), "button");
        // The scrollbar every scrolling container makes unless it names another.
        EXPECT_EQ(Find(u"styles_scrollbars\\listbox")->GetInt(W(u"bar_width"), 0), 6);
        EXPECT_EQ(Find(u"styles_scrollbars\\listbox")->GetInt(W(u"bar_indent"), 0), 1);
    }
}

} // namespace
