// The driving screens drawn as the program draws them: the project's GUI style sheet in the test
// device's skin, and a fresh root showing a document with the skin's pictures and the driving handlers.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "DrivingFixture.h"
#include "StyleSheetText.h"
#include "app_windows/driving/DrivingScreen.h"
#include "dqorutil/CHeap.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "testsupport/TempDir.h"
#include "widgets/GuiRoot.h"
#include "grfxengine/tests/SurfaceMgrTestRig.h"

namespace drivingtest {

inline void WriteGuiStyleSheet(testsupport::TempDir& dir) {
    std::string sheet, error;
    EXPECT_TRUE(stylesheet::Compile(ReadSource("content/styles/guistyles.txt"), &sheet, &error)) << error;
    dir.Write("skin/guistyles.stb", sheet);
}

// The image cache reads the skin again for the display; null when there is no cache.
inline ImageCache* ReadSkinImages() {
    ImageCache* cache = GetImageCache();
    if (cache == nullptr) return nullptr;
    cache->ResetImageDirectories();
    cache->SetDisplayClass();
    return cache;
}

// A new root over the manager (the old one the caller's to delete) with the driving handlers bound,
// showing the named document; null when it is not shown.
inline QorWidget* ShowOnNewRoot(mgrtest::TestSurfaceMgr& mgr, GuiRoot*& root, const char16_t* name) {
    root = HeapNew<GuiRoot>(&mgr);
    root->Initialize();
    BindDrivingUIHandlers(root);
    CWideString wide;
    wide.Assign(name);
    return root->ShowDialog(wide, false);
}

} // namespace drivingtest
