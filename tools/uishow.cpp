// Shows a declared screen from the documents on a device folder (`content install` writes them;
// content/ui/error.cfg is a first sample, reached under any missing name), with every report printed.
//
// Usage: uishow <device root> <declaration> <width> <height> [--doc <file.cfg>]... --tree
//        uishow <device root> <declaration> <width> <height> --png <file>
//        uishow <device root> <declaration> <width> <height> --events "<code> <x> <y>;keyup <code>;char <code>;nextpage <grid>;..."
//        uishow <device root> <declaration> <width> <height> --events "..." --tree
//        uishow <device root> <declaration> <width> <height> --slide <4|5> --frames <folder>
//        uishow <device root> <declaration> <width> <height> --capture
//        uishow <device root> <declaration> <width> <height> --type "<text>" [--png <file>]
// Every mode lays out at the layout class and scale the display has at that size (an 800 x 480 screen
// lays out for 400 x 240 and doubles every declared length), whether it draws or not.
// --tree builds the declaration under a GUI root of that size that draws nowhere (a dialog when it has
// no "widget" type, else a plain container), lays it out and prints each widget's name, class, kind and
// rectangle (in its parent's frame), its icon's and text's rectangles (in its own) and the drawing style
// of its layout style; a text edit shows its text (UTF-8) and caret instead of the text's rectangle; a
// group adds selected=<rows> ("-" for none) and toggled=<row button names>, a drop-down and a spin box
// selected=<rows>, a list box shown=<rows in view>, a thumbnail
// picture=<w>x<h>@(<x>,<y>) where its picture is drawn (none without one), a
// grid page=<page in view>/<pages> and each of its children cell=<index> (-1 without a cell).
// --png opens the
// graphics engine's display headless on a window of that size, shows the declaration as a dialog
// through the GUI root's ShowDialog, runs one paint cycle and writes the root's drawing surface.
// --events shows the declaration as a dialog under a root that draws nowhere and sends each event
// through the root's routing: pointer codes by hit test at the screen point, "keyup <code>" (30) and
// "char <code>" (31) to the top dialog, which runs its soft keys and hot keys or passes them on, other
// codes (the throw, 36, whose x and y are its speed) to the focus widget (or the top dialog) with x as
// the parameter; "nextpage <grid>" and "prevpage <grid>" turn the page of the grid of that name;
// after each it prints the widgets with pressed, focused, toggled or disabled set, the dialog's
// viewport and slider when it scrolls ("allowscroll"), and the focus widget; a line "click <name>"
// comes whenever a button of the dialog clicks; with --tree after the list, the tree as --tree prints
// it follows the last event.
// --slide opens the display as --png does, shows the declaration as a dialog and slides it
// in from below (4) or out downwards (5), a quarter of the way a step every 10 ms of a clock that moves
// only from frame to frame, writing every composited frame into the folder (frame_000.png, ...) over
// the screen as it is without the dialog.
// --capture opens the display as --png does, shows the declaration as a dialog and asks the root for a
// screen capture, which its next paint saves into the device's capture folder; it prints the device
// path of the picture and where that is on this machine.
// --type shows the declaration as a dialog and types the text (UTF-8) on its keyboard: for each
// character the key that gives it is tapped (46, then 45 at its centre, through the root's pointer
// routing), pages and layouts turned on the way; what the keyboard posts goes to the top dialog; then
// the tree is printed as --tree prints it and, with --png, the screen is written.
// --doc (any number, before the mode) adds a document from a file of this machine under its file name
// (without ".cfg"), in place of the device's document of that name. Every "datasource" a widget names
// gets a source that holds the rows the declaration lists, so static lists show; --tree prints a
// widget's rows=<n> and each row's text beneath it.
// Every mode takes the sizes of pictures (a drop-down's or a spin box's buttons) from the device's skin.
// The device's settings are read but nothing is written to them.
#include <cxxabi.h>

#include <atomic>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "grfxengine/Surface.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "grfxengine/qorsurfacemgr_common/DisplayInfo.h"
#include "platform/display/Panel.h"
#include "platform/fs/DeviceFiles.h"
#include "platform/kernel/Clock.h"
#include "platform/window/Screen.h"
#include "platform/window/Window.h"
#include "widgets/ConfigHelper.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorAnimatedWidget.h"
#include "widgets/QorButton.h"
#include "widgets/QorDlg.h"
#include "widgets/QorDropDown.h"
#include "widgets/QorGrid.h"
#include "widgets/QorKeyboard.h"
#include "widgets/QorListBox.h"
#include "widgets/QorPagedGroup.h"
#include "widgets/QorScrollableWidget.h"
#include "widgets/QorScrollbar.h"
#include "widgets/QorSpinBox.h"
#include "widgets/QorTextEdit.h"
#include "widgets/QorThumbnail.h"
#include "widgets/QorWidget.h"
#include "widgets/UIDataSource.h"
#include "widgets/UICfgDecl.h"
#include "widgets/UICfgMgr.h"
#include "widgets/UIKeywordTable.h"
#include "widgets/UIGraphics.h"
#include "widgets/WidgetStyle.h"

