#include "tools/mapsteps/MapSteps.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "map/MapControl.h"
#include "map/MapModule.h"

namespace {

constexpr double kMicro = 1e6;
constexpr int32_t kMaxScreen = 65536;

// The whole text as one number.
bool Number(const std::string& text, double* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    *out = std::strtod(text.c_str(), &end);
    return *end == 0 && errno == 0 && std::isfinite(*out);
}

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
    const size_t comma = text.find(',');
    return comma != std::string::npos && Number(text.substr(0, comma), a) &&
           Number(text.substr(comma + 1), b);
}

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

bool ParseOne(const std::string& text, MapStep* s) {
    const std::vector<std::string> f = Split(text, ':');
    const std::string& op = f[0];
    s->text = text;
    if (op == "pan" && f.size() == 3) {
        int64_t flags = 0;
        s->kind = MapStep::kPan;
        if (!Whole(f[1], 0, UINT32_MAX, &flags) || !Number(f[2], &s->value)) return false;
        s->flags = uint32_t(flags);
        return true;
    }
    if ((op == "zoom" || op == "heading") && f.size() == 2) {
        s->kind = op == "zoom" ? MapStep::kZoom : MapStep::kHeading;
        return Number(f[1], &s->value);
    }
    if (op == "center" && f.size() == 3) {
        s->kind = MapStep::kCenter;
        return Pair(f[1], &s->lat, &s->lon) && std::fabs(s->lat) <= 90 && std::fabs(s->lon) <= 180 &&
               Number(f[2], &s->value);
    }
    if (op == "drag" && f.size() == 3) {
        s->kind = MapStep::kDrag;
        return ScreenPoint(f[1], &s->x0, &s->y0) && ScreenPoint(f[2], &s->x1, &s->y1);
    }
    if (op == "throw" && f.size() == 2) {
        s->kind = MapStep::kThrow;
        return ScreenPoint(f[1], &s->x0, &s->y0);
    }
    if (op == "route" && f.size() == 1) {
        s->kind = MapStep::kRoute;
        return true;
    }
    return false;
}

} // namespace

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
        const GeoPoint centre = {int32_t(std::lround(s.lon * kMicro)), int32_t(std::lround(s.lat * kMicro))};
        return MapControl_SetCenter(module, id, &centre, float(s.value));
    }
    case MapStep::kDrag: {
        const GeoPoint from = {s.x0, s.y0}, to = {s.x1, s.y1};
        const int code = MapControl_Drag(module, id, &from, &to);
        MapControl_EndDrag(module, id);
        return code;
    }
    case MapStep::kThrow: {
        Rect screen = {0, 0, 0, 0};
        MapControl_GetScreenRect(module, id, &screen);
        const MapThrowRequest request = {s.x0, s.y0, screen.right / 2, screen.bottom / 2};
        const int code = MapControl_Throw(module, id, &request);
        MapControl_EndDrag(module, id);
        return code;
    }
    case MapStep::kRoute:
        MapControl_ZoomToRoute(module, id, tripId);
        return 0;
    }
    return 0;
}

std::string DescribeMapStep(MapModule& module, int32_t id, int n, const MapStep& step, int code) {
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
    std::snprintf(line, sizeof line, "step %d %s: %d, centre %.6f,%.6f, level %d, heading %.1f", n,
                  step.text.c_str(), code, lat, lon, int(level), heading);
    return line;
}
