// What the map tools and the frame benchmark set up alike around a map: the map configuration read
// from its text into the settings store, and the graphics engine's display opened headless.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window/Window.h"

class ConfigStore;
class StyleTable;
class Surface;

// The largest side a tool draws a frame with.
constexpr int32_t kMaxFrameSide = 4096;

// "<w>x<h>" (or "X"), both sides 1 to kMaxFrameSide; w and h are left alone when it is not.
bool ParseSize(const char* text, int32_t* w, int32_t* h);

// The whole file into out; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string* out);

// The map configuration's sections into the store below "<root>\": [Section] lines, then "Key"=number
// or "Key"="text" lines; ';' starts a comment. False when the file cannot be read or a line is neither.
bool LoadMapConfig(const std::string& path, ConfigStore& store, const char* root = "map");

// A surface from the graphics engine's manager, of that size when both sides are positive: the map's
// surface maker (its context unused). Null before the display is open.
Surface* MakeEngineSurface(void* ctx, int32_t w, int32_t h);

// The surface as a PNG file; false when it cannot be encoded or written whole.
bool WriteSurfacePng(Surface& surface, const std::string& path);

// No drawer paints the land yet: the sheet's default fill (white without a sheet) stands in for it.
void FillGround(Surface& surface, const StyleTable* table);

// The skin the build puts beside the program, its loose pictures counted, for this run only: the
// chevron's, the flags' and the sky's pictures.
void UseProgramSkin();

// The graphics engine's display, headless, on a window of the frame's size: the map's surfaces, the
// decoded pictures and the scratch surface of translucent drawing all come from its manager.
class EngineDisplay {
public:
    EngineDisplay(int32_t w, int32_t h);
    ~EngineDisplay();
    EngineDisplay(const EngineDisplay&) = delete;
    EngineDisplay& operator=(const EngineDisplay&) = delete;
    bool IsOpen() const { return m_open; }

private:
    bool m_referenced = false;
    bool m_open = false;
    platform::window::HWND m_window{};
};
