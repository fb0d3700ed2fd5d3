// The request's agent and header lines.
#pragma once

#include <optional>

#include "curl_handles.h"
#include "text/text.h"

namespace ch {

// The agent for `extraHeaders`: the default agent when no "User-Agent:" appears in any letter
// case; else the trimmed text between "User-Agent:" and the next "\r\n"; when that is empty, the
// value of the first line holding "User-Agent:" in any letter case (the default agent when that
// is empty too). Never holds a line break.
Text ChooseAgent(const Text& extraHeaders);

// Completes `headers` in place: "Accept: */*" when it is empty, else "\r\nAccept: */*" when it
// holds no "Accept:"; then "\r\nReferer: " + url, "\r\nAccept-Language: zh-cn" and
// "\r\nContent-Type: application/x-www-form-urlencoded", each when its name is missing; then
// "\r\nCookie: " + cookies when `cookies` is given and not empty. Names are tested in exact case.
void CompleteHeaders(Text& headers, const Text& url, const std::optional<Text>& cookies);

// The lines of the completed header text as curl sends them, split at every line break, each
// sent as written (a line with an empty value too), plus the entries that keep curl from adding
// an "Accept:", "Content-Type:" or "Expect:" line of its own.
HeaderList MakeHeaderList(const Text& completedHeaders);

}  // namespace ch
