/*
 * Turns named landmark buildings of an OpenStreetMap extract into simple textured block models and
 * stores them as a landmark set in the data set's places folder. Reading assembles building areas,
 * keeps those whose tags qualify, and hands their outline and height on in a vector. Writing then
 * builds a model from each outline, pairs it with one facade image shared in content by the
 * records, and saves the set. The data set's grids must exist before the set is written. A
 * building that cannot be modelled is counted in the report and passed over, while a read or save
 * failure ends the step with an error text.
 */
#include "tools/mapset/OsmLandmarks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <osmium/handler.hpp>
#include <png.h>

#include "dqorutil/CHeap.h"
#include "dqorutil/CWideString.h"
#include "poi/LandmarkPOISet.h"
#include "poi/POICategory.h"
#include "poi/POIRecords.h"
#include "poi/POISetManager.h"
#include "tools/dataset/ToolDataSet.h"
#include "tools/mapset/OsmPOISet.h"
#include "tools/mapset/OsmiumReading.h"

namespace fs = std::filesystem;

namespace {

// The mean length of a degree of latitude.
constexpr double kMetresPerDegreeLatitude = 111195.0;
// Map coordinates are millionths of a degree.
constexpr double kMicro = 1e6;
constexpr double kPi = 3.14159265358979323846;
// Model coordinates are stored as signed 16-bit numbers, so this bounds the footprint and the
// height.
constexpr int32_t kMost16 = 32767;
// Metres of wall one width of the facade image covers (three windows).
constexpr double kFacadeMetres = 12.0;
// The facade image: three windows a row, four rows.
constexpr int32_t kImageWidth = 32;
// Three columns of 10 pixels take 30 of the 32 across, leaving two columns of plain wall at the
// right; four rows of 16 fill the height exactly.
constexpr int32_t kImageHeight = 64;
constexpr int32_t kWindowColumns = 3, kWindowRows = 4;
constexpr uint32_t kWallColour = 0xC8B89A;   // stone, 0xRRGGBB
constexpr uint32_t kWindowColour = 0x3A4656; // dark glass
// A tag number above this is treated like an unreadable one.
constexpr double kMostHeightMetres = 1000.0;

// A footprint corner relative to the centre of its bounding box. Both axes are in millionths of a
// degree of latitude, about 0.11 m, once the east side has been scaled.
struct Point2 {
    double x, y; // east, north
};

// Writes the low byte first whatever the host's byte order. The caller must have sized the buffer.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
void PutFloat(std::vector<uint8_t>& b, size_t at, float f) {
    uint32_t v = 0;
    std::memcpy(&v, &f, 4);
    Put32(b, at, v);
}
// Rounds up to a multiple of four, so 78 becomes 80 and 60 stays 60.
size_t Padded(size_t n) {
    return (n + 3) & ~size_t(3);
}

// Twice the signed area of the triangle: positive when o, a, b turn counter-clockwise, zero when
// they lie on one line.
double Cross(const Point2& o, const Point2& a, const Point2& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Expects a counter-clockwise triangle. A point on an edge counts as inside, so a corner that
// merely touches a candidate ear blocks it.
bool InTriangle(const Point2& p, const Point2& a, const Point2& b, const Point2& c) {
    return Cross(a, b, p) >= 0 && Cross(b, c, p) >= 0 && Cross(c, a, p) >= 0;
}

// The corners of a counter-clockwise ring cut into ears: n - 2 triangles of corner numbers. A ring
// that has no ear left (it crosses itself) is finished as a fan, so the count holds.
std::vector<uint16_t> EarClip(const std::vector<Point2>& ring) {
    std::vector<uint16_t> out;
    // Holds the corner numbers not yet cut off, still in ring order. The caller guarantees at
    // least three corners and few enough for 16-bit numbers.
    std::vector<uint16_t> left(ring.size());
    for (size_t i = 0; i < ring.size(); ++i)
        left[i] = uint16_t(i);
    while (left.size() > 3) {
        bool clipped = false;
        for (size_t i = 0; i < left.size(); ++i) {
            const uint16_t a = left[(i + left.size() - 1) % left.size()], b = left[i],
                           c = left[(i + 1) % left.size()];
            // This test depends on the ring being counter-clockwise; in a clockwise ring the
            // convex corners would be turned away as reflex.
            if (Cross(ring[a], ring[b], ring[c]) <= 0) continue; // reflex or flat
            bool empty = true;
            for (uint16_t k : left)
                if (k != a && k != b && k != c && InTriangle(ring[k], ring[a], ring[b], ring[c])) {
                    empty = false;
                    break;
                }
            if (!empty) continue;
            out.insert(out.end(), {a, b, c});
            left.erase(left.begin() + long(i));
            clipped = true;
            // The erase has shifted the corner numbers, so the search starts again from the first
            // corner.
            break;
        }
        if (!clipped) {
            // With no ear found, the triangle around the first remaining corner is taken and that
            // corner dropped. Each pass thus removes exactly one corner, which ends the loop: six
            // corners give three passes and the closing triangle, four in total.
            out.insert(out.end(), {left[left.size() - 1], left[0], left[1]});
            left.erase(left.begin());
        }
    }
    out.insert(out.end(), {left[0], left[1], left[2]});
    return out;
}

// Matches whole values, case included; a missing tag matches nothing.
bool IsOneOf(const char* value, std::initializer_list<const char*> list) {
    if (value == nullptr) return false;
    for (const char* entry : list)
        if (std::strcmp(value, entry) == 0) return true;
    return false;
}

// Returns 0 for a missing, unreadable, non-positive or too large number, so callers need one test.
// Text after the number is ignored: "12 m" gives 12. The finite check is needed because strtod
// also accepts "nan", which would pass both comparisons.
double Number(const char* text) {
    if (text == nullptr) return 0;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || !std::isfinite(v) || v <= 0 || v > kMostHeightMetres) return 0;
    return v;
}

// Receives the assembled areas from libosmium. It borrows the vector and the report, which must
// outlive the read.
class Collector : public osmium::handler::Handler {
public:
    Collector(std::vector<OsmLandmark>* out, OsmLandmarkReport* report) : m_out(out), m_report(report) {}

