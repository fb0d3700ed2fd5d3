/*
 * Linear lookups over 1-based TextArrays, by cookie name or by whole item; the merge's hashed sets
 * give the same answers.
 */
#include "http/cookies.h"

namespace ch {

Text CookieName(const Text& item) {
  const int equals = FindText(item, "=");
  // FindText counts from 1, so equals - 1 characters precede the "="; an item starting with "="
  // gives "".
  return TrimText(equals == -1 ? item : TextLeft(item, equals - 1));
}

bool HasCookieName(const TextArray& items, const Text& name) {
  const int n = items.Size();
  for (int i = 1; i <= n; ++i) {
    if (TextEquals(CookieName(items.At(i)), name)) {
      return true;
    }
  }
  return false;
}

int FindInTextArray(const TextArray& items, const Text& value) {
  const int n = items.Size();
  for (int i = 1; i <= n; ++i) {
    if (TextEquals(items.At(i), value)) {
      return i;
    }
  }
  return -1;
}

}  // namespace ch
