// Read-only views of whole files, mapped into memory. The file itself is closed at once; the view
// stays valid until it is unmapped.
#pragma once

namespace platform {

// Null when the file does not exist, is empty or cannot be mapped.
const void* MapFileReadOnly(const char* path);
// False for an address that is not a view of ours.
bool UnmapFileView(const void* view);

} // namespace platform
