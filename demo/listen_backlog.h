// The queue of connections waiting to be accepted by a listening socket of this process.
#pragma once

namespace ch {

// Gives the socket of this process that listens on 127.0.0.1:`port` a queue of `backlog`
// waiting connections. httplib, as Debian builds it, listens with a queue of 5: when a client
// opens more connections at once than that, the kernel drops the rest and their clients wait a
// second before trying again. False when no such socket was found.
bool RaiseListenBacklog(int port, int backlog);

}  // namespace ch
