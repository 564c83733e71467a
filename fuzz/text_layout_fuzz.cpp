// Text of any size through the font manager over the DejaVu fonts: measured, drawn at a point, drawn
// along a line, laid out in a rectangle and shaped right to left. The input's head gives the size
// (byte 0 less 36: from -36, a damaged style sheet's, to 219 pixels), the flags (byte 1: bold, the
// user interface right to left, then the alignment), the rectangle's width (bytes 2-3) and the line's
// direction (bytes 4-7, two signed 16-bit words); the rest is UTF-16LE text. A size of 0 or less draws
// nothing, and no size passes the manager's largest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <sys/stat.h>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/MessageBoxHandler.h"
#include "grfxengine/FontManager.h"
#include "platform/fs/DeviceFiles.h"
#include "testsupport/drawing/MemoryBitmap.h"

namespace {

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/";
constexpr size_t kHead = 8;
constexpr size_t kMaxTextUnits = 256;
constexpr int32_t kSizeBias = 36;
constexpr int32_t kWidth = 256, kHeight = 128; // pixels
constexpr uint16_t kBlank = 0xFFFF;

struct QuietBox final : MessageBoxHandler {
    int Show(const char16_t*, const char*, uint32_t) override { return kAnswerOk; }
    void PostQuit(int) override {}
};

struct Device {
    Device() {
        DQorUtil::Instance().AddRef();
        char pattern[] = "/tmp/text_layout_fuzz.XXXXXX";
        root = mkdtemp(pattern);
        platform::fs::SetDeviceRoot(root);
        mkdir((root + "/skin").c_str(), 0755);
        symlink((std::string(kDejaVu) + "DejaVuSans.ttf").c_str(), (root + "/skin/trovela.cia").c_str());
        symlink((std::string(kDejaVu) + "DejaVuSans-Bold.ttf").c_str(), (root + "/skin/trovela bold.cia").c_str());
        ConfigDefaults::RegisterAll(defaults);
        store = std::make_unique<ConfigStore>(&defaults, "/");
        store->SetAutoSave(false);
        SetConfigStoreInstance(store.get());
        Config_SetUserString("Directories", "SkinDir", "/skin/");
        SetMessageBoxHandler(&box);
    }
    std::string root;
    ConfigDefaults::Tables defaults;
    std::unique_ptr<ConfigStore> store;
    QuietBox box;
};

int16_t Signed16(const uint8_t* at) {
    return int16_t(uint16_t(at[0] | (at[1] << 8)));
}

bool Blank(testsupport::MemoryBitmap565& surface) {
    for (uint16_t p : surface.Buffer())
        if (p != kBlank) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Device* device = new Device;
    (void)device;
    if (size < kHead) return 0;
    const int32_t fontSize = int32_t(data[0]) - kSizeBias;
    const uint8_t flags = data[1];
    const int32_t width = 1 + (data[2] | (data[3] << 8)) % kWidth;
    const int32_t dx = Signed16(data + 4), dy = Signed16(data + 6);
    std::vector<char16_t> text;
    for (size_t at = kHead; at + 1 < size && text.size() < kMaxTextUnits; at += 2)
        text.push_back(char16_t(data[at] | (data[at + 1] << 8)));
    const int32_t length = int32_t(text.size());
    text.push_back(0);

    testsupport::MemoryBitmap565 surface(kWidth, kHeight);
    Rect all = {0, 0, kWidth, kHeight};
    surface.FillRectColor(&all, 0xFFFFFF, 0, nullptr);
    FontManager fonts(&surface);
    fonts.SetSize(fontSize);
    if (fonts.Size() < 0 || fonts.Size() > FontManager::kMaxSize || (fontSize <= 0 && fonts.Size() != 0))
        std::abort();
    fonts.SetBold(flags & 1);
    fonts.SetRightToLeftForTest((flags & 2) ? 1 : 0);
    fonts.SetAlignment(uint32_t(flags >> 2) & 0x0F);
    fonts.SetColor(0);

    TextSize measured;
    fonts.MeasureText(text.data(), length, &measured);
    if (measured.height != fonts.Size()) std::abort();
    fonts.PrepareRightToLeft(text.data(), length);
    fonts.WrapRightToLeft(width);
    const RectPoint at = {kWidth / 2, kHeight / 2}, p1 = {kWidth / 2, kHeight / 2};
    const RectPoint p2 = {p1.x + dx / 256, p1.y + dy / 256};
    fonts.DrawText(&at, nullptr, text.data(), length, true);
    fonts.DrawTextAlongLine(&p1, &p2, text.data(), length, (flags & 0x40) != 0);
    const Rect box = {0, 0, width, kHeight};
    fonts.LayoutText(text.data(), box, uint32_t(flags >> 2) & 0x0F, 1, 0);
    if (fonts.Size() == 0 && !Blank(surface)) std::abort();
    return 0;
}
