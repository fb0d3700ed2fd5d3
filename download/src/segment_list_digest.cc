/*
 * Reduces a media playlist's sequence number, keys, init sections and segment addresses, ranges
 * and indexes to a hex SHA-256. Each list is preceded by its count and each text by its length.
 * Durations and discontinuity counts are not fed.
 */
#include "segment_list_digest.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <memory>

namespace ch {
namespace {

struct DigestContextRelease {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextRelease>;

// Feeds fields separated so that no two different lists give the same byte stream: each text is
// preceded by its length.
class DigestFeed {
 public:
  DigestFeed() : context_(EVP_MD_CTX_new()) {
    if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) {
      std::abort();  // only when memory cannot be had
    }
  }
  // The integer's in-memory bytes are fed, so digests match only between hosts with the same byte
  // order.
  void Number(uint64_t value) { Bytes(&value, sizeof value); }
  void Text(const std::string& text) {
    Number(text.size());
    Bytes(text.data(), text.size());
  }
  void Range(const std::optional<ByteRange>& range) {
    // A presence flag separates a missing range from a range of 0@0.
    Number(range ? 1 : 0);
    Number(range ? range->length : 0);
    Number(range ? range->offset : 0);
  }
  std::string Hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(context_.get(), digest, &size);
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
      // Two hex digits per byte, high half first, so SHA-256 gives 64 characters.
      hex += kDigits[digest[i] >> 4];
      hex += kDigits[digest[i] & 15];
    }
    return hex;
  }

 private:
  void Bytes(const void* data, size_t size) { EVP_DigestUpdate(context_.get(), data, size); }
  DigestContext context_;
};

}  // namespace

std::string SegmentListDigest(const MediaPlaylist& playlist) {
  DigestFeed feed;
  feed.Number(playlist.mediaSequence);
  feed.Number(playlist.keys.size());
  for (const SegmentKey& key : playlist.keys) {
    feed.Text(key.uri);
    // The flag separates a key without an IV from one whose IV bytes are empty.
    feed.Number(key.iv ? 1 : 0);
    feed.Text(key.iv ? std::string(key.iv->begin(), key.iv->end()) : std::string());
  }
  feed.Number(playlist.initSections.size());
  for (const InitSection& init : playlist.initSections) {
    feed.Text(init.uri);
    feed.Range(init.range);
    // An index of -1 is sign-extended to all ones, so "none" differs from every real index.
    feed.Number(static_cast<uint64_t>(static_cast<int64_t>(init.keyIndex)));
  }
  feed.Number(playlist.segments.size());
  for (const MediaSegment& segment : playlist.segments) {
    feed.Text(segment.uri);
    feed.Range(segment.range);
    feed.Number(static_cast<uint64_t>(static_cast<int64_t>(segment.keyIndex)));
    feed.Number(static_cast<uint64_t>(static_cast<int64_t>(segment.initIndex)));
  }
  return feed.Hex();
}

}  // namespace ch