namespace {

constexpr const char* kProgramFolder = "/";
// Room beyond four bytes a pixel for the PNG's headers and an incompressible picture.
constexpr size_t kPngSlackBytes = 65536;
// Longer than any layout code.
constexpr size_t kBaseLayoutBytes = 64;

namespace win = platform::window;

int Usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s <device root> <declaration> <width> <height> --tree\n"
                 "       %s <device root> <declaration> <width> <height> --png <file>\n"
                 "       %s <device root> <declaration> <width> <height> --events "
                 "\"<code> <x> <y>;keyup <code>;char <code>;nextpage <grid>;prevpage <grid>;...\" [--tree]\n"
                 "       %s <device root> <declaration> <width> <height> --slide <4|5> --frames <folder>\n"
                 "       %s <device root> <declaration> <width> <height> --capture\n"
                 "       %s <device root> <declaration> <width> <height> --type \"<text>\" [--png <file>]\n"
                 "each with any number of --doc <file.cfg> before the mode\n",
                 program, program, program, program, program, program);
    return 2;
}

class PrintReports final : public UIConfigErrorObserver {
public:
    void OnUIConfigError(const char* text) override { std::printf("report: %s\n", text); }
};

// What the program's data-source factory stands for here: every name gets a source of the rows added
// to it, the declared ones among them.
int32_t AnswerDataSource(uint32_t, CEventPayload* payload) {
    if (payload != nullptr && payload->kind == kPayloadWidgetSource)
        static_cast<DataSourceRequest*>(payload)->result = HeapNew<HeldRowsSource>();
    return 0;
}

std::string Box(const ShortRect& r) {
    char text[64];
    std::snprintf(text, sizeof text, "(%d, %d, %d, %d)", r.left, r.top, r.right, r.bottom);
    return text;
}

// The widget's class as the program names it.
std::string ClassName(QorWidget* widget) {
    const char* mangled = typeid(*widget).name();
    int status = 0;
    char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && readable != nullptr ? readable : mangled;
    std::free(readable);
    return name;
}

// The widget's selected rows ("-" for none).
std::string SelectedRows(QorWidget* widget) {
    CDynArray<int32_t> selection{8};
    widget->GetSelection(selection);
    std::string rows;
    for (uint32_t i = 0; i < selection.Count(); ++i)
        rows += (i ? "," : "") + std::to_string(selection[i]);
    return " selected=" + (rows.empty() ? std::string("-") : rows);
}

// A group's selected rows and the names of its toggled row buttons.
std::string GroupState(QorWidget* group) {
    std::string toggled;
    UIDataSource* source = group->DataSource();
    for (uint32_t i = 0; source != nullptr && i < source->RowCount(); ++i) {
        QorWidget* row = source->GetRowWidget(i);
        if (row == nullptr || !row->TestState(WidgetState::kToggled, false)) continue;
        toggled += (toggled.empty() ? "" : ",") + std::string(row->Name().GetNarrowText());
    }
    return SelectedRows(group) + " toggled=" + toggled;
}

// Name, class, kind, rectangle, then the icon's and the text's rectangles (in the widget's frame) and the
// drawing style of its layout style.
void PrintTree(QorWidget* widget, int depth) {
    std::string content;
    if (!widget->Icon().IsEmpty()) content += " icon=" + Box(widget->IconRect());
    if (auto* edit = dynamic_cast<QorTextEdit*>(widget))
        content += std::string(" text=\"") + edit->Text().GetNarrowText() + "\" caret=" + std::to_string(edit->Caret());
    else if (!widget->Text().IsEmpty())
        content += " text=" + Box(widget->TextRect());
    content += std::string(" style=") +
               WidgetStyleTable::Instance().Get(widget->LayoutStyleIndex()).textStyle.GetNarrowText();
    if (dynamic_cast<QorPagedGroup*>(widget) != nullptr) content += GroupState(widget);
    if (dynamic_cast<QorDropDown*>(widget) != nullptr || dynamic_cast<QorSpinBox*>(widget) != nullptr)
        content += SelectedRows(widget);
    if (auto* list = dynamic_cast<QorListBox*>(widget)) {
        const ShortRect v = list->Viewport();
        content += " shown=" + std::to_string((v.bottom - v.top) / std::max<int32_t>(1, list->RowHeight()));
    }
    if (auto* grid = dynamic_cast<QorGrid*>(widget))
        content += " page=" + std::to_string(grid->CurrentPage()) + "/" + std::to_string(grid->PageCount());
    if (dynamic_cast<QorGrid*>(widget->Parent()) != nullptr) content += " cell=" + std::to_string(widget->PageIndex());
    if (auto* thumbnail = dynamic_cast<QorThumbnail*>(widget)) {
        const ShortRect r = thumbnail->PictureRect();
        char text[64];
        std::snprintf(text, sizeof text, " picture=%dx%d@(%d,%d)", r.right - r.left, r.bottom - r.top, r.left, r.top);
        content += thumbnail->HasPicture() ? std::string(text) : std::string(" picture=none");
    }
    std::printf("%*s%s %s kind %d rect=%s%s%s\n", depth * 2, "", widget->Name().GetNarrowText(),
                ClassName(widget).c_str(), widget->Kind(), Box(widget->GetRect()).c_str(), content.c_str(),
                widget->TestState(WidgetState::kVisible, false) ? "" : " hidden");
    if (widget->DataSource() != nullptr) {
        const int32_t rows = widget->GetRowCount();
        std::printf("%*srows=%d\n", depth * 2 + 2, "", rows);
        for (int32_t i = 0; i < rows; ++i)
            std::printf("%*s%d: %s\n", depth * 2 + 4, "", i, widget->GetRowText(i).GetNarrowText());
    }
    for (uint32_t i = 0; i < widget->GetChildCount(); ++i)
        if (QorWidget* child = widget->Child(i)) PrintTree(child, depth + 1);
}

