/*
 * Turns a PageOutcome into a short phrase: one fixed phrase per failure, with libcurl's detail
 * appended after ": ". An HTTP status gives only the word and the number.
 */
#include "http/page_outcome.h"

namespace ch {
namespace {

const char* FailurePhrase(PageFailure failure) {
  switch (failure) {
    case PageFailure::kNone:
      return "";
    case PageFailure::kRefusedAddress:
      return "address refused";
    case PageFailure::kHostNotFound:
      return "host not found";
    case PageFailure::kCannotConnect:
      return "connection refused or host unreachable";
    case PageFailure::kConnectTimedOut:
      return "connection timed out";
    case PageFailure::kTimedOut:
      return "timed out";
    case PageFailure::kConnectionFailed:
      return "connection failed";
    case PageFailure::kTlsFailed:
      return "TLS failed";
    case PageFailure::kTooManyRedirects:
      return "too many redirections";
    case PageFailure::kForbiddenScheme:
      return "redirection to a forbidden scheme";
    case PageFailure::kTooLarge:
      return "page too large";
    case PageFailure::kWriteFailed:
      return "write failed";
    case PageFailure::kAborted:
      return "aborted";
    case PageFailure::kHttpStatus:
      return "HTTP";
  }
  // Reached only by a value outside the enumerators, which a cast can produce.
  return "failed";
}

}  // namespace

std::string DescribeOutcome(const PageOutcome& outcome) {
  // Detail is ignored here: status 404 gives "HTTP 404".
  if (outcome.failure == PageFailure::kHttpStatus) {
    return "HTTP " + std::to_string(outcome.httpStatus);
  }
  std::string phrase = FailurePhrase(outcome.failure);
  // An empty phrase (kNone) keeps a detail out, so kNone always gives "". kTooLarge with detail
  // "x" gives "page too large: x".
  if (!outcome.detail.empty() && !phrase.empty()) {
    phrase += ": " + outcome.detail;
  }
  return phrase;
}

}  // namespace ch