    void area(const osmium::Area& a) {
        const OsmiumTags tags(a.tags());
        if (!IsOsmLandmark(tags)) return;
        OsmLandmark landmark;
        // libosmium derives area ids from the way or relation id; this takes back the id of the
        // source object.
        landmark.id = a.orig_id();
        // The loop stops after the first outer ring, so further outer rings and the holes of a
        // multipolygon do not reach the model.
        for (const osmium::OuterRing& outer : a.outer_rings()) {
            for (const osmium::NodeRef& n : outer)
                if (n.location().valid()) landmark.outline.push_back(OsmPointOf(n.location()));
            break;
        }
        // Checked before counting, so the report's number agrees with the entries added to the
        // vector.
        if (landmark.outline.size() < 3) return;
        landmark.heightMetres = OsmLandmarkHeight(tags);
        ++m_report->read;
        m_out->push_back(std::move(landmark));
    }

private:
    std::vector<OsmLandmark>* m_out;
    OsmLandmarkReport* m_report;
};

CWideString Wide(const char* text) {
    CWideString w;
    w.AssignNarrow(text);
    return w;
}

} // namespace

// A name and a building tag are required, then one sign of interest. A named building=yes with
// amenity=townhall qualifies; an unnamed church does not. For historic the presence of the tag is
// enough.
bool IsOsmLandmark(const OsmTagSource& tags) {
    const char* name = tags.Get("name");
    const char* building = tags.Get("building");
    if (name == nullptr || name[0] == 0 || building == nullptr || std::strcmp(building, "no") == 0)
        return false;
    return IsOneOf(tags.Get("tourism"), {"attraction", "museum"}) || tags.Get("historic") != nullptr ||
           IsOneOf(tags.Get("amenity"), {"place_of_worship", "townhall", "casino"}) ||
           IsOneOf(building, {"cathedral", "church", "chapel", "palace", "castle"});
}

