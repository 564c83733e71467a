// What the map tools and the frame benchmark set up alike around a map: the map configuration read
// from its text into the settings store, and the graphics engine's display opened headless.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window/Window.h"

class ConfigStore;

// The whole file into out; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string* out);

// The map configuration's sections into the store below "<root>\": [Section] lines, then "Key"=number
// or "Key"="text" lines; ';' starts a comment. False when the file cannot be read or a line is neither.
bool LoadMapConfig(const std::string& path, ConfigStore& store, const char* root = "map");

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
