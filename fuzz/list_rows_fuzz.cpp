// A list's declaration and rows come from documents: the first line of the input is "column_widths",
// the second "itemh", every further line one declared row ("text;value"); the list is then tapped,
// walked by keys and drawn at places the input's bytes choose. Nothing may fault or index past the rows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "UICfgFuzzSetup.h"
#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CHeap.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorListBox.h"
#include "widgets/UICfgMgr.h"
#include "widgets/UIDataSource.h"

namespace {

int32_t Answer(uint32_t, CEventPayload* payload) {
    static_cast<DataSourceRequest*>(payload)->result = HeapNew<HeldRowsSource>();
    return 0;
}

UICfgMgr& Setup() {
    uicfgfuzz::SetUp("list-rows-fuzz");
    // The click would bring the speech module up for every input.
    Config_SetUserInt("User Settings", "FeedbackSoundEnabled", 0);
    const uint32_t request = kEventDataSourceRequest;
    GetEventBus()->AddCallback(&Answer, &request, 1);
    static UICfgMgr manager;
    UICfgMgr::SetInstance(&manager);
    return manager;
}

std::string Quoted(std::string value) {
    for (char& c : value)
        if (c == '"' || c == '\r' || c == '\0') c = ' ';
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static UICfgMgr& manager = Setup();
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') lines.emplace_back();
        else lines.back() += char(data[i]);
    }
    lines.resize(std::max<size_t>(lines.size(), 2));
    std::string text = "[this]\n\"rect\"=\"0 0 240 320\"\n[lb]\n\"widget\"=\"listbox\"\n\"datasource\"=\"rows\"\n"
                       "\"data\"=\"fuzzrows\"\n\"rect\"=\"0 0 200 150\"\n\"column_widths\"=\"" +
                       Quoted(lines[0]) + "\"\n\"itemh\"=\"" + Quoted(lines[1]) + "\"\n";
    std::string rows = "[fuzzrows]\n";
    for (size_t i = 2; i < lines.size(); ++i)
        rows += "\"" + std::to_string(i - 2) + "\"=\"" + Quoted(lines[i]) + "\"\n";
    CWideString name, rowsName;
    name.Assign(u"fuzz");
    rowsName.Assign(u"ui_ds");
    manager.ParseDocument(name, reinterpret_cast<const uint8_t*>(text.data()), text.size(), false);
    manager.ParseDocument(rowsName, reinterpret_cast<const uint8_t*>(rows.data()), rows.size(), false);
    Config_SetUserInt("User Settings", "DistUnits", size > 0 ? data[0] & 1 : 0);
    GuiRoot* root = HeapNew<GuiRoot>(nullptr);
    root->SetRect(0, 0, 240, 320);
    root->Initialize();
    if (QorWidget* tree = BuildPlainWidget(name, root, true)) {
        CWideString lbName;
        lbName.Assign(u"lb");
        if (auto* lb = dynamic_cast<QorListBox*>(tree->FindChild(lbName, true))) {
            for (size_t i = 0; i + 1 < size && i < 16; i += 2) {
                const int32_t y = int32_t(int8_t(data[i])) * 8, dy = (data[i + 1] & 1) ? 1 : -1;
                lb->HandleEvent(UIEvent{46, 0, 0, 0, {10, y}});
                lb->HandleEvent(UIEvent{45, 0, 0, 0, {10, y}});
                lb->MoveFocus(0, dy);
            }
            if (GuiDrawContext* context = root->DrawContext()) lb->Draw(context);
            for (int32_t i = 0; i < lb->GetRowCount(); ++i)
                (void)lb->GetRowText(i);
        }
    }
    root->FlushDeletions();
    HeapDelete(root);
    manager.FreeAllDecls();
    return 0;
}