// Each --doc file, read and parsed under its name; false (after saying why) when one cannot be read.
bool AddDocuments(const std::vector<const char*>& files) {
    for (const char* file : files) {
        FILE* f = std::fopen(file, "rb");
        if (f == nullptr) {
            std::fprintf(stderr, "uishow: %s cannot be read\n", file);
            return false;
        }
        std::vector<uint8_t> bytes;
        uint8_t chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
            bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(f);
        std::string name = file;
        const size_t slash = name.find_last_of('/');
        if (slash != std::string::npos) name.erase(0, slash + 1);
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".cfg") == 0) name.erase(name.size() - 4);
        for (char& c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        CWideString wide;
        wide.AssignNarrow(name.c_str());
        UICfgMgr::Instance().ParseDocument(wide, bytes.data(), bytes.size(), false);
    }
    return true;
}

bool IsPointerCode(int32_t code) {
    return code == 34 || code == 35 || code == 38 || code == 39 || (code >= 41 && code <= 43) ||
           (code >= 45 && code <= 54);
}

// The widgets of the tree with any of the watched bits set, each as "name:Bit|Bit".
void PrintStates(QorWidget* widget, std::string* line) {
    static const struct {
        uint32_t bit;
        const char* name;
    } kWatched[] = {{WidgetState::kPressed, "Pressed"},
                    {WidgetState::kFocused, "Focused"},
                    {WidgetState::kToggled, "Toggled"},
                    {WidgetState::kDisabled, "Disabled"}};
    std::string bits;
    for (const auto& w : kWatched)
        if (widget->TestState(w.bit, false)) bits += (bits.empty() ? "" : "|") + std::string(w.name);
    if (!bits.empty()) *line += " " + std::string(widget->Name().GetNarrowText()) + ":" + bits;
    for (uint32_t i = 0; i < widget->GetChildCount(); ++i)
        if (QorWidget* child = widget->Child(i)) PrintStates(child, line);
}

// Prints "click <name>" when the button's click reaches its listeners.
class PrintClicks final : public ClickListener {
public:
    explicit PrintClicks(std::string name) : m_name(std::move(name)) {}
    void OnClickNotify(int32_t) override { std::printf("click %s\n", m_name.c_str()); }

private:
    std::string m_name;
};

// Every button of the tree gets a printing listener (kept in listeners, which outlives the tree).
void ListenToButtons(QorWidget* widget, std::vector<std::unique_ptr<PrintClicks>>* listeners) {
    if (auto* button = dynamic_cast<QorButton*>(widget)) {
        listeners->push_back(std::make_unique<PrintClicks>(widget->Name().GetNarrowText()));
        button->ClickListeners().Add(listeners->back().get());
    }
    for (uint32_t i = 0; i < widget->GetChildCount(); ++i)
        if (QorWidget* child = widget->Child(i)) ListenToButtons(child, listeners);
}

constexpr uint32_t kKeyUp = 30;
constexpr uint32_t kChar = 31;
// Page turns of a grid named in the list: no event code, the tool calls the grid itself.
constexpr uint32_t kNextPage = 0x10000;
constexpr uint32_t kPrevPage = 0x10001;

