// Process-wide set-up of the HTTP layer.
#pragma once

namespace ch {

// Prepares the HTTP layer for the whole process. Call it once at start-up, before any other thread
// exists; calling it again, or not at all (the first request then calls it), is harmless.
void InitializePageAccess();

}  // namespace ch
