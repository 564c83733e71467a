// Apart from the sketch reader, so that tests that only build grids in memory do not link the files half.
#include "testsupport/mapsketch/MapSketch.h"

namespace testsupport {

int SketchMapSet::Write(const std::string& root, const MapSetFileOptions& options) const {
    return WriteMapSet(root, m_build.grids, options);
}

} // namespace testsupport