// Tries the stated height, then the storey count, then the default. An unreadable height counts as
// 0 and so falls through to the storeys.
double OsmLandmarkHeight(const OsmTagSource& tags) {
    if (const double h = Number(tags.Get("height")); h > 0) return h;
    if (const double levels = Number(tags.Get("building:levels")); levels > 0)
        return levels * kLandmarkMetresPerLevel;
    return kLandmarkDefaultHeightMetres;
}

// Extrudes the outline into walls and a flat roof. Returns false when fewer than three distinct
// corners remain or a 16-bit limit is exceeded; the checks all come before the first write to out,
// which then stays untouched.
bool BuildOsmLandmarkModel(const OsmLandmark& landmark, OsmLandmarkModel* out) {
    std::vector<GeoPoint> ring;
    // A repeated point would give a wall of no length.
    for (const GeoPoint& p : landmark.outline)
        if (ring.empty() || ring.back().x != p.x || ring.back().y != p.y) ring.push_back(p);
    // A closed outline repeats its first point at the end. A, B, C, A becomes A, B, C, and the
    // wall loop closes the ring itself.
    while (ring.size() > 1 && ring.front().x == ring.back().x && ring.front().y == ring.back().y)
        ring.pop_back();
    if (ring.size() < 3) return false;
    int32_t box[4] = {ring[0].x, ring[0].y, ring[0].x, ring[0].y};
    for (const GeoPoint& p : ring) {
        box[0] = std::min(box[0], p.x);
        box[1] = std::min(box[1], p.y);
        box[2] = std::max(box[2], p.x);
        box[3] = std::max(box[3], p.y);
    }
    const GeoPoint centre{int32_t((int64_t(box[0]) + box[2]) / 2), int32_t((int64_t(box[1]) + box[3]) / 2)};
    // A degree of longitude shrinks with the cosine of the latitude. At 60 degrees, 1000 units
    // east become 500, which gives both axes the same length per unit.
    const double scale = std::cos(double(centre.y) / kMicro * kPi / 180.0);
    std::vector<Point2> plane;
    for (const GeoPoint& p : ring)
        plane.push_back({std::round(double(p.x - centre.x) * scale), double(p.y - centre.y)});
    double area = 0;
    // The shoelace sum gives twice the signed area; a negative one means clockwise. Reversing such
    // a ring gives EarClip the order it needs and the walls one consistent winding.
    for (size_t i = 0; i < plane.size(); ++i) {
        const Point2& a = plane[i];
        const Point2& b = plane[(i + 1) % plane.size()];
        area += a.x * b.y - b.x * a.y;
    }
    if (area < 0) std::reverse(plane.begin(), plane.end());
    // The height goes into the same unit as the footprint: 30 m becomes 270.
    const double height = std::round(landmark.heightMetres / kMetresPerDegreeLatitude * kMicro);
    // 32767 units are about 3.6 km from the centre. Checking here keeps the casts to 16 bits below
    // from wrapping.
    for (const Point2& p : plane)
        if (std::fabs(p.x) > kMost16 || std::fabs(p.y) > kMost16) return false;
    // The roof corners are numbered from n upwards, so twice the corner count must fit 16 bits as
    // well.
    if (height > kMost16 || height < 1 || plane.size() * 2 > 65535) return false;

    const size_t n = plane.size();
    const uint16_t top = uint16_t(height);
    // Positions: the footprint's corners at the ground, then at the roof.
    std::vector<int16_t> positions;
    // The model has its second axis up and its third pointing south, hence the negated north
    // value.
    for (int level = 0; level < 2; ++level)
        for (const Point2& p : plane)
            positions.insert(positions.end(), {int16_t(p.x), int16_t(level ? top : 0), int16_t(-p.y)});
    std::vector<uint16_t> indices;
    std::vector<float> texture; // one coordinate a corner
    // Runs on from wall to wall, so the windows continue around the corners. A first wall of 18 m
    // spans 0 to 1.5 image widths, and the next starts at 1.5.
    double along = 0;
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        const double metres =
            std::hypot(plane[j].x - plane[i].x, plane[j].y - plane[i].y) / kMicro * kMetresPerDegreeLatitude;
        const float u0 = float(along / kFacadeMetres), u1 = float((along + metres) / kFacadeMetres);
        along += metres;
        const uint16_t bi = uint16_t(i), bj = uint16_t(j), ti = uint16_t(n + i), tj = uint16_t(n + j);
        // Two triangles per wall. The texture entries below follow the same corner order, and
        // their vertical value runs from 1 at the ground to 0 at the roof, so the four window rows
        // stretch to the building's height.
        indices.insert(indices.end(), {bi, bj, tj, bi, tj, ti});
        texture.insert(texture.end(), {u0, 1, 0, u1, 1, 0, u1, 0, 0, u0, 1, 0, u1, 0, 0, u0, 0, 0});
    }
    for (uint16_t corner : EarClip(plane)) {
        indices.push_back(uint16_t(n + corner));
        // The roof takes the wall above the top row of windows.
        texture.insert(texture.end(), {0.02f, 0.02f, 0});
    }
    const uint32_t triangles = uint32_t(indices.size() / 3);
    const uint32_t corners = triangles * 3;
    // A footprint of n corners has 2n wall and n - 2 roof triangles, thus 9n - 6 corners. This is
    // the tighter limit: 7282 footprint corners still fit, with 65532.
    if (corners > 65535) return false;

    const size_t positionBytes = Padded(positions.size() * 2);
    const size_t textureBytes = texture.size() * 4;
    const size_t indexBytes = Padded(indices.size() * 2);
    std::vector<uint8_t>& b = out->block;
    // Zero filling covers the padding and the header fields not set below. A square footprint
    // takes 48 bytes of positions, 360 of texture and two index lists of 60 after the header.
    b.assign(kLandmarkModelHeaderBytes + positionBytes + textureBytes + 2 * indexBytes, 0);
    Put16(b, 4, uint16_t(triangles));
    Put32(b, 8, 1);
    Put32(b, 16, 1);
    Put16(b, 20, uint16_t(positions.size() / 3));
    Put32(b, 24, 1);
    Put16(b, 28, uint16_t(corners));
    Put32(b, 32, 1);
    // The wall colour as red, green and blue from 0 to 1; 0xC8 becomes about 0.78.
    PutFloat(b, 64, float((kWallColour >> 16) & 0xFF) / 255.0f);
    PutFloat(b, 68, float((kWallColour >> 8) & 0xFF) / 255.0f);
    PutFloat(b, 72, float(kWallColour & 0xFF) / 255.0f);
    size_t at = kLandmarkModelHeaderBytes;
    for (int16_t v : positions) {
        Put16(b, at, uint16_t(v));
        at += 2;
    }
    at = kLandmarkModelHeaderBytes + positionBytes;
    for (float f : texture) {
        PutFloat(b, at, f);
        at += 4;
    }
    // Starts from the computed offset because the sections are located by their padded sizes. The
    // second index list needs the same length as this one.
    at = kLandmarkModelHeaderBytes + positionBytes + textureBytes;
    for (uint16_t k : indices) {
        Put16(b, at, k);
        at += 2;
    }
    // Every corner has a texture coordinate of its own.
    at = kLandmarkModelHeaderBytes + positionBytes + textureBytes + indexBytes;
    for (uint32_t k = 0; k < corners; ++k) {
        Put16(b, at, uint16_t(k));
        at += 2;
    }
    out->triangles = triangles;
    out->top = int16_t(top);
    // The box stays in map coordinates, unlike the positions, which are relative to the centre.
    std::copy(box, box + 4, out->box);
    out->centre = centre;
    return true;
}