// "<code> <x> <y>", "keyup <code>", "char <code>", "nextpage <grid>" and "prevpage <grid>" items
// separated by ';' (grids: the names, by event, empty for the others); false (after saying which) for an
// item that is none of these.
bool ParseEvents(const char* text, std::vector<UIEvent>* events, std::vector<std::string>* grids) {
    std::string all(text);
    size_t at = 0;
    while (at <= all.size()) {
        size_t end = all.find(';', at);
        if (end == std::string::npos) end = all.size();
        const std::string item = all.substr(at, end - at);
        at = end + 1;
        if (item.find_first_not_of(" \t") == std::string::npos) continue;
        long code = 0, x = 0, y = 0;
        char extra = 0;
        char word[9] = {};
        char name[128] = {};
        if (std::sscanf(item.c_str(), " %8[a-z] %127s %c", word, name, &extra) == 2 &&
            (std::strcmp(word, "nextpage") == 0 || std::strcmp(word, "prevpage") == 0)) {
            events->push_back(UIEvent{word[0] == 'n' ? kNextPage : kPrevPage, -1, 0, 0, {0, 0}});
            grids->push_back(name);
            continue;
        }
        // Key codes and characters of any 32-bit value: the dialog decides what they mean.
        if (std::sscanf(item.c_str(), " %8[a-z] %ld %c", word, &code, &extra) == 2 &&
            (std::strcmp(word, "keyup") == 0 || std::strcmp(word, "char") == 0)) {
            if (code < INT32_MIN || code > INT32_MAX) {
                std::fprintf(stderr, "uishow: '%s' is no key (a 32-bit number)\n", item.c_str());
                return false;
            }
            const uint32_t kind = word[0] == 'k' ? kKeyUp : kChar;
            events->push_back(UIEvent{kind, -1, int32_t(code), 0, {0, 0}});
            grids->emplace_back();
            continue;
        }
        if (std::sscanf(item.c_str(), "%ld %ld %ld %c", &code, &x, &y, &extra) != 3 || code < 1 || code > 130 ||
            x < INT16_MIN || x > INT16_MAX || y < INT16_MIN || y > INT16_MAX) {
            std::fprintf(stderr, "uishow: '%s' is no event (code 1-130, x and y 16-bit; keyup or char and a code)\n",
                         item.c_str());
            return false;
        }
        events->push_back(UIEvent{uint32_t(code), 0, int32_t(x), 0, {int32_t(x), int32_t(y)}});
        grids->emplace_back();
    }
    return true;
}

// The engine's display, headless, on a window of the size: what the drawing modes draw on, and what
// decodes the skin's pictures for every mode.
class HeadlessDisplay {
public:
    HeadlessDisplay(int32_t width, int32_t height) {
        setenv(win::kHeadlessVariable, "1", 0);
        platform::display::PanelConfig panel;
        panel.width = width;
        panel.height = height;
        if (!platform::display::SetPanel(panel)) {
            std::fprintf(stderr, "uishow: no panel of %d x %d\n", width, height);
            return;
        }
        GrfxEngineModule::Instance().AddRef();
        m_engine = true;
        m_window = win::CreateWindowObject(win::WindowRect{0, 0, width, height});
        win::ShowWindowObject(m_window, true);
        m_manager = GetSurfaceMgr();
        if (m_manager == nullptr || m_manager->OpenDisplay(m_window, nullptr, 0) != 0) {
            m_manager = nullptr;
            std::fprintf(stderr, "uishow: the display does not open\n");
            return;
        }
        // The skin's pictures catalogued for this display, from the folders the settings name now.
        if (ImageCache* cache = GetImageCache()) {
            cache->ResetImageDirectories();
            cache->SetDisplayClass();
        }
    }
    ~HeadlessDisplay() {
        if (m_manager != nullptr) m_manager->CloseDisplay();
        if (m_engine) {
            win::DestroyWindowObject(m_window);
            GrfxEngineModule::Instance().Release();
        }
    }
    HeadlessDisplay(const HeadlessDisplay&) = delete;
    HeadlessDisplay& operator=(const HeadlessDisplay&) = delete;
    // Null when the display did not open.
    CQorSurfaceMgr* Manager() const { return m_manager; }

private:
    bool m_engine = false;
    win::HWND m_window{};
    CQorSurfaceMgr* m_manager = nullptr;
};

// The layout class and scaling the display would have on a window of this size, for the modes that
// draw nowhere: their rectangles are then the ones --png shows (a screen of 800 x 480 lays out for
// 400 x 240 and doubles every length), so that a document is never authored in the wrong units.
class ScreenSizedGraphics final : public FixedUIGraphics {
public:
    ScreenSizedGraphics(int32_t width, int32_t height) : m_display(width, height) {
        DisplaySettings settings;
        char baseLayout[kBaseLayoutBytes] = {};
        if (ConfigStore* store = GetConfigStore()) {
            settings.forceOrientation = store->GetInt("Graphics", "ForceOrientation");
            settings.setOrientation = store->GetInt("Graphics", "SetOrientation");
            settings.stretchWidgets = store->GetInt("Graphics", "StretchWidgets");
            store->GetString("Graphics", "BaseLayout", baseLayout, sizeof baseLayout);
            settings.baseLayout = baseLayout;
        }
        int32_t axis = 0;
        if (width > 0 && height > 0) ComputeDisplayInfo(&m_info, width, height, false, 0, settings, &axis);
        SetLayoutClass(m_info.layoutClass);
    }
    int32_t ScaleX(int32_t length) override { return ScaleLength(m_info, length, true); }
    int32_t ScaleY(int32_t length) override { return ScaleLength(m_info, length, false); }
    // Sizes come from the pictures of the device's skin, as on the screen (buttons sized by their image).
    bool ImageSize(const CWideString& name, const DrawStyle* style, uint32_t flags, int32_t index, int32_t* width,
                   int32_t* height) override {
        return ImageCacheSize(name, style, flags, index, width, height);
    }

private:
    HeadlessDisplay m_display;
    DisplayInfo m_info;
};

