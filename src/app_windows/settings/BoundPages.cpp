#include "app_windows/settings/BoundPages.h"

#include "app_windows/settings/UIHandlerRegistry.h"
#include "widgets/QorWidget.h"

namespace {

// The value the framework's broadcast and query pass down; the bound widgets do not read it.
constexpr int32_t kBoundSettingsPass = 0;

const UIFunctionEntry kBoundPageLoadFunctions[] = {
    {u"LoadInternalSettings", &PopulateDialog},
};

} // namespace

int32_t PopulateDialog(QorWidget*, QorWidget* page) {
    if (page != nullptr) page->BroadcastValue(kBoundSettingsPass);
    return 0;
}

int32_t SaveDialog(QorWidget*, QorWidget* page) {
    return page != nullptr ? page->QueryTree(kBoundSettingsPass) : 0;
}

const UIFunctionEntry* BoundPageLoadFunctions(uint32_t* count) {
    if (count != nullptr) *count = sizeof kBoundPageLoadFunctions / sizeof kBoundPageLoadFunctions[0];
    return kBoundPageLoadFunctions;
}
