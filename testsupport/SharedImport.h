// The map-set command's import of an extract, run once per build tree and copied for each suite that
// asks for it. Forty-odd suites import Monaco or Liechtenstein; under the sanitizers an import costs
// them ten to fifteen seconds of processor each, the copy a few milliseconds.
//
// The import lands in "test-imports" beside the command, under a name made of the extract's and the
// command's path, size and modification time, so that a rebuilt importer or a changed extract imports
// afresh. Processes that ask at once take a lock on the entry: one imports, the others wait and copy.
// Each caller gets its own copy, which it may change freely.
//
// Suites that import in their own process (the importer's code linked into the test, its options or
// its written set their own) share the same way through ShareThroughCache: the entry lands in
// "test-imports" beside the test executable, named by the extract, the executable itself (a relinked
// test may import differently) and the caller's tag, which must name everything else the result
// depends on (the options, which files are written).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace testsupport {

// Imports extract with the command at mapset (once), then copies the result into target (made when
// missing; a file already there of the same name stops the copy). False, with the command's output or
// the reason in *why, when the import or the copy failed; a failed import is not kept, so the next
// caller tries again. The command's output of that import, kept with the entry, in *output when given.
bool ImportThroughCache(const std::string& mapset, const std::string& extract, const std::string& target,
                        uint32_t timeoutMs, std::string* why, std::string* output = nullptr);

// Writes into a folder that does not exist yet (made by the callee); false with the reason in *why.
using MakeEntry = std::function<bool(const std::string& folder, std::string* why)>;

// As ImportThroughCache, with make writing the entry once per test executable, extract and tag.
bool ShareThroughCache(const std::string& extract, const std::string& tag, const MakeEntry& make,
                       const std::string& target, std::string* why);

} // namespace testsupport
