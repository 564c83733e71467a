// The landmark set of an OpenStreetMap extract: named buildings of note, each with a model of its
// footprint raised to its height and a small facade image, written as the POI module's landmark set
// "<region folder>/places/landmarks/" (where the map's 3D surface looks for it).
//
// What becomes a landmark: a named closed way or multipolygon (its first outer ring, assembled by
// libosmium) with a `building` tag and one of tourism=attraction|museum, historic=*,
// amenity=place_of_worship|townhall|casino, building=cathedral|church|chapel|palace|castle.
//
// The model block: a 100-byte header (u16 triangles at 4, u16 positions at 20, u16 texture coordinates
// at 28; non-zero words at 8, 16, 24 and 32 mark the position-index, texture-index, position and
// texture-coordinate tables present; three floats at 64 the colour), then the positions (3 x s16
// each), texture coordinates (3 x f32), position indices and texture indices (3 x u16 a triangle),
// each table padded to 4 bytes. Units are millionths of a degree of latitude about the footprint's box
// centre, x east, z south, y up; the walls are two triangles an edge, the roof the footprint cut into
// ears. Height: `height` (metres), else `building:levels` x 3 m, else 20 m. A footprint that does not
// fit 16 bits is left out.
//
// Single-threaded; the writer makes the Grid module current for its duration (ToolDataSet).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/mapset/OsmTags.h"

struct OsmLandmark {
    int64_t id = 0;                // the way's id, or the relation's
    std::vector<GeoPoint> outline; // the outer ring, not closed (the first point is not repeated)
    double heightMetres = 0;
};

struct OsmLandmarkReport {
    uint64_t read = 0;
    uint64_t written = 0;
    uint64_t tooLarge = 0; // past the model's 16-bit range
    uint64_t outside = 0;  // no grid of the data set holds it
    uint64_t refused = 0;  // its cell full, or no model could be made
};

// What the model of a footprint came to.
struct OsmLandmarkModel {
    std::vector<uint8_t> block;
    uint32_t triangles = 0;
    int16_t top = 0;     // the roof's y
    int32_t box[4] = {}; // min x, min y, max x, max y of the footprint, micro-degrees
    GeoPoint centre;
};

constexpr uint32_t kLandmarkModelHeaderBytes = 100;
constexpr double kLandmarkDefaultHeightMetres = 20.0;
constexpr double kLandmarkMetresPerLevel = 3.0;

// The height the tags give (0 when the object is no landmark is not asked here).
double OsmLandmarkHeight(const OsmTagSource& tags);
// Whether the tags make a landmark (named, a building, one of the kinds above).
bool IsOsmLandmark(const OsmTagSource& tags);
// The model of the footprint; false when it has fewer than three corners or does not fit 16 bits.
bool BuildOsmLandmarkModel(const OsmLandmark& landmark, OsmLandmarkModel* out);
// The facade image as PNG bytes (rows of windows); empty when it could not be made.
std::vector<uint8_t> MakeOsmLandmarkImage();

bool ReadOsmLandmarks(const std::string& extract, std::vector<OsmLandmark>* out, OsmLandmarkReport* report,
                      std::string* error);
// Writes <region folder>/places/landmarks/ of the data folder (replacing one there). False with
// `error` when the set cannot be made or written.
bool WriteOsmLandmarkSet(const std::string& dataFolder, const std::vector<OsmLandmark>& landmarks,
                         OsmLandmarkReport* report, std::string* error);

constexpr const char* kOsmLandmarkSetName = "landmarks";
