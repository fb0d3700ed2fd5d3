// AES-128-CBC decryption of HLS segments as their bytes arrive, with the PKCS#7 padding checked
// and removed at the end.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "download/hls_playlist.h"
#include "download/result.h"

namespace ch {

struct CipherContextRelease {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextRelease>;

class Aes128CbcDecryptor {
 public:
  // Fails when `key` is not 16 bytes.
  static Result<Aes128CbcDecryptor> Create(std::string_view key, const AesIv& iv);

  // Decrypts the next bytes of the segment, in any chunking, and appends the plaintext that is
  // ready to `plain` (the last block waits for Finish, since it holds the padding).
  Status Update(std::string_view cipher, std::string& plain);
  // Ends the segment: fails when the bytes were not a whole number of blocks or the padding is
  // not PKCS#7; otherwise appends the last plaintext without its padding.
  Status Finish(std::string& plain);

 private:
  explicit Aes128CbcDecryptor(CipherContext context) : context_(std::move(context)) {}
  CipherContext context_;
};

// The IV of a segment whose key gives none: its media sequence number as a 16-byte big-endian
// number.
AesIv IvFromSequenceNumber(uint64_t sequenceNumber);

}  // namespace ch
