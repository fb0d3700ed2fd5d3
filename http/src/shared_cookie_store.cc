#include "shared_cookie_store.h"

#include <array>
#include <mutex>

#include "http/page_access.h"

namespace ch {
namespace {

// The store and its locks are made once and never released: worker threads are not waited for
// at the end of the program, so one may still be using them while the process ends.
struct CookieStore {
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  CURLSH* share = nullptr;
};

void LockStore(CURL*, curl_lock_data data, curl_lock_access, void* store) {
  static_cast<CookieStore*>(store)->locks[data].lock();
}

void UnlockStore(CURL*, curl_lock_data data, void* store) {
  static_cast<CookieStore*>(store)->locks[data].unlock();
}

CookieStore* MakeCookieStore() {
  auto* store = new CookieStore;
  store->share = curl_share_init();
  if (store->share != nullptr) {
    curl_share_setopt(store->share, CURLSHOPT_LOCKFUNC, LockStore);
    curl_share_setopt(store->share, CURLSHOPT_UNLOCKFUNC, UnlockStore);
    curl_share_setopt(store->share, CURLSHOPT_USERDATA, store);
    curl_share_setopt(store->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  }
  return store;
}

}  // namespace

CURLSH* SharedCookieStore() {
  InitializePageAccess();
  static CookieStore* const cookieStore = MakeCookieStore();
  return cookieStore->share;
}

}  // namespace ch
