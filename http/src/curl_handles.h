// Owners of libcurl's handles: each handle is released exactly once, by its holder.
#pragma once

#include <curl/curl.h>

#include <memory>

namespace ch {

struct EasyHandleRelease {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyHandleRelease>;

struct MultiHandleRelease {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiHandleRelease>;

struct ShareHandleRelease {
  void operator()(CURLSH* handle) const { curl_share_cleanup(handle); }
};
using ShareHandle = std::unique_ptr<CURLSH, ShareHandleRelease>;

struct UrlHandleRelease {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleRelease>;

// A list of request header lines in the form curl takes them.
class HeaderList {
 public:
  // Copies `line` to the end of the list; memory that cannot be obtained ends the process.
  void Append(const char* line);
  curl_slist* Get() const { return head_.get(); }

 private:
  struct Release {
    void operator()(curl_slist* head) const { curl_slist_free_all(head); }
  };
  std::unique_ptr<curl_slist, Release> head_;
};

}  // namespace ch
