// Why a request gave what it gave: the reason of a failure, kept for the callers that ask.
#pragma once

#include <string>

namespace ch {

enum class PageFailure {
  kNone,              // an answer came, with a status below 400
  kRefusedAddress,    // nothing sent: an address or request this layer does not send
  kHostNotFound,      // the host's (or the proxy's) name does not resolve
  kCannotConnect,     // the connection was refused or the host could not be reached
  kConnectTimedOut,   // no connection within the connect time-out
  kTimedOut,          // connected, but the answer came too slowly or took too long in all
  kConnectionFailed,  // the connection broke: a reset, an early close, a malformed answer
  kTlsFailed,         // the TLS handshake failed or the certificate did not verify
  kTooManyRedirects,  // more redirections than allowed
  kForbiddenScheme,   // a redirection to a scheme other than http or https (or https to http)
  kTooLarge,          // the body is larger than the page size limit
  kWriteFailed,       // the receiver of the body refused it (a disk error, say)
  kAborted,           // cancelled from another thread
  kHttpStatus,        // the final answer's status is 400 or above
};

struct PageOutcome {
  PageFailure failure = PageFailure::kNone;
  // The final answer's status; 0 when no answer came.
  int httpStatus = 0;
  // libcurl's own words for a failure, or "" when it has none.
  std::string detail;
  // The address of the last request made, after redirections; "" when nothing was sent.
  std::string finalUrl;

  bool Ok() const { return failure == PageFailure::kNone; }
};

// A short English phrase for the failure: "HTTP 404", "connection refused or host unreachable:
// Failed to connect to 127.0.0.1 port 1 after 0 ms: Couldn't connect to server", "page too large"
// ...; "" for kNone.
std::string DescribeOutcome(const PageOutcome& outcome);

}  // namespace ch
