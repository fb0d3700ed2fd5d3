/*
 * Helpers for download tests. MediaSite serves a folder over loopback HTTP, records each request,
 * and can answer chosen paths with an error status or a redirection. The free functions turn an
 * HLS folder that ffmpeg wrote into encrypted or byte-range variants beside it. EncryptHls and
 * EncryptFmp4Hls write key files, AES-128-CBC segments and a new playlist, and WriteByteRangeHls
 * joins the pieces into one file and returns the Range headers a client should send. The log,
 * failures and redirections are shared between the server and the test, so each is touched only
 * under the mutex.
 */
#include "media_site.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fstream>
#include <sstream>

#include "download/hls_playlist.h"

namespace ch {

// server_ is declared after every member Serve reads, so those members are built before it and
// destroyed after it; a GET of any path goes to Serve.
MediaSite::MediaSite(std::filesystem::path root)
    : root_(std::move(root)), server_([this](httplib::Server& server) {
        server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
          Serve(request, response);
        });
      }) {}

void MediaSite::Serve(const httplib::Request& request, httplib::Response& response) {
  {
    // Only the log and the two maps need the lock; the file is read after the lock is released.
    std::lock_guard lock(mutex_);
    const std::string range = request.get_header_value("Range");
    log_.push_back(request.method + " " + request.path + (range.empty() ? "" : " " + range));
    // Every request is logged first. A failure set for a path wins over a redirection for the same
    // path, and either one ends the request before any file is looked at.
    if (const auto failure = failures_.find(request.path); failure != failures_.end()) {
      response.status = failure->second;
      return;
    }
    if (const auto redirect = redirects_.find(request.path); redirect != redirects_.end()) {
      response.set_redirect(redirect->second);
      return;
    }
  }
  // Dropping the leading '/' makes the path join under root_. A path containing '..', a directory
  // and a missing file all get a 404.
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
    // A line is either "METHOD path" or "METHOD path range". Cutting at the second space keeps the
    // range out of the match; with no second space, the whole line is kept.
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
  // A status of 0 clears the path's failure so the file is served again.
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

// Puts the sequence number big-endian in the last 8 bytes and leaves the first 8 zero: sequence 6
// gives fifteen zero bytes, then 06.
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
  // Both keys are exactly 16 bytes, the key size AES-128 needs.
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
  // Segments before half use k1 with the explicit iv1, and segments from half on use k2 with IVs
  // from their sequence numbers. With 3 segments and mediaSequence 5, half is 1: segment 0 uses
  // iv1, and segments 1 and 2 use IVs ending 06 and 07.
  const size_t half = media.segments.size() / 2;
  for (size_t i = 0; i < media.segments.size(); ++i) {
    // An EXT-X-KEY line is written only where the key changes; the segments after it stay under
    // that key.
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
  // With padding off, the final step adds nothing, and the plain text must already be whole
  // 16-byte blocks.
  EVP_CIPHER_CTX_set_padding(context, pad ? 1 : 0);
  // Leaves room for one extra block, the most PKCS#7 padding can add; the string is cut to the
  // bytes actually written at the end.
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

namespace {

struct ListedSegment {
  std::string extinf;  // the whole EXTINF line
  std::string uri;
};

// The segments of a playlist that ffmpeg wrote, read line by line: the media of the tests does
// not go through the reader under test.
std::vector<ListedSegment> ListedSegments(const std::filesystem::path& playlist) {
  // Each URI line is paired with the latest EXTINF line read before it; other tags and blank lines
  // are skipped.
  std::istringstream lines(ReadText(playlist));
  std::vector<ListedSegment> segments;
  std::string line;
  std::string extinf;
  while (std::getline(lines, line)) {
    if (line.starts_with("#EXTINF:")) {
      extinf = line;
    } else if (!line.empty() && line.front() != '#') {
      segments.push_back({extinf, line});
    }
  }
  return segments;
}

uint32_t BigEndian32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = at; i < at + 4; ++i) {
    value = value << 8 | static_cast<uint8_t>(bytes[i]);
  }
  return value;
}

// The segment from its first moof box on; what comes before (styp, sidx) is brand and index only.
std::string FromFirstMoof(const std::string& segment) {
  // Walks the boxes by their 32-bit big-endian sizes, with each box's type in bytes 4 to 7; the
  // bound keeps both the size and the type inside the segment.
  for (size_t box = 0; box + 8 <= segment.size();) {
    if (segment.compare(box + 4, 4, "moof") == 0) {
      return segment.substr(box);
    }
    const uint32_t size = BigEndian32(segment, box);
    // A size below 8 cannot move past the box header (0 and 1 are the to-end and 64-bit forms), so
    // the walk stops instead of looping.
    if (size < 8) {
      break;
    }
    box += size;
  }
  // With no moof box, the test is marked failed and the whole segment is kept.
  ADD_FAILURE() << "an fMP4 segment without a moof box";
  return segment;
}

// How EncryptFmp4Hls encrypts a piece: the key's file and bytes, the IV, and the EXT-X-KEY that
// starts its use ("" for a piece under the same key as the one before).
struct PieceKey {
  std::string file;
  std::string bytes;
  AesIv iv;
  std::string tag;
};

// Piece 0, which also covers the init section, takes k1 with a full explicit IV. The last piece
// takes k3 with an IV written as 6 hex digits, which the AesIv holds right-aligned. The pieces
// between take k2 with sequence-number IVs, and only piece 1 carries the k2 tag, since later
// pieces keep that key in force.
PieceKey Fmp4SegmentKey(size_t index, size_t count, uint64_t mediaSequence) {
  if (index == 0) {
    return {"k1.key", "fmp4 first key 1",
            AesIv{0xf0, 0xe1, 0xd2, 0xc3, 0xb4, 0xa5, 0x96, 0x87, 0x78, 0x69, 0x5a, 0x4b, 0x3c,
                  0x2d, 0x1e, 0x0f},
            "#EXT-X-KEY:METHOD=AES-128,URI=\"k1.key\",IV=0xf0e1d2c3b4a5968778695a4b3c2d1e0f\n"};
  }
  if (index + 1 == count) {
    return {"k3.key", "fmp4 third key 3",
            AesIv{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x1f, 0x2e, 0x3d},
            "#EXT-X-KEY:METHOD=AES-128,URI=\"k3.key\",IV=0x1f2e3d\n"};
  }
  return {"k2.key", "fmp4 second key2", IvFromSequence(mediaSequence + index),
          index == 1 ? "#EXT-X-KEY:METHOD=AES-128,URI=\"k2.key\"\n" : ""};
}

// The end of the range is inclusive: offset 100 and length 50 give "bytes=100-149".
std::string RangeHeader(size_t offset, size_t length) {
  return "bytes=" + std::to_string(offset) + "-" + std::to_string(offset + length - 1);
}

}  // namespace

