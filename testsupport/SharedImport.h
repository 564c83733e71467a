// The map-set command's import of an extract, run once per build tree and copied for each suite that
// asks for it. Forty-odd suites import Monaco or Liechtenstein; under the sanitizers an import costs
// them ten to fifteen seconds of processor each, the copy a few milliseconds.
//
// The import lands in "test-imports" beside the command, under a name made of the extract's and the
// command's path, size and modification time, so that a rebuilt importer or a changed extract imports
// afresh. Processes that ask at once take a lock on the entry: one imports, the others wait and copy.
// Each caller gets its own copy, which it may change freely.
#pragma once

#include <cstdint>
#include <string>

namespace testsupport {

// Imports extract with the command at mapset (once), then copies the result into target (made when
// missing; a file already there of the same name stops the copy). False, with the command's output or the reason in *why, when the import or the copy
// failed; a failed import is not kept, so the next caller tries again.
bool ImportThroughCache(const std::string& mapset, const std::string& extract, const std::string& target,
                        uint32_t timeoutMs, std::string* why);

} // namespace testsupport
