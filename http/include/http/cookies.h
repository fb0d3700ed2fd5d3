// Merging the cookies that a response sets into a cookie text kept from request to request.
//
// A cookie text is a Text of items separated by ";"; spaces carry no meaning in it. An item is
// name=value or a bare word; its name is the text before its first "=" (the whole item without
// one), trimmed. Names and items compare byte for byte. An item ending in "=deleted" marks a
// deletion and never reaches a merged text. A merged text joins its items with "; ".
#pragma once

#include "text/text.h"
#include "text/text_array.h"

namespace ch {

// Folds `newCookies` into `oldCookies`: first both lose every space and full-width space (the
// caller's variables take those values); then the new items in their order, followed by each old
// item whose name no new item (or earlier kept old item) has; deletion markers dropped; identical
// items reduced to their first occurrence. `oldCookies` becomes the merged text, which is also
// returned. Examples: "a=0; c=3" + "a=1; b=2" -> "a=1; b=2; c=3"; "a=0; c=3" + "a=deleted" ->
// "c=3".
Text MergeCookies(Text& oldCookies, Text& newCookies);

// The item's name: the text before its first "=" (all of it without one), trimmed.
// " sid = 42" -> "sid"; "secure" -> "secure"; "=x" -> "".
Text CookieName(const Text& item);

// True when some element's CookieName equals `name`; false for an empty array.
bool HasCookieName(const TextArray& items, const Text& name);

// The pieces of `source` between separators, repeats dropped (first occurrence kept), joined by
// `separator` again. "a; b; a; c; b" with "; " -> "a; b; c". Pieces are those of SplitText: an
// empty inner piece counts as a piece (kept once), a trailing separator adds none; "" gives "",
// and an empty separator gives `source` unchanged.
Text JoinDistinct(const Text& source, const Text& separator);

// The 1-based number of the first element equal to `value`; -1 when none (or the array is empty).
int FindInTextArray(const TextArray& items, const Text& value);

}  // namespace ch
