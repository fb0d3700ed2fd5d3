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

// An AES-128 version of the fMP4 HLS in `folder` (index.m3u8, init.mp4, seg0.m4s, ...; at least 3
// segments), each segment cut to start at its moof box, as many packagers write them: a wrong IV
// spoils only the first 16 bytes of a segment, which then hold the fragment's header rather than a
// brand no demuxer reads. "enc.m3u8" with `mediaSequence` as EXT-X-MEDIA-SEQUENCE: the
// initialisation section "enc-init.mp4" and the first segment under "k1.key" with a 32-digit
// explicit IV, the last segment under "k3.key" with a 6-digit one, the segments between under
// "k2.key" with their sequence numbers as IVs; segments "enc0.m4s", ... And "enc-source.mp4", the
// plain bytes they hold joined: what a download of "enc.m3u8" must play frame for frame.
void EncryptFmp4Hls(const std::filesystem::path& folder, uint64_t mediaSequence);

// The fMP4 HLS in `folder` as sub-ranges of one file "all.mp4" (init.mp4 and the segments
// joined, itself a playable fragmented MP4), listed by "ranges.m3u8": the EXT-X-MAP and the first
// segment give their offsets, the later segments carry theirs over from the segment before.
// Gives the Range header values that fetch the pieces, in the file's order.
std::vector<std::string> WriteByteRangeHls(const std::filesystem::path& folder);

}  // namespace ch