// Draws the facade and returns it as PNG bytes; an empty vector means that encoding failed.
std::vector<uint8_t> MakeOsmLandmarkImage() {
    constexpr int32_t kChannels = 3;
    std::vector<uint8_t> rgb(size_t(kImageWidth) * kImageHeight * kChannels);
    const int32_t cellW = kImageWidth / kWindowColumns, cellH = kImageHeight / kWindowRows;
    for (int32_t y = 0; y < kImageHeight; ++y)
        for (int32_t x = 0; x < kImageWidth; ++x) {
            const int32_t cx = x % cellW, cy = y % cellH;
            // In a cell of 10 by 16 pixels the window covers columns 2 to 7 and rows 4 to 12. The
            // first four image rows therefore stay wall, which is where the roof's texture
            // coordinate falls.
            const bool window =
                x < cellW * kWindowColumns && cx >= 2 && cx < cellW - 2 && cy >= 4 && cy < cellH - 3;
            const uint32_t colour = window ? kWindowColour : kWallColour;
            uint8_t* px = &rgb[(size_t(y) * kImageWidth + size_t(x)) * kChannels];
            px[0] = uint8_t(colour >> 16);
            px[1] = uint8_t(colour >> 8);
            px[2] = uint8_t(colour);
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kImageWidth;
    image.height = kImageHeight;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // Without a buffer libpng only reports the size needed. The second call writes the data and
    // sets the size actually used, to which the vector is then cut.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) return {};
    std::vector<uint8_t> png(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), 0, nullptr)) return {};
    png.resize(size);
    return png;
}

