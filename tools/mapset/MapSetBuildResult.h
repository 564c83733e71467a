// Results of building the grids of a map set from a road network (MapSetWriter.h). The network's own
// faults come first, as RoadNetworkResult gives them (kBadNode .. kBadLanes, -1 .. -5).
#pragma once

namespace MapSetBuildResult {
constexpr int kOk = 0;
// A cell of the deepest depth (14) holds more link pieces than a grid may.
constexpr int kGridFull = -10;
// A restricted sequence needs more than 15 grid links, or the options are out of range.
constexpr int kRestrictionTooLong = -11;
constexpr int kBadOptions = -12;
// A grid blob could not be written (out of memory, or beyond the blob format's limits).
constexpr int kBlobFailed = -13;
// Writing the files failed (MapSetWriter.h gives the files half's own code).
constexpr int kFilesFailed = -14;
} // namespace MapSetBuildResult
