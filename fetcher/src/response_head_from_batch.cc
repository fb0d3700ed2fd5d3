/*
 * Turns the transfer batch's answer records into the ResponseHead that sinks judge, copying the
 * status, the final address and the header values.
 */
#include "response_head_from_batch.h"

namespace ch {

ResponseHead HeadOf(const BatchAnswerHead& answer) {
  ResponseHead head;
  head.status = answer.status;
  head.finalUrl = answer.finalUrl;
  // A negative length means none was announced, so contentLength keeps its default.
  if (answer.length >= 0) {
    head.contentLength = static_cast<uint64_t>(answer.length);
  }
  head.endMarked = answer.endMarked;
  ReadHeaderValues(answer.headers, head);
  return head;
}

ResponseHead HeadOfBodiless(const BatchResult& result) {
  ResponseHead head;
  head.status = result.outcome.httpStatus;
  head.finalUrl = result.outcome.finalUrl;
  head.contentLength = 0;
  ReadHeaderValues(result.headers, head);
  return head;
}

}  // namespace ch