// Replaces the contents of out. Exceptions from the read become an error text here; after a
// failure out may hold the landmarks found so far.
bool ReadOsmLandmarks(const std::string& extract, std::vector<OsmLandmark>* out, OsmLandmarkReport* report,
                      std::string* error) {
    out->clear();
    Collector collector(out, report);
    try {
        osmium::TagsFilter filter{false};
        // Areas without a building tag could not pass IsOsmLandmark, so leaving them out loses
        // nothing.
        filter.add_rule(true, osmium::TagMatcher{"building"});
        uint64_t incomplete = 0;
        ReadOsmAreasAndObjects(extract, filter, collector, &incomplete);
    } catch (const std::exception& e) {
        *error = "cannot read the landmarks of " + extract + ": " + e.what();
        return false;
    } catch (...) {
        *error = "cannot read the landmarks of " + extract;
        return false;
    }
    return true;
}

// Builds the set through a temporary manager and saves it. Landmarks that are refused or outside
// the grids show up in the report instead of failing the call by themselves.
bool WriteOsmLandmarkSet(const std::string& dataFolder, const std::vector<OsmLandmark>& landmarks,
                         OsmLandmarkReport* report, std::string* error) {
    std::error_code ec;
    const std::string hostFolder = OsmPOIPlacesFolder(dataFolder) + kOsmLandmarkSetName;
    // An earlier set is removed first, so its files do not mix with the new ones.
    fs::remove_all(hostFolder, ec);
    fs::create_directories(hostFolder, ec);
    if (ec) {
        *error = "cannot make " + hostFolder + ": " + ec.message();
        return false;
    }
    ToolDataSet data(dataFolder);
    if (!data.HasGrids()) {
        *error = "the data set in " + dataFolder + " has no grids";
        return false;
    }
    const std::vector<uint8_t> image = MakeOsmLandmarkImage();
    if (image.empty()) {
        *error = "cannot make the landmarks' image";
        return false;
    }
    POISetManager manager;
    const CWideString device = Wide((std::string("\\places\\") + kOsmLandmarkSetName).c_str());
    LandmarkPOISet* set =
        CreateLandmarkPOISet(Wide(kOsmLandmarkSetName), manager.TakeSetId(), device, &manager);
    // A set can exist without being open; it then skips registration and is deleted in the failure
    // branch.
    bool ok = set != nullptr && set->State() == kPOISetOpen;
    if (ok) {
        // The category goes into the set first; registered, the set brings it into the manager's tree.
        POICategoryRef category;
        POICategory::Create(category, kLandmarkCategoryId, kPOITreeRootId, Wide("Landmark"), Wide("landmark"),
                            POIMapLevel{0, 255}, 0);
        ok = set->AddCategory(category);
    }
    // Ownership changes here. Before registration this function must delete the set; afterwards
    // the manager holds it until RemoveSet hands it back.
    const int32_t setId = ok ? manager.RegisterSet(set) : -1;
    if (setId < 0) {
        if (ok) set = nullptr; // the manager deleted it
        ok = false;
    }
    if (!ok) {
        *error = "cannot make the landmark set in " + hostFolder;
        if (set) HeapDelete(set);
        return false;
    }
    POIRecordList<LandmarkRecord> list(64);
    for (const OsmLandmark& landmark : landmarks) {
        OsmLandmarkModel model;
        if (!BuildOsmLandmarkModel(landmark, &model)) {
            // This also counts outlines with too few distinct corners and heights that round to
            // zero.
            ++report->tooLarge;
            continue;
        }
        auto* record = new LandmarkRecord();
        if (record == nullptr) {
            ++report->refused;
            continue;
        }
        record->typeCode = kLandmarkCategoryId;
        record->x = model.centre.x;
        record->y = model.centre.y;
        // The 64-bit id is split over two header words: 4294967301 is stored as 5 in the low word
        // and 1 in the high word.
        record->header[kLandmarkIdLowWord] = uint32_t(uint64_t(landmark.id));
        record->header[kLandmarkIdHighWord] = uint32_t(uint64_t(landmark.id) >> 32);
        record->header[kLandmarkDataLengthWord] = uint32_t(model.block.size());
        record->header[kLandmarkImageLengthWord] = uint32_t(image.size());
        record->buffers[0] = static_cast<uint8_t*>(AllocBlock(model.block.size(), nullptr, true, false));
        // The record gets its own copy of the image, though the bytes are the same for each
        // landmark.
        record->buffers[1] = static_cast<uint8_t*>(AllocBlock(image.size(), nullptr, true, false));
        if (record->buffers[0] == nullptr || record->buffers[1] == nullptr) {
            delete record;
            ++report->refused;
            continue;
        }
        std::memcpy(record->buffers[0], model.block.data(), model.block.size());
        std::memcpy(record->buffers[1], image.data(), image.size());
        // The cast keeps the bits of negative coordinates west of Greenwich or south of the
        // equator.
        for (int k = 0; k < 4; ++k)
            record->extra[k] = uint32_t(model.box[k]);
        list.Append(record);
    }
    const uint64_t offered = list.Count();
    // An empty list is a success, and so is a partial one: when AddLandmarks does not return 1, a
    // single stored landmark is enough to go on and save.
    ok = list.Count() == 0 || set->AddLandmarks(list) == 1 || set->GetPOICount() > 0;
    report->written = uint64_t(set->GetPOICount());
    report->outside = set->OutsideGrids();
    // Whatever was neither stored nor outside the grids was refused. With 10 offered, 7 written
    // and 2 outside, 1 is added to the records already refused for lack of memory.
    report->refused += offered - report->written - report->outside;
    ok = ok && set->Save(false);
    if (!ok) *error = "writing the landmark set in " + hostFolder + " failed";
    // Runs after a failed save too, so the set is taken back from the manager and freed on both
    // outcomes.
    POISet* taken = manager.RemoveSet(setId);
    if (taken) HeapDelete(taken);
    return ok;
}