// The declaration shown as a dialog (the error screen when it is none).
QorDlg* ShowAsDialog(GuiRoot* root, const CWideString& path) {
    if (auto* dialog = dynamic_cast<QorDlg*>(root->ShowDialog(path, true))) return dialog;
    std::fprintf(stderr, "uishow: the dialog could not be shown\n");
    return nullptr;
}

int ShowEvents(const CWideString& path, int32_t width, int32_t height, const char* list, bool tree) {
    std::vector<UIEvent> events;
    std::vector<std::string> grids;
    if (!ParseEvents(list, &events, &grids)) return 2;
    ScreenSizedGraphics graphics(width, height);
    SetUIGraphics(&graphics);
    GuiRoot* root = HeapNew<GuiRoot>(nullptr);
    root->SetRect(0, 0, width, height);
    root->Initialize();
    BindBaseUIHandlers(root, false);
    QorDlg* dialog = ShowAsDialog(root, path);
    std::vector<std::unique_ptr<PrintClicks>> listeners;
    if (dialog != nullptr) ListenToButtons(dialog, &listeners);
    root->UpdateScreen();
    for (size_t n = 0; n < events.size(); ++n) {
        const UIEvent& event = events[n];
        const bool key = event.code == kKeyUp || event.code == kChar;
        const bool page = event.code == kNextPage || event.code == kPrevPage;
        if (page) {
            CWideString name;
            name.AssignNarrow(grids[n].c_str());
            auto* grid = dialog != nullptr ? dynamic_cast<QorGrid*>(dialog->FindChild(name, true)) : nullptr;
            if (grid == nullptr) std::fprintf(stderr, "uishow: no grid '%s'\n", grids[n].c_str());
            else if (event.code == kNextPage) grid->NextPage();
            else grid->PrevPage();
        } else if (IsPointerCode(int32_t(event.code))) {
            root->HandlePointerEvent(event);
        } else if (key) {
            if (QorWidget* top = root->GetTopDialog(true)) top->HandleEvent(event);
        } else if (QorWidget* target = root->FocusWidget() ? root->FocusWidget() : root->GetTopDialog(true)) {
            target->HandleEvent(event);
        }
        root->UpdateScreen();
        root->FlushDeletions();
        std::string line;
        if (QorWidget* top = root->GetTopDialog(true)) PrintStates(top, &line);
        QorWidget* focus = root->FocusWidget();
        if (dialog != nullptr && dialog->IsScrollEnabled()) {
            line += " viewport=" + Box(dialog->Viewport());
            line += " slider=" + (dialog->Scrollbar() ? Box(dialog->Scrollbar()->SliderRect()) : std::string("-"));
        }
        if (page) std::printf("%s %s:", event.code == kNextPage ? "nextpage" : "prevpage", grids[n].c_str());
        else if (key) std::printf("%s %d:", event.code == kKeyUp ? "keyup" : "char", event.parameter);
        else std::printf("%u %d %d:", event.code, event.point.x, event.point.y);
        std::printf("%s focus=%s\n", line.c_str(), focus ? focus->Name().GetNarrowText() : "-");
    }
    if (tree) PrintTree(root, 0);
    const int result = dialog != nullptr ? 0 : 1;
    HeapDelete(root);
    SetUIGraphics(nullptr);
    return result;
}

int ShowTree(const CWideString& path, int32_t width, int32_t height) {
    ScreenSizedGraphics graphics(width, height);
    SetUIGraphics(&graphics);
    GuiRoot* root = HeapNew<GuiRoot>(nullptr);
    root->SetRect(0, 0, width, height);
    root->Initialize();
    BindBaseUIHandlers(root, false);
    UICfgDecl* decl = UICfgMgr::Instance().FindDecl(path);
    const bool dialog =
        decl != nullptr && decl->GetString(UIKeyword(UIKw::kWidget), UIKeyword(UIKw::kEmptyText)).IsEmpty();
    if (dialog) root->ShowDialog(path, false);
    else BuildPlainWidget(path, root, true);
    root->UpdateScreen();
    PrintTree(root, 0);
    HeapDelete(root);
    SetUIGraphics(nullptr);
    return 0;
}

