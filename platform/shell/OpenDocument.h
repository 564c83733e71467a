// Opens a document or a web address with the desktop's handler for it, as the handheld's shell does.
#pragma once

namespace platform {

// True when the handler was started. The target goes to the handler as one argument, never through a
// shell; a target that could be taken for an option is refused.
bool OpenDocument(const char* target);

} // namespace platform
