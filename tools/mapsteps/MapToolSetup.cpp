/*
 * Gathers the setup that tools need around a map: a headless display, surfaces made and saved as
 * PNG, a ground fill, and settings read from text. EngineDisplay comes first, since
 * MakeEngineSurface draws on the surface manager whose display it opens, and must outlive the
 * surfaces in use. LoadMapConfig and UseProgramSkin touch settings alone, the first in a given
 * store and the second in the user configuration.
 */
#include "tools/mapsteps/MapToolSetup.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "config/ConfigStore.h"
#include "grfxengine/DrawStyle.h"
#include "grfxengine/StyleSheet.h"
#include "grfxengine/Surface.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "platform/display/Panel.h"
#include "platform/fs/DeviceFiles.h"
#include "platform/window/Screen.h"

namespace win = platform::window;

bool ParseSize(const char* text, int32_t* w, int32_t* h) {
    char* end = nullptr;
    const long a = std::strtol(text, &end, 10);
    // end == text means no digits were read, as in "x320"; the same test on second below catches
    // "240x".
    if (end == text || (*end != 'x' && *end != 'X')) return false;
    const char* second = end + 1;
    const long b = std::strtol(second, &end, 10);
    // A number too long for a long comes back as the type's limit, so the kMaxFrameSide test
    // refuses it as well.
    if (end == second || *end != 0 || a < 1 || b < 1 || a > kMaxFrameSide || b > kMaxFrameSide) return false;
    *w = int32_t(a);
    *h = int32_t(b);
    return true;
}

Surface* MakeEngineSurface(void*, int32_t w, int32_t h) {
    CQorSurfaceMgr* manager = GetSurfaceMgr();
    if (manager == nullptr) return nullptr;
    return w > 0 && h > 0 ? manager->CreateSizedSurface(w, h) : manager->CreateSurface();
}

bool WriteSurfacePng(Surface& surface, const std::string& path) {
    // Room for the pixels uncompressed and the chunks around them: the encoder fails rather than overrun.
    std::vector<uint8_t> png(size_t(surface.GetWidth()) * size_t(surface.GetHeight()) * 4 + 4096);
    // Goes in as the room in the buffer and comes back as the bytes used, which is what gets
    // written.
    uint32_t length = uint32_t(png.size());
    if (surface.SavePng(nullptr, nullptr, png.data(), &length) != kSurfaceOk) return false;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    const bool written = std::fwrite(png.data(), 1, length, out) == length;
    // fclose stands first so that the file is closed even after a short write; its result counts
    // because buffered bytes may fail only then.
    return std::fclose(out) == 0 && written;
}

void FillGround(Surface& surface, const StyleTable* table) {
    // Entry 0 supplies the default fill. A table without that entry gives white, just as no table
    // does.
    const StyleEntry* base = table ? table->GetEntry(0) : nullptr;
    DrawStyle ground{};
    if (base) base->ToDrawStyle(&ground);
    surface.FillRectColor(nullptr, base ? ground.fillColour : 0xFFFFFF, 0, nullptr);
}

void UseProgramSkin() {
    const std::string skin = platform::fs::ProgramDevicePath() + "\\skin\\";
    Config_SetUserString("Directories", "SkinDir", skin.c_str());
    Config_SetUserInt("Design Settings", "ImgFileOverrides", 1);
}

bool ReadWholeFile(const std::string& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *out = s.str();
    return true;
}

// With the default root, "Level"=5 under [Zoom] is stored as the number 5 at section map\Zoom, key
// Level. Entries are stored as they are read, so those ahead of a bad line remain when it returns
// false.
bool LoadMapConfig(const std::string& path, ConfigStore& store, const char* root) {
    std::string text;
    if (!ReadWholeFile(path, &text)) return false;
    std::istringstream lines(text);
    std::string line, section;
    while (std::getline(lines, line)) {
        // The file is read in binary, so a CRLF line still ends in '\r' here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            if (close == std::string::npos) return false;
            section = std::string(root) + "\\" + line.substr(1, close - 1);
            continue;
        }
        const size_t eq = line.find('=');
        // eq < 2 is tested before line[eq - 1], so there is room for both quotes. In "ab"=1 the
        // '=' is at 4, and the key is the 2 characters from 1.
        if (section.empty() || line[0] != '"' || eq == std::string::npos || eq < 2 || line[eq - 1] != '"') return false;
        const std::string key = line.substr(1, eq - 2), value = line.substr(eq + 1);
        if (!value.empty() && value[0] == '"') {
            const size_t end = value.find('"', 1);
            // Text after the closing quote is ignored; without a closing quote the rest of the
            // line is the value.
            store.SetString(section.c_str(), key.c_str(), value.substr(1, end == std::string::npos ? end : end - 1).c_str());
        } else {
            store.SetInt(section.c_str(), key.c_str(), int32_t(std::strtol(value.c_str(), nullptr, 10)));
        }
    }
    return true;
}

EngineDisplay::EngineDisplay(int32_t w, int32_t h) {
    // The final 0 keeps a value already in the environment. It is set before the panel and the
    // window are made.
    setenv(win::kHeadlessVariable, "1", 0);
    platform::display::PanelConfig panel;
    panel.width = w;
    panel.height = h;
    if (!platform::display::SetPanel(panel)) return;
    GrfxEngineModule::Instance().AddRef();
    m_referenced = true;
    m_window = win::CreateWindowObject(win::WindowRect{0, 0, w, h});
    win::ShowWindowObject(m_window, true);
    CQorSurfaceMgr* manager = GetSurfaceMgr();
    m_open = manager != nullptr && manager->OpenDisplay(m_window, nullptr, 0) == 0;
}

// Undoes the constructor in reverse, as far as it got: pictures are dropped while the display is
// still open, and the module's reference goes last.
EngineDisplay::~EngineDisplay() {
    if (ImageCache* images = m_referenced ? GetImageCache() : nullptr) images->Clear();
    if (m_open) GetSurfaceMgr()->CloseDisplay();
    if (m_window != win::HWND{}) win::DestroyWindowObject(m_window);
    if (m_referenced) GrfxEngineModule::Instance().Release();
}
