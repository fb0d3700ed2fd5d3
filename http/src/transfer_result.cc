/*
 * Turns the end of one libcurl transfer into a PageOutcome: the response status, the effective
 * URL, a failure kind chosen from the CURLcode and from why the receiving callbacks ended the
 * transfer, and libcurl's error text where the kind alone is not enough. Time-outs are split by
 * whether a connection was made, and a transfer that ended well with status 400 or more still
 * counts as an HTTP status failure.
 */
#include "transfer_result.h"

namespace ch {
namespace {

// A connection taken over from an earlier transfer has no connect time of its own, but a request
// went out over it.
bool Connected(CURL* easy) {
  curl_off_t connectTime = 0;
  curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connectTime);
  long requestBytes = 0;
  curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &requestBytes);
  // Example: a reused connection reports a connect time of 0 but a request size of, say, 120
  // bytes, so it counts as connected.
  return connectTime > 0 || requestBytes > 0;
}

// Codes not listed fall to kConnectionFailed.
PageFailure FailureOf(CURL* easy, CURLcode result, EndedByReceiver endedBy) {
  switch (result) {
    case CURLE_OK:
      return PageFailure::kNone;
    case CURLE_URL_MALFORMAT:
      return PageFailure::kRefusedAddress;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return PageFailure::kHostNotFound;
    case CURLE_COULDNT_CONNECT:
      return PageFailure::kCannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
      // A time-out before any connection becomes a connect time-out, one of the kinds
      // MeansUnreachable counts.
      return Connected(easy) ? PageFailure::kTimedOut : PageFailure::kConnectTimedOut;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return PageFailure::kTlsFailed;
    case CURLE_TOO_MANY_REDIRECTS:
      return PageFailure::kTooManyRedirects;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return PageFailure::kForbiddenScheme;
    case CURLE_FILESIZE_EXCEEDED:
      return PageFailure::kTooLarge;
    case CURLE_ABORTED_BY_CALLBACK:
      // The callbacks' own stall watch ends transfers with this code, so a stall counts as a
      // time-out.
      if (endedBy.silent || endedBy.slow) {
        return Connected(easy) ? PageFailure::kTimedOut : PageFailure::kConnectTimedOut;
      }
      return PageFailure::kAborted;
    case CURLE_HTTP_RETURNED_ERROR:
      return PageFailure::kHttpStatus;
    case CURLE_WRITE_ERROR:
      // The write callback fails for an overlong body and for a refusing sink alike; the flags
      // tell which.
      if (endedBy.tooLarge) {
        return PageFailure::kTooLarge;
      }
      if (endedBy.sinkRefused) {
        return PageFailure::kWriteFailed;
      }
      return PageFailure::kConnectionFailed;
    default:
      return PageFailure::kConnectionFailed;
  }
}

}  // namespace

PageOutcome ResultOutcome(CURL* easy, CURLcode result, const char* errorText,
                          EndedByReceiver endedBy) {
  PageOutcome outcome;
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  outcome.httpStatus = static_cast<int>(status);
  const char* finalUrl = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &finalUrl) == CURLE_OK && finalUrl) {
    outcome.finalUrl = finalUrl;
  }
  outcome.failure = FailureOf(easy, result, endedBy);
  // Without failing on error statuses, libcurl returns CURLE_OK for them, so the status is checked
  // here.
  if (outcome.failure == PageFailure::kNone && outcome.httpStatus >= 400) {
    outcome.failure = PageFailure::kHttpStatus;
  }
  // The kinds below say all there is; libcurl's words would only repeat them.
  const bool saysAll =
      outcome.failure == PageFailure::kHttpStatus || outcome.failure == PageFailure::kTooLarge ||
      outcome.failure == PageFailure::kWriteFailed || outcome.failure == PageFailure::kAborted;
  // Example: CURLE_COULDNT_CONNECT with an empty error buffer gets curl_easy_strerror's text; a
  // 404 gets no detail.
  if (result != CURLE_OK && !saysAll) {
    outcome.detail =
        errorText != nullptr && errorText[0] != '\0' ? errorText : curl_easy_strerror(result);
  }
  return outcome;
}

}  // namespace ch
