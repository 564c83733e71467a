/*
 * Turns a line of text steps into MapStep records and carries each out on a map. ParseMapSteps
 * cuts the line at ';', ParseOne cuts a step at ':' and fills the fields its operation uses, and
 * RunMapStep reads those same fields back by kind. A step acts through MapControl calls, through a
 * MapInstance held for that step, or as window messages with packed points. DescribeMapStep reads
 * the map's state when called, so it belongs after RunMapStep. Touch reports take a separate path,
 * through PrintReport, once InstallMapStepsCallback has set it.
 */
#include "tools/mapsteps/MapSteps.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "map/MapControl.h"
#include "map/MapErrors.h"
#include "map/MapInstance.h"
#include "map/MapInteraction.h"
#include "map/MapModule.h"
#include "map/MouseHandler.h"
#include "platform/window/Window.h"
#include "stopmgr/StopTexts.h"

namespace {

namespace win = platform::window;

// GeoPoint holds a place in whole millionths of a degree, longitude in x and latitude in y.
constexpr double kMicro = 1e6;
constexpr int32_t kMaxScreen = 65536;
constexpr int64_t kMaxMode = 15;
constexpr int64_t kMaxFinger = 32767; // a packed point's signed 16 bits

// x goes in the low 16 bits and y in the high 16. The uint16_t casts drop the sign extension, so a
// negative x cannot spill into y: -1,2 packs as 0x0002FFFF.
intptr_t Packed(int32_t x, int32_t y) {
    return intptr_t(uint32_t(uint16_t(x)) | (uint32_t(uint16_t(y)) << 16));
}

// The same layout as Packed, but unsigned because it travels in wParam: the second finger at 3,4
// becomes 0x00040003.
uintptr_t Finger(int32_t x, int32_t y) {
    return uintptr_t(uint32_t(uint16_t(x)) | (uint32_t(uint16_t(y)) << 16));
}

intptr_t Send(MapModule& module, int32_t id, uint32_t message, int32_t x, int32_t y, uintptr_t wParam = 0) {
    return MapControl_HandleMessage(module, id, message, wParam, Packed(x, y));
}

// Stops at the first zero or after units, so a text that fills its buffer needs no terminator. A
// surrogate without its partner is written as three bytes like any other unit below 0x10000.
std::string Utf8(const char16_t* text, int32_t units) {
    std::string out;
    for (int32_t i = 0; i < units && text[i] != 0; ++i) {
        uint32_t c = text[i];
        // The bound on i + 1 is tested before text[i + 1] is read, so a high surrogate in the last
        // unit does not read past the buffer.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, and
            // the extra ++i skips the low half just used.
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// What r.data points to depends on the code, and for a selection on the mouse mode too. Each cast
// below holds just for the codes tested beside it, so a new code needs its own branch.
int PrintReport(void*, const MapInteractionReport& r) {
    std::string text;
    if (r.data && (r.code == kMapReportHeld || r.code == kMapReportPicked ||
                   (r.code == kMapReportSelection && r.mode == kMouseModeAddPlaces))) {
        // Zeroed first, so Utf8 finds an end even if no text is written into it.
        char16_t shortText[StopRecord::kNameUnits] = {};
        StopRecord_GetShortText(static_cast<const StopRecord*>(r.data), shortText, StopRecord::kNameUnits);
        text = ": " + Utf8(shortText, StopRecord::kNameUnits);
    } else if (r.data && r.code == kMapReportPlace) {
        char kind[16];
        std::snprintf(kind, sizeof kind, ": 0x%x",
                      unsigned(static_cast<const MapHitInfo*>(r.data)->words[0]));
        text = kind;
    } else if (r.code == kMapReportItem) {
        // An item report prints this fixed text; its data is not looked at.
        text = ": 0x10000000";
    }
    std::printf("callback %u at %d,%d%s\n", unsigned(r.code), int(r.x), int(r.y), text.c_str());
    // Flushed per line so that reports appear as they come even when stdout is a pipe or a file.
    std::fflush(stdout);
    return 1;
}

// The whole text as one number.
bool Number(const std::string& text, double* out) {
    // strtod on an empty text leaves end at the terminator, which the test below would take for a
    // fully read number.
    if (text.empty()) return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it, so a stale value would fail a good
    // number.
    errno = 0;
    *out = std::strtod(text.c_str(), &end);
    // The end test refuses trailing characters such as "1.5x", and isfinite refuses "inf" and
    // "nan", which strtod accepts. Note that out has been written even when the answer is false.
    return *end == 0 && errno == 0 && std::isfinite(*out);
}

// Base 0 lets the prefix choose the base: "16" and "0x10" both give 16, while "010" gives 8.
// Unlike Number, it leaves out alone on failure.
bool Whole(const std::string& text, int64_t lo, int64_t hi, int64_t* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 0);
    if (*end != 0 || errno != 0 || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// "<a>,<b>" as two numbers.
bool Pair(const std::string& text, double* a, double* b) {
    // Cut at the first comma; a second one stays in the right half, where Number refuses it, so
    // "1,2,3" fails.
    const size_t comma = text.find(',');
    return comma != std::string::npos && Number(text.substr(0, comma), a) &&
           Number(text.substr(comma + 1), b);
}

// Both halves are parsed into locals first, so x and y change together or not at all.
bool ScreenPoint(const std::string& text, int32_t* x, int32_t* y) {
    const size_t comma = text.find(',');
    int64_t a = 0, b = 0;
    if (comma == std::string::npos || !Whole(text.substr(0, comma), -kMaxScreen, kMaxScreen, &a) ||
        !Whole(text.substr(comma + 1), -kMaxScreen, kMaxScreen, &b))
        return false;
    *x = int32_t(a);
    *y = int32_t(b);
    return true;
}

// Declared here because Fingers uses it ahead of its definition.
std::vector<std::string> Split(const std::string& text, char by);

// "<x1>,<y1>,<x2>,<y2>": two fingers, each held to what a packed 16-bit point carries.
bool Fingers(const std::string& text, int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2) {
    const std::vector<std::string> v = Split(text, ',');
    int64_t n[4] = {};
    // Checked before the loop indexes v. Split keeps empty parts, so "1,2,3," passes this test
    // with four parts and then fails in Whole on the empty one.
    if (v.size() != 4) return false;
    for (int i = 0; i < 4; ++i)
        if (!Whole(v[size_t(i)], 0, kMaxFinger, &n[i])) return false;
    *x1 = int32_t(n[0]);
    *y1 = int32_t(n[1]);
    *x2 = int32_t(n[2]);
    *y2 = int32_t(n[3]);
    return true;
}

// Gives at least one part, even for an empty text, which is what lets ParseOne read f[0]
// unchecked. Neighbouring separators give empty parts: "a::b" becomes "a", "" and "b".
std::vector<std::string> Split(const std::string& text, char by) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t at = text.find(by, from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return parts;
        from = at + 1;
    }
}

// Each branch tests the number of fields along with the name, so a known operation with too few or
// too many falls through to the final false. On failure the step may be partly filled;
// ParseMapSteps then drops it.
bool ParseOne(const std::string& text, MapStep* s) {
    const std::vector<std::string> f = Split(text, ':');
    const std::string& op = f[0];
    s->text = text;
    if (op == "pan" && f.size() == 3) {
        int64_t flags = 0;
        s->kind = MapStep::kPan;
        // The limit keeps the value within 32 bits, so the cast below loses nothing.
        if (!Whole(f[1], 0, UINT32_MAX, &flags) || !Number(f[2], &s->value)) return false;
        s->flags = uint32_t(flags);
        return true;
    }
    // These three share a branch because each carries one number in value. Any finite number
    // passes here, whatever its size or sign.
    if ((op == "zoom" || op == "heading" || op == "rotate") && f.size() == 2) {
        s->kind = op == "zoom" ? MapStep::kZoom : op == "heading" ? MapStep::kHeading : MapStep::kRotate;
        return Number(f[1], &s->value);
    }
    if (op == "rotatedrag" && f.size() == 3) {
        s->kind = MapStep::kRotateDrag;
        return ScreenPoint(f[1], &s->x0, &s->y0) && ScreenPoint(f[2], &s->x1, &s->y1);
    }
    if (op == "center" && f.size() == 3) {
        s->kind = MapStep::kCenter;
        // The text gives latitude first. The limits also keep the later conversion in range: 180
        // degrees is 180000000 micro-degrees, well inside an int32_t.
        return Pair(f[1], &s->lat, &s->lon) && std::fabs(s->lat) <= 90 && std::fabs(s->lon) <= 180 &&
               Number(f[2], &s->value);
    }
    if (op == "drag" && f.size() == 3) {
        s->kind = MapStep::kDrag;
        return ScreenPoint(f[1], &s->x0, &s->y0) && ScreenPoint(f[2], &s->x1, &s->y1);
    }
    if (op == "throw" && f.size() == 2) {
        s->kind = MapStep::kThrow;
        // For a throw x0 and y0 hold the speed, not a place on the screen.
        return ScreenPoint(f[1], &s->x0, &s->y0);
    }
    if (op == "route" && f.size() == 1) {
        s->kind = MapStep::kRoute;
        return true;
    }
    if (op == "mode" && f.size() == 2) {
        int64_t mode = 0;
        s->kind = MapStep::kMode;
        if (!Whole(f[1], 0, kMaxMode, &mode)) return false;
        s->flags = uint32_t(mode);
        return true;
    }
    // Operations that take one screen point and nothing else; another of that sort needs just a
    // row here and a case in RunMapStep.
    const struct {
        const char* name;
        MapStep::Kind kind;
    } pointOps[] = {{"press", MapStep::kPress},
                    {"move", MapStep::kMove},
                    {"tap", MapStep::kTap},
                    {"hold", MapStep::kHold},
                    {"right", MapStep::kRight}};
    for (const auto& p : pointOps)
        if (op == p.name && f.size() == 2) {
            s->kind = p.kind;
            return ScreenPoint(f[1], &s->x0, &s->y0);
        }
    // A third field must be exactly "throw"; any other word makes the step fail rather than become
    // a plain release.
    if (op == "release" && (f.size() == 2 || (f.size() == 3 && f[2] == "throw"))) {
        s->kind = MapStep::kRelease;
        s->thrown = f.size() == 3;
        return ScreenPoint(f[1], &s->x0, &s->y0);
    }
    if (op == "pinch" && f.size() == 3) {
        s->kind = MapStep::kPinch;
        // The first field holds both fingers' start and the second both fingers' end. In
        // "pinch:100,100,140,100:80,100,160,100" the first finger goes from x 100 to 80 and the
        // second from 140 to 160.
        return Fingers(f[1], &s->x0, &s->y0, &s->x1, &s->y1) && Fingers(f[2], &s->x2, &s->y2, &s->x3, &s->y3);
    }
    return false;
}

} // namespace

// Empty steps are skipped, so "tap:1,2;" is one step, but a line with nothing else fails. After a
// failure steps still holds those parsed before the bad one, so callers should go by the result.
// error may be null.
bool ParseMapSteps(const std::string& line, std::vector<MapStep>* steps, std::string* error) {
    steps->clear();
    for (const std::string& text : Split(line, ';')) {
        if (text.empty()) continue;
        MapStep step;
        if (!ParseOne(text, &step)) {
            if (error) *error = "step \"" + text + "\" is not understood";
            return false;
        }
        steps->push_back(step);
    }
    if (steps->empty() && error) *error = "no steps in \"" + line + "\"";
    return !steps->empty();
}

int RunMapStep(MapModule& module, int32_t id, const MapStep& s, int32_t tripId) {
    switch (s.kind) {
    case MapStep::kPan:
        return MapControl_Pan(module, id, s.flags, float(s.value));
    case MapStep::kZoom:
        return MapControl_Zoom(module, id, s.value);
    case MapStep::kHeading:
        return MapControl_SetHeading(module, id, s.value);
    case MapStep::kCenter: {
        // Longitude goes first and the value is rounded, not cut: center:47.5,8.25 becomes
        // {8250000, 47500000}.
        const GeoPoint centre = {int32_t(std::lround(s.lon * kMicro)), int32_t(std::lround(s.lat * kMicro))};
        return MapControl_SetCenter(module, id, &centre, float(s.value));
    }
    case MapStep::kDrag: {
        // These GeoPoints carry screen pixels, not micro-degrees.
        const GeoPoint from = {s.x0, s.y0}, to = {s.x1, s.y1};
        const int code = MapControl_Drag(module, id, &from, &to);
        // The drag is ended whatever code it gave, so it does not stay open into the next step;
        // the step reports the drag's own code.
        MapControl_EndDrag(module, id);
        return code;
    }
    case MapStep::kThrow: {
        Rect screen = {0, 0, 0, 0};
        MapControl_GetScreenRect(module, id, &screen);
        // The start is half the right and bottom edges: a screen of 0,0,240,320 starts the throw
        // at 120,160.
        const MapThrowRequest request = {s.x0, s.y0, screen.right / 2, screen.bottom / 2};
        const int code = MapControl_Throw(module, id, &request);
        MapControl_EndDrag(module, id);
        return code;
    }
    case MapStep::kRoute:
        MapControl_ZoomToRoute(module, id, tripId);
        return 0;
    case MapStep::kMode: {
        MouseHandler* touch = module.GetMouseHandler();
        // -1 stands for a module without a mouse handler.
        return touch ? touch->SetMouseMode(id, int32_t(s.flags)) : -1;
    }
    case MapStep::kPress:
        return int(Send(module, id, win::kWmLButtonDown, s.x0, s.y0));
    case MapStep::kMove:
        return int(Send(module, id, win::kWmMouseMove, s.x0, s.y0));
    case MapStep::kRelease:
        return int(Send(module, id, win::kWmLButtonUp, s.x0, s.y0, s.thrown ? kMapMessageThrow : 0));
    case MapStep::kTap:
        // The press's answer is dropped; the step reports the release's.
        Send(module, id, win::kWmLButtonDown, s.x0, s.y0);
        return int(Send(module, id, win::kWmLButtonUp, s.x0, s.y0));
    case MapStep::kHold: {
        // A finger held down and lifted: the hold takes the release.
        Send(module, id, win::kWmLButtonDown, s.x0, s.y0);
        // The code kept is the hold message's; the release that follows is sent for its effect
        // alone.
        const int code = int(Send(module, id, kMapMessageHoldDown, s.x0, s.y0));
        Send(module, id, win::kWmLButtonUp, s.x0, s.y0);
        return code;
    }
    case MapStep::kRight:
        Send(module, id, win::kWmRButtonDown, s.x0, s.y0);
        return int(Send(module, id, win::kWmRButtonUp, s.x0, s.y0));
    case MapStep::kRotate:
    case MapStep::kRotateDrag: {
        // A map acquired here must be released on the way out, so the code is stored first and
        // returned after Release. With no map there is nothing to release.
        MapInstance* map = MapControl_Acquire(module, id);
        if (map == nullptr) return kMapErrorNoSuchMap;
        const int code = s.kind == MapStep::kRotate
                             ? map->Rotate(s.value)
                             : map->RotateByDrag(GeoPoint{s.x0, s.y0}, GeoPoint{s.x1, s.y1});
        map->Release();
        return code;
    }
    case MapStep::kPinch:
        // The first finger travels in lParam and the second in wParam. The lift repeats the moved
        // positions, so the fingers leave where the move put them.
        Send(module, id, kMapMessageMultiTouchDown, s.x0, s.y0, Finger(s.x1, s.y1));
        Send(module, id, kMapMessageMultiTouchMove, s.x2, s.y2, Finger(s.x3, s.y3));
        return int(Send(module, id, kMapMessageMultiTouchUp, s.x2, s.y2, Finger(s.x3, s.y3)));
    }
    // Every kind returns inside the switch; this answers a value outside the enum.
    return 0;
}

bool InstallMapStepsCallback(MapModule& module) {
    MapInteraction* touch = MapControl_GetInteraction(module);
    // The context is null because PrintReport ignores its first argument.
    if (touch) touch->SetCallback(&PrintReport, nullptr);
    return touch != nullptr;
}

std::string DescribeMapStep(MapModule& module, int32_t id, int n, const MapStep& step, int code) {
    // Stays 0,0 in the report when the id yields no map.
    GeoPoint centre = {0, 0};
    if (MapInstance* map = MapControl_Acquire(module, id)) {
        map->GetCenter(&centre);
        map->Release();
    }
    double heading = 0;
    int32_t level = 0;
    MapControl_GetHeading(module, id, &heading);
    MapControl_GetZoomLevel(module, id, &level, nullptr);
    const double lat = centre.y / kMicro;
    const double lon = centre.x / kMicro;
    char line[256];
    // snprintf cuts the line at 255 characters, so a very long step text costs the fields after it
    // rather than overrunning the buffer.
    std::snprintf(line, sizeof line, "step %d %s: %d, centre %.6f,%.6f, level %d, heading %.1f", n,
                  step.text.c_str(), code, lat, lon, int(level), heading);
    return line;
}