void EncryptFmp4Hls(const std::filesystem::path& folder, uint64_t mediaSequence) {
  const std::vector<ListedSegment> segments = ListedSegments(folder / "index.m3u8");
  // With fewer than 3 segments, the three keys cannot each get a piece.
  if (segments.size() < 3) {
    ADD_FAILURE() << "EncryptFmp4Hls needs 3 segments, not " << segments.size();
    return;
  }
  const PieceKey initKey = Fmp4SegmentKey(0, segments.size(), mediaSequence);
  std::string source = ReadText(folder / "init.mp4");
  // The init section is encrypted under piece 0's key, and that key's tag goes before EXT-X-MAP,
  // so segment 0 adds no tag of its own in the loop.
  WriteText(folder / "enc-init.mp4", EncryptAes128Cbc(source, initKey.bytes, initKey.iv));
  std::string playlist =
      "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:" +
      std::to_string(mediaSequence) + "\n" + initKey.tag + "#EXT-X-MAP:URI=\"enc-init.mp4\"\n";
  for (size_t i = 0; i < segments.size(); ++i) {
    const PieceKey key = Fmp4SegmentKey(i, segments.size(), mediaSequence);
    WriteText(folder / key.file, key.bytes);
    const std::string plain = FromFirstMoof(ReadText(folder / segments[i].uri));
    const std::string name = "enc" + std::to_string(i) + ".m4s";
    WriteText(folder / name, EncryptAes128Cbc(plain, key.bytes, key.iv));
    // source collects the plain init section and each cut segment in order: the bytes a correct
    // decryption must give back.
    source += plain;
    playlist += (i == 0 ? "" : key.tag) + segments[i].extinf + "\n" + name + "\n";
  }
  WriteText(folder / "enc.m3u8", playlist + "#EXT-X-ENDLIST\n");
  WriteText(folder / "enc-source.mp4", source);
}

std::vector<std::string> WriteByteRangeHls(const std::filesystem::path& folder) {
  std::string all = ReadText(folder / "init.mp4");
  // ranges[0] covers the whole init section from offset 0. Each later entry covers a segment
  // placed at the current end of all.
  std::vector<std::string> ranges = {RangeHeader(0, all.size())};
  std::string playlist =
      "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:2\n" +
      ("#EXT-X-MAP:URI=\"all.mp4\",BYTERANGE=\"" + std::to_string(all.size()) + "@0\"\n");
  for (const ListedSegment& segment : ListedSegments(folder / "index.m3u8")) {
    const std::string bytes = ReadText(folder / segment.uri);
    // Only the first segment names its offset; the others follow on from the one before.
    const std::string offset = ranges.size() == 1 ? "@" + std::to_string(all.size()) : "";
    playlist += segment.extinf + "\n#EXT-X-BYTERANGE:" + std::to_string(bytes.size()) + offset +
                "\nall.mp4\n";
    ranges.push_back(RangeHeader(all.size(), bytes.size()));
    all += bytes;
  }
  WriteText(folder / "all.mp4", all);
  WriteText(folder / "ranges.m3u8", playlist + "#EXT-X-ENDLIST\n");
  return ranges;
}

}  // namespace ch