// The surface as PNG at a path of this machine (not of the device).
bool WriteHostPng(Surface& surface, const char* out) {
    std::vector<uint8_t> png(size_t(surface.GetWidth()) * size_t(surface.GetHeight()) * 4 + kPngSlackBytes);
    uint32_t length = uint32_t(png.size());
    if (surface.SavePngToMemory(png.data(), &length) != 1) return false;
    FILE* file = std::fopen(out, "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(png.data(), 1, length, file) == length;
    return std::fclose(file) == 0 && written;
}

// Without fonts in the device's skin the fonts of the skin beside this program are taken (for this run
// only), so that captions can be measured and drawn.
void FindFonts() {
    ConfigStore* store = GetConfigStore();
    char skin[512];
    std::string host;
    if (store == nullptr || store->GetDirectory("SkinDir", skin, sizeof skin, true) != 1) return;
    const std::string font = std::string(skin) + "trovela.cia";
    if (platform::fs::ToHostPath(font.c_str(), &host) && access(host.c_str(), R_OK) == 0) return;
    const std::string programSkin = platform::fs::ProgramDevicePath() + "\\skin\\";
    Config_SetUserString("Directories", "SkinDir", programSkin.c_str());
    // That skin holds the pictures of content/skin loose beside its pack: they count as well.
    Config_SetUserInt("Design Settings", "ImgFileOverrides", 1);
}

// The engine's display, headless, on a window of the size, and a GUI root over it; run answers the
// program's result.
template <typename RootType = GuiRoot, typename Run> int WithDisplay(int32_t width, int32_t height, Run run) {
    FindFonts();
    HeadlessDisplay display(width, height);
    CQorSurfaceMgr* manager = display.Manager();
    if (manager == nullptr) return 1;
    RootType* root = HeapNew<RootType>(manager);
    root->Initialize();
    BindBaseUIHandlers(root, false);
    const int result = run(manager, root);
    HeapDelete(root);
    return result;
}

// The dialog painted once and written.
int ShowPng(const CWideString& path, int32_t width, int32_t height, const char* out) {
    return WithDisplay(width, height, [&](CQorSurfaceMgr*, GuiRoot* root) {
        QorWidget* dialog = root->ShowDialog(path, true);
        if (dialog != nullptr) PrintTree(dialog, 0);
        root->SetForceRepaint(true);
        root->UpdateScreen();
        root->FlushDeletions();
        Surface* surface = root->DrawingSurface();
        if (dialog == nullptr) {
            std::fprintf(stderr, "uishow: no dialog could be made\n");
        } else if (surface == nullptr || !WriteHostPng(*surface, out)) {
            std::fprintf(stderr, "uishow: %s cannot be written\n", out);
        } else {
            std::printf("%s: %d x %d\n", out, surface->GetWidth(), surface->GetHeight());
            return 0;
        }
        return 1;
    });
}

int ShowCapture(const CWideString& path, int32_t width, int32_t height) {
    return WithDisplay(width, height, [&](CQorSurfaceMgr*, GuiRoot* root) {
        QorWidget* dialog = root->ShowDialog(path, true);
        root->UpdateScreen();
        if (dialog == nullptr) {
            std::fprintf(stderr, "uishow: no dialog could be made\n");
            return 1;
        }
        root->SetCaptureFlag(CaptureFlag::kPending, true);
        root->FlushDeletions();
        const std::string saved = root->LastCapturePath().GetNarrowText();
        std::string host;
        if (saved.empty() || !root->LastCaptureSaved() || !platform::fs::ToHostPath(saved.c_str(), &host)) {
            std::fprintf(stderr, "uishow: no capture was saved%s%s\n", saved.empty() ? "" : " at ", saved.c_str());
            return 1;
        }
        std::printf("%s\n%s\n", saved.c_str(), host.c_str());
        return 0;
    });
}

// Time that passes only when the program says so; sleeps and waits take real time and move nothing.
class SteppedClock final : public platform::Clock {
public:
    uint32_t NowMs() override { return m_now.load(); }
    void SleepMs(uint32_t ms) override { usleep(useconds_t(ms) * 1000); }
    void Advance(uint32_t ms) { m_now.fetch_add(ms); }

private:
    std::atomic<uint32_t> m_now{1000};
};

constexpr int32_t kSlidePeriodMs = 10;
constexpr int kMostFrames = 1000;

int ShowSlide(const CWideString& path, int32_t width, int32_t height, int32_t mode, const char* folder) {
    // The frames' folder is made when it is not there yet; one that cannot be made ends the run.
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made || !std::filesystem::is_directory(folder)) {
        std::fprintf(stderr, "uishow: the frames folder \"%s\" cannot be made\n", folder);
        return 1;
    }
    SteppedClock clock;
    platform::SetClock(&clock);
    const int result = WithDisplay(width, height, [&](CQorSurfaceMgr* manager, GuiRoot* root) {
        // The dialog itself is the layer.
        QorDlg* dialog = ShowAsDialog(root, path);
        if (dialog == nullptr) return 1;
        root->UpdateScreen();
        PrintTree(dialog, 0);
        const ShortRect r = dialog->GetRect();
        WidgetMotion motion;
        motion.mode = mode;
        motion.step = StepQuarter;
        motion.remaining[1] = int16_t(mode == MotionMode::kSlideIn ? -(r.bottom - r.top) : r.bottom - r.top);
        motion.period = kSlidePeriodMs;
        motion.animating = 1;
        dialog->StartMotion(motion);
        dialog->SetState(WidgetState::kNeedsRedraw, true);
        root->UpdateScreen();
        // What lies under the dialog is the screen image; the layer alone shows the dialog. The layer
        // holds its picture now: the screen image is painted without the dialog, or a busy dialog
        // would leave its picture at the first step's place under the layer (a slide-out's trail).
        if (Surface* surface = root->DrawingSurface()) surface->FillRectColor(nullptr, GuiRoot::kSurfaceFill, 0, nullptr);
        dialog->SetState(WidgetState::kVisible, false);
        root->SetForceRepaint(true);
        root->UpdateScreen();
        dialog->SetState(WidgetState::kVisible, true);
        if (!dialog->IsLayerActive()) {
            std::fprintf(stderr, "uishow: the dialog's layer did not start\n");
            return 1;
        }
        manager->Pause();
        int written = 0;
        bool ok = true;
        for (int frame = 0; ok && frame < kMostFrames; ++frame) {
            if (frame > 0) {
                clock.Advance(kSlidePeriodMs);
                manager->RunTimers();
                manager->DrawLayers(true);
            }
            char name[64];
            std::snprintf(name, sizeof name, "/frame_%03d.png", frame);
            const std::string out = std::string(folder) + name;
            Surface* screen = manager->ScreenSurface();
            ok = screen != nullptr && WriteHostPng(*screen, out.c_str());
            if (!ok) std::fprintf(stderr, "uishow: %s cannot be written\n", out.c_str());
            else ++written;
            const RectPoint offset = dialog->DrawOffset();
            std::printf("frame %d: offset (%d, %d)\n", frame, offset.x, offset.y);
            if (dialog->IsFinished()) break;
        }
        manager->Resume();
        std::printf("%d frames in %s\n", written, folder);
        return ok ? 0 : 1;
    });
    platform::SetClock(nullptr);
    return result;
}

