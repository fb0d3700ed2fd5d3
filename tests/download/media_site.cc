#include "media_site.h"

#include <openssl/evp.h>

#include <fstream>
#include <sstream>

#include "download/hls_playlist.h"

namespace ch {

MediaSite::MediaSite(std::filesystem::path root)
    : root_(std::move(root)), server_([this](httplib::Server& server) {
        server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
          Serve(request, response);
        });
      }) {}

void MediaSite::Serve(const httplib::Request& request, httplib::Response& response) {
  {
    std::lock_guard lock(mutex_);
    const std::string range = request.get_header_value("Range");
    log_.push_back(request.method + " " + request.path + (range.empty() ? "" : " " + range));
    if (const auto failure = failures_.find(request.path); failure != failures_.end()) {
      response.status = failure->second;
      return;
    }
    if (const auto redirect = redirects_.find(request.path); redirect != redirects_.end()) {
      response.set_redirect(redirect->second);
      return;
    }
  }
  const std::filesystem::path file = root_ / request.path.substr(1);
  if (request.path.find("..") != std::string::npos || !std::filesystem::is_regular_file(file)) {
    response.status = 404;
    return;
  }
  response.set_content(ReadText(file), "application/octet-stream");
}

std::vector<std::string> MediaSite::Log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

int MediaSite::Requests(const std::string& part) const {
  std::lock_guard lock(mutex_);
  int count = 0;
  for (const std::string& line : log_) {
    const std::string path = line.substr(0, line.find(' ', line.find(' ') + 1));
    count += path.find(part) != std::string::npos ? 1 : 0;
  }
  return count;
}

void MediaSite::ClearLog() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

void MediaSite::Fail(const std::string& path, int status) {
  std::lock_guard lock(mutex_);
  if (status == 0) {
    failures_.erase(path);
  } else {
    failures_[path] = status;
  }
}

void MediaSite::Redirect(const std::string& path, const std::string& target) {
  std::lock_guard lock(mutex_);
  redirects_[path] = target;
}

std::string ReadText(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

void WriteText(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

namespace {

AesIv IvFromSequence(uint64_t sequence) {
  AesIv iv{};
  for (int i = 15; i >= 8; --i) {
    iv[i] = static_cast<uint8_t>(sequence & 0xff);
    sequence >>= 8;
  }
  return iv;
}

}  // namespace

void EncryptHls(const std::filesystem::path& folder, uint64_t mediaSequence) {
  const std::string key1 = "first key 16 byt";
  const std::string key2 = "second key 16 by";
  const AesIv iv1 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  WriteText(folder / "k1.key", key1);
  WriteText(folder / "k2.key", key2);
  Result<Playlist> parsed = ParsePlaylist(ReadText(folder / "index.m3u8"));
  const MediaPlaylist& media = std::get<MediaPlaylist>(parsed.Value());
  std::string playlist =
      "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:" +
      std::to_string(mediaSequence) + "\n";
  const size_t half = media.segments.size() / 2;
  for (size_t i = 0; i < media.segments.size(); ++i) {
    if (i == 0) {
      playlist +=
          "#EXT-X-KEY:METHOD=AES-128,URI=\"k1.key\",IV=0x0102030405060708090a0b0c0d0e0f10\n";
    } else if (i == half) {
      playlist += "#EXT-X-KEY:METHOD=AES-128,URI=\"k2.key\"\n";
    }
    const std::string plain = ReadText(folder / media.segments[i].uri);
    const std::string name = "enc" + std::to_string(i) + ".ts";
    const AesIv iv = i < half ? iv1 : IvFromSequence(mediaSequence + i);
    WriteText(folder / name, EncryptAes128Cbc(plain, i < half ? key1 : key2, iv));
    playlist += "#EXTINF:" + std::to_string(media.segments[i].duration) + ",\n" + name + "\n";
  }
  WriteText(folder / "enc.m3u8", playlist + "#EXT-X-ENDLIST\n");
}

std::string EncryptAes128Cbc(const std::string& plain, const std::string& key, const AesIv& iv,
                             bool pad) {
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(context, EVP_aes_128_cbc(), nullptr,
                     reinterpret_cast<const unsigned char*>(key.data()), iv.data());
  EVP_CIPHER_CTX_set_padding(context, pad ? 1 : 0);
  std::string cipher(plain.size() + 16, '\0');
  int written = 0;
  int last = 0;
  EVP_EncryptUpdate(context, reinterpret_cast<unsigned char*>(cipher.data()), &written,
                    reinterpret_cast<const unsigned char*>(plain.data()),
                    static_cast<int>(plain.size()));
  EVP_EncryptFinal_ex(context, reinterpret_cast<unsigned char*>(cipher.data()) + written, &last);
  EVP_CIPHER_CTX_free(context);
  cipher.resize(static_cast<size_t>(written + last));
  return cipher;
}

}  // namespace ch
