// Owners of libcurl's handles: each handle is released exactly once, by its holder.
#pragma once

#include <curl/curl.h>

#include <memory>

namespace ch {

// Releases a handle with the libcurl routine that matches its kind (whatever that returns).
template <class Handle, auto Release>
struct CurlRelease {
  void operator()(Handle* handle) const { Release(handle); }
};

template <class Handle, auto Release>
using CurlHolder = std::unique_ptr<Handle, CurlRelease<Handle, Release>>;

using EasyHandle = CurlHolder<CURL, curl_easy_cleanup>;
using MultiHandle = CurlHolder<CURLM, curl_multi_cleanup>;
using ShareHandle = CurlHolder<CURLSH, curl_share_cleanup>;
using UrlHandle = CurlHolder<CURLU, curl_url_cleanup>;

// A list of request header lines in the form curl takes them.
class HeaderList {
 public:
  // Copies `line` to the end of the list; memory that cannot be obtained ends the process.
  void Append(const char* line);
  curl_slist* Get() const { return head_.get(); }

 private:
  CurlHolder<curl_slist, curl_slist_free_all> head_;
};

}  // namespace ch
