// Process-wide set-up of the HTTP layer.
#pragma once

namespace ch {

// Prepares the HTTP layer for the whole process. Call it once at start-up, before any other thread
// exists; calling it again, or not at all (the first request then calls it), is harmless.
void InitializePageAccess();

// Forgets the hosts remembered as unreachable, so that the next request to each is tried again:
// for a new run that the user started after mending the network, say.
void ForgetUnreachableHosts();

}  // namespace ch