// A root that hands what keyboards post (characters and key-downs) to the top dialog, as the
// application's dispatch does with its queued events.
class RoutingRoot final : public GuiRoot {
public:
    explicit RoutingRoot(CQorSurfaceMgr* manager) : GuiRoot(manager) {}
    void PostAppEvent(int32_t code, int32_t param) override {
        if (QorWidget* top = GetTopDialog(false)) top->HandleEvent(UIEvent{uint32_t(code), 0, param, 0, {0, 0}});
    }
};

QorKeyboard* FindKeyboard(QorWidget* widget) {
    if (widget == nullptr) return nullptr;
    if (auto* keyboard = dynamic_cast<QorKeyboard*>(widget)) return keyboard;
    for (uint32_t i = 0; i < widget->GetChildCount(); ++i)
        if (QorKeyboard* keyboard = FindKeyboard(widget->Child(i))) return keyboard;
    return nullptr;
}

// Each character of the UTF-8 text typed by tapping the key that gives it (46, then 45 at the key's
// centre), turning pages and switching layouts on the way as a person would; false (after saying
// which character) when no key leads to one.
bool TypeOnKeyboard(GuiRoot* root, const char* text) {
    CWideString wide;
    wide.AssignNarrow(text);
    constexpr int kMostPresses = 8;
    for (uint32_t i = 0; i < wide.GetLength(); ++i) {
        const char16_t c = wide.GetBuffer()[i];
        bool sent = false;
        for (int press = 0; press < kMostPresses && !sent; ++press) {
            QorKeyboard* keyboard = FindKeyboard(root->GetTopDialog(false));
            const int32_t key = keyboard != nullptr ? keyboard->NextPressFor(c) : -1;
            if (key < 0) break;
            const int32_t kind = keyboard->Key(uint32_t(key))->kind;
            sent = kind != KeyKind::kNextPage && kind != KeyKind::kNumbers && kind != KeyKind::kLetters;
            const WidgetPoint at = keyboard->KeyCentre(uint32_t(key));
            const WidgetPoint origin = keyboard->GetAbsolutePosition();
            const WidgetPoint screen{origin.x + at.x, origin.y + at.y};
            root->HandlePointerEvent(UIEvent{46, 0, 0, 0, screen});
            root->HandlePointerEvent(UIEvent{45, 0, 0, 0, screen});
            root->UpdateScreen();
            root->FlushDeletions();
        }
        if (!sent) {
            std::fprintf(stderr, "uishow: no key types U+%04X\n", unsigned(c));
            return false;
        }
    }
    return true;
}

