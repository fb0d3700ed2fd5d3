// A loopback site that serves the files of a folder (with Range and HEAD from httplib), logs
// what it was asked, and can be told to answer a path with an error or a redirection.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "download/hls_playlist.h"
#include "loopback_server.h"

namespace ch {

class MediaSite {
 public:
  explicit MediaSite(std::filesystem::path root);

  std::string Url(const std::string& path) const { return server_.Url(path); }
  // "GET /path" or "GET /path bytes=a-b", in order of arrival.
  std::vector<std::string> Log() const;
  // How many requests named a path that contains `part`.
  int Requests(const std::string& part) const;
  void ClearLog();
  // Answers `path` with `status` and no body (0: serve it again).
  void Fail(const std::string& path, int status);
  // Answers `path` with a 302 to `target`.
  void Redirect(const std::string& path, const std::string& target);

 private:
  void Serve(const httplib::Request& request, httplib::Response& response);

  std::filesystem::path root_;
  mutable std::mutex mutex_;
  std::vector<std::string> log_;
  std::map<std::string, int> failures_;
  std::map<std::string, std::string> redirects_;
  LoopbackServer server_;
};

// AES-128-CBC by OpenSSL directly, the reference the decryptor is checked against; `pad` false
// leaves the caller's last block as it is (PKCS#7 padding otherwise).
std::string EncryptAes128Cbc(const std::string& plain, const std::string& key, const AesIv& iv,
                             bool pad = true);

// An AES-128 version of the TS HLS in `folder`: "enc.m3u8" whose first half of segments is
// encrypted under "k1.key" with an explicit IV and the rest under "k2.key" with the segments'
// sequence numbers as IVs (a key change in the middle), segments "enc0.ts", "enc1.ts", ...
// `mediaSequence` is written as EXT-X-MEDIA-SEQUENCE.
void EncryptHls(const std::filesystem::path& folder, uint64_t mediaSequence = 5);

// The playlist text of a folder's "index.m3u8" and writing one.
std::string ReadText(const std::filesystem::path& file);
void WriteText(const std::filesystem::path& file, const std::string& text);

}  // namespace ch
