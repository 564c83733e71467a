// What the list tests take from the content: a row template of content/ui/styles_datasource.cfg as a
// document of its own, and the application's own widgets made as the program makes them.
#pragma once

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "app/AppCustomWidgets.h"
#include "dqorutil/CEventListener.h"
#include "widgets/WidgetFactory.h"

namespace contentrows {

// The template's sections up to the next template, its own section renamed "[this]".
inline std::string RowTemplate(const std::string& name) {
    std::ifstream in(std::string(TROVELA_SOURCE_DIR) + "/content/ui/styles_datasource.cfg");
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    const size_t from = text.find("[" + name + "]");
    if (from == std::string::npos) return "";
    std::string row = text.substr(from);
    std::smatch next;
    if (std::regex_search(row.cbegin() + 1, row.cend(), next, std::regex("\n\\[(?!" + name + "\\\\)")))
        row = row.substr(0, size_t(next.position(0)) + 1);
    row = std::regex_replace(row, std::regex("\\[" + name + "\\]"), "[this]");
    return std::regex_replace(row, std::regex("\\[" + name + "\\\\"), "[");
}

class AppWidgetMaker final : public CEventListener {
public:
    AppWidgetMaker() : CEventListener(kEventCustomWidget, 0) { Subscribe(); }
    ~AppWidgetMaker() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t, CEventPayload* payload) override {
        auto* request = static_cast<CustomWidgetRequest*>(payload);
        if (request->created == nullptr) CreateCustomWidget(request->type, request->path, &request->created);
        return 0;
    }
};

} // namespace contentrows