// The dialog shown, the text typed on its keyboard, the tree printed and, with out, the screen written.
int ShowTyped(const CWideString& path, int32_t width, int32_t height, const char* text, const char* out) {
    auto typeAndPrint = [&](GuiRoot* root) {
        QorDlg* dialog = ShowAsDialog(root, path);
        if (dialog == nullptr) return 1;
        root->UpdateScreen();
        const bool typed = TypeOnKeyboard(root, text);
        PrintTree(dialog, 0);
        return typed ? 0 : 1;
    };
    if (out == nullptr) {
        ScreenSizedGraphics graphics(width, height);
        SetUIGraphics(&graphics);
        RoutingRoot* root = HeapNew<RoutingRoot>(nullptr);
        root->SetRect(0, 0, width, height);
        root->Initialize();
        BindBaseUIHandlers(root, false);
        const int result = typeAndPrint(root);
        HeapDelete(root);
        SetUIGraphics(nullptr);
        return result;
    }
    return WithDisplay<RoutingRoot>(width, height, [&](CQorSurfaceMgr*, GuiRoot* root) {
        int result = typeAndPrint(root);
        root->SetForceRepaint(true);
        root->UpdateScreen();
        root->FlushDeletions();
        Surface* surface = root->DrawingSurface();
        if (surface == nullptr || !WriteHostPng(*surface, out)) {
            std::fprintf(stderr, "uishow: %s cannot be written\n", out);
            result = 1;
        }
        return result;
    });
}

} // namespace

int main(int rawArgc, char** rawArgv) {
    // "--doc <file>" pairs after the four positions are taken out; the rest is the mode.
    std::vector<char*> kept;
    std::vector<const char*> documents;
    for (int i = 0; i < rawArgc; ++i) {
        if (i >= 5 && std::strcmp(rawArgv[i], "--doc") == 0 && i + 1 < rawArgc) documents.push_back(rawArgv[++i]);
        else kept.push_back(rawArgv[i]);
    }
    const int argc = int(kept.size());
    char** argv = kept.data();
    const bool tree = argc == 6 && std::strcmp(argv[5], "--tree") == 0;
    const bool png = argc == 7 && std::strcmp(argv[5], "--png") == 0;
    const bool eventsTree = argc == 8 && std::strcmp(argv[5], "--events") == 0 && std::strcmp(argv[7], "--tree") == 0;
    const bool events = (argc == 7 || eventsTree) && std::strcmp(argv[5], "--events") == 0;
    const bool slide = argc == 9 && std::strcmp(argv[5], "--slide") == 0 && std::strcmp(argv[7], "--frames") == 0;
    const bool capture = argc == 6 && std::strcmp(argv[5], "--capture") == 0;
    const bool typed = (argc == 7 || (argc == 9 && std::strcmp(argv[7], "--png") == 0)) &&
                       std::strcmp(argv[5], "--type") == 0;
    const int32_t slideMode = slide ? std::atoi(argv[6]) : 0;
    if (slide && slideMode != MotionMode::kSlideIn && slideMode != MotionMode::kSlideOut) return Usage(argv[0]);
    if (!tree && !png && !events && !slide && !capture && !typed) return Usage(argv[0]);
    const int32_t width = std::atoi(argv[3]), height = std::atoi(argv[4]);
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return Usage(argv[0]);
    platform::fs::SetDeviceRoot(argv[1]);
    DQorUtil::Instance().AddRef();
    ConfigDefaults::Tables defaults;
    if (!ConfigDefaults::RegisterAll(defaults)) return 1;
    int result = 0;
    {
        ConfigStore store(&defaults, kProgramFolder);
        store.SetAutoSave(false);
        SetConfigStoreInstance(&store);
        PrintReports reports;
        SetUIConfigErrorObserver(&reports);
        {
            UICfgMgr manager;
            UICfgMgr::SetInstance(&manager);
            CWideString path;
            path.AssignNarrow(argv[2]);
            const uint32_t request = kEventDataSourceRequest;
            if (CEventBus* bus = GetEventBus()) bus->AddCallback(&AnswerDataSource, &request, 1);
            if (!AddDocuments(documents)) result = 1;
            else if (tree) result = ShowTree(path, width, height);
            else if (png) result = ShowPng(path, width, height, argv[6]);
            else if (slide) result = ShowSlide(path, width, height, slideMode, argv[8]);
            else if (capture) result = ShowCapture(path, width, height);
            else if (typed) result = ShowTyped(path, width, height, argv[6], argc == 9 ? argv[8] : nullptr);
            else result = ShowEvents(path, width, height, argv[6], eventsTree);
            if (CEventBus* bus = GetEventBus()) bus->RemoveCallback(&AnswerDataSource);
            UICfgMgr::SetInstance(nullptr);
        }
        SetUIConfigErrorObserver(nullptr);
        SetConfigStoreInstance(nullptr);
    }
    ConfigDefaults::DestroyAll(defaults);
    DQorUtil::Instance().Release();
    return result;
}
