/*
 * Decrypts AES-128-CBC segments with one OpenSSL EVP context per decryptor. Create checks the key
 * length and starts the context with the key and IV, Update is called for each arriving chunk in
 * order, and Finish checks and strips the padding. The context carries the CBC chain between
 * calls, so one decryptor serves one segment and Finish comes last.
 */
#include "aes_cbc_decryptor.h"

#include <climits>

namespace ch {
namespace {

constexpr size_t kKeyBytes = 16;
constexpr size_t kBlockBytes = 16;

}  // namespace

Result<Aes128CbcDecryptor> Aes128CbcDecryptor::Create(std::string_view key, const AesIv& iv) {
  if (key.size() != kKeyBytes) {
    return RefusedError("the AES-128 key is " + std::to_string(key.size()) + " bytes, not 16");
  }
  CipherContext context(EVP_CIPHER_CTX_new());
  if (!context ||
      EVP_DecryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr,
                         reinterpret_cast<const unsigned char*>(key.data()), iv.data()) != 1) {
    return LocalIoError("the AES-128 decryption cannot start");
  }
  return Aes128CbcDecryptor(std::move(context));
}

Status Aes128CbcDecryptor::Update(std::string_view cipher, std::string& plain) {
  while (!cipher.empty()) {
    // EVP takes an int length; a large chunk goes in pieces.
    const size_t piece = std::min<size_t>(cipher.size(), INT_MAX - kBlockBytes);
    const size_t start = plain.size();
    // One extra block of room, because EVP may release a held-back block along with this piece, so
    // its output can exceed its input by up to one block; the string is then trimmed to what was
    // written.
    plain.resize(start + piece + kBlockBytes);
    int written = 0;
    if (EVP_DecryptUpdate(context_.get(), reinterpret_cast<unsigned char*>(plain.data() + start),
                          &written, reinterpret_cast<const unsigned char*>(cipher.data()),
                          static_cast<int>(piece)) != 1) {
      plain.resize(start);
      return DataLossError("AES-128 decryption failed");
    }
    plain.resize(start + static_cast<size_t>(written));
    cipher.remove_prefix(piece);
  }
  return Done{};
}

Status Aes128CbcDecryptor::Finish(std::string& plain) {
  const size_t start = plain.size();
  plain.resize(start + kBlockBytes);
  int written = 0;
  if (EVP_DecryptFinal_ex(context_.get(), reinterpret_cast<unsigned char*>(plain.data() + start),
                          &written) != 1) {
    plain.resize(start);
    return DataLossError(
        "the decrypted segment does not end in valid padding (wrong key, wrong IV or a cut "
        "segment)");
  }
  plain.resize(start + static_cast<size_t>(written));
  return Done{};
}

AesIv IvFromSequenceNumber(uint64_t sequenceNumber) {
  AesIv iv{};
  // Bytes 15 down to 8 take the number from its low byte up, and bytes 0 to 7 stay zero: 258 gives
  // iv[14] = 0x01 and iv[15] = 0x02.
  for (int i = 15; i >= 8; --i) {
    iv[i] = static_cast<uint8_t>(sequenceNumber & 0xff);
    sequenceNumber >>= 8;
  }
  return iv;
}

}  // namespace ch
