/*
 * Tests the streaming AES-128-CBC decryptor against ciphertext made by EncryptAes128Cbc.
 * DecryptInPieces feeds the ciphertext to Update in pieces cut anywhere, then calls Finish, which
 * must remove the PKCS#7 padding. Other tests check that bad padding or a cut-off input is refused
 * with a reason that mentions padding, that keys must be exactly 16 bytes, and that
 * IvFromSequenceNumber writes the number big-endian into the last eight IV bytes.
 */
#include "aes_cbc_decryptor.h"

#include <gtest/gtest.h>

#include <string>

#include "media_site.h"

namespace ch {
namespace {

const std::string kKey = "0123456789abcdef";
const AesIv kIv = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};

// With pad false, the given bytes are encrypted as they are. The padding tests use this to plant
// chosen final bytes that the decryptor then reads as padding.
std::string Encrypt(const std::string& plain, const AesIv& iv = kIv, bool pad = true) {
  return EncryptAes128Cbc(plain, kKey, iv, pad);
}

std::string Plaintext(size_t size) {
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    // Gives varied bytes: i = 0 gives 11, i = 1 gives 48, i = 7 gives 270 & 0xff = 14.
    text += static_cast<char>((i * 37 + 11) & 0xff);
  }
  return text;
}

// Decrypts `cipher` handed over in pieces that end at `cuts`.
Result<std::string> DecryptInPieces(const std::string& cipher, const std::vector<size_t>& cuts,
                                    const AesIv& iv = kIv) {
  Result<Aes128CbcDecryptor> decryptor = Aes128CbcDecryptor::Create(kKey, iv);
  if (!decryptor) {
    return decryptor.Error();
  }
  std::string plain;
  // from marks where the next piece starts. Cuts must rise and stay within the ciphertext, and the
  // last Update takes whatever remains, which may be empty.
  size_t from = 0;
  for (size_t cut : cuts) {
    if (Status s =
            decryptor.Value().Update(std::string_view(cipher).substr(from, cut - from), plain);
        !s) {
      return s.Error();
    }
    from = cut;
  }
  if (Status s = decryptor.Value().Update(std::string_view(cipher).substr(from), plain); !s) {
    return s.Error();
  }
  // Finish comes only after every Update; this is where the padding of the last block is checked.
  if (Status s = decryptor.Value().Finish(plain); !s) {
    return s.Error();
  }
  return plain;
}

TEST(AesCbcDecryptorTest, EveryChunkBoundaryGivesThePlaintext) {
  // The sizes sit around the 16-byte block. Size 0 encrypts to one block of padding only, while
  // 15, 16 and 17 give 16, 32 and 32 cipher bytes.
  for (size_t size : {0, 1, 15, 16, 17, 47, 100}) {
    const std::string plain = Plaintext(size);
    const std::string cipher = Encrypt(plain);
    // The cut runs from 0 to the full size inclusive, so the first or the second piece may be
    // empty.
    for (size_t cut = 0; cut <= cipher.size(); ++cut) {
      SCOPED_TRACE("size " + std::to_string(size) + ", cut at " + std::to_string(cut));
      const Result<std::string> decrypted = DecryptInPieces(cipher, {cut});
      ASSERT_TRUE(decrypted.Ok()) << decrypted.Reason();
      EXPECT_EQ(decrypted.Value(), plain);
    }
  }
}

TEST(AesCbcDecryptorTest, OneByteAtATime) {
  const std::string plain = Plaintext(1000);
  const std::string cipher = Encrypt(plain);
  std::vector<size_t> cuts;
  // Cuts at 1 to size-1 give one-byte pieces. 1000 plain bytes pad to 63 blocks, which is 1008
  // cipher bytes and 1008 Update calls.
  for (size_t i = 1; i < cipher.size(); ++i) {
    cuts.push_back(i);
  }
  const Result<std::string> decrypted = DecryptInPieces(cipher, cuts);
  ASSERT_TRUE(decrypted.Ok()) << decrypted.Reason();
  EXPECT_EQ(decrypted.Value(), plain);
}

TEST(AesCbcDecryptorTest, BadEndsAreRefused) {
  struct Case {
    const char* name;
    std::string cipher;
  };
  // 32 bytes are two whole blocks. Encrypted without padding, their last byte is read as the
  // padding length once decrypted.
  std::string lastByteZero = Plaintext(32);
  lastByteZero.back() = '\0';
  std::string lastByteTooLarge = Plaintext(32);
  // 17 is more than one 16-byte block of padding can hold.
  lastByteTooLarge.back() = 17;
  std::string inconsistent = Plaintext(32);
  inconsistent[30] = 1;  // the last byte says 2 bytes of padding, the one before disagrees
  inconsistent[31] = 2;
  const std::string good = Encrypt(Plaintext(40));
  const Case cases[] = {
      {"padding byte 0", Encrypt(lastByteZero, kIv, false)},
      {"padding byte 17", Encrypt(lastByteTooLarge, kIv, false)},
      {"inconsistent padding", Encrypt(inconsistent, kIv, false)},
      {"cut in the middle of a block", good.substr(0, good.size() - 5)},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<std::string> decrypted = DecryptInPieces(c.cipher, {});
    ASSERT_FALSE(decrypted.Ok());
    EXPECT_NE(decrypted.Reason().find("padding"), std::string::npos) << decrypted.Reason();
  }
}

TEST(AesCbcDecryptorTest, KeyMustBeSixteenBytes) {
  for (size_t size : {0, 15, 17, 32}) {
    SCOPED_TRACE(size);
    const Result<Aes128CbcDecryptor> decryptor =
        Aes128CbcDecryptor::Create(std::string(size, 'k'), kIv);
    ASSERT_FALSE(decryptor.Ok());
    // The reason names the size that was given.
    EXPECT_EQ(decryptor.Reason(), "the AES-128 key is " + std::to_string(size) + " bytes, not 16");
  }
}

TEST(AesCbcDecryptorTest, IvFromTheSequenceNumberIsBigEndian) {
  // 0x0123456789abcdef fills bytes 8 to 15, most significant first, and the first eight bytes stay
  // zero.
  const AesIv expected = {0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
  EXPECT_EQ(IvFromSequenceNumber(0x0123456789abcdefULL), expected);
  EXPECT_EQ(IvFromSequenceNumber(0), AesIv{});
  // A segment encrypted under its sequence number decrypts with the derived IV, not another.
  const std::string plain = Plaintext(64);
  const std::string cipher = Encrypt(plain, IvFromSequenceNumber(41));
  const Result<std::string> decrypted = DecryptInPieces(cipher, {}, IvFromSequenceNumber(41));
  ASSERT_TRUE(decrypted.Ok()) << decrypted.Reason();
  EXPECT_EQ(decrypted.Value(), plain);
  const Result<std::string> wrong = DecryptInPieces(cipher, {}, IvFromSequenceNumber(42));
  // In CBC a wrong IV changes only the first decrypted block, so the result may still pass the
  // padding check; either way it must not equal the plaintext.
  EXPECT_FALSE(wrong.Ok() && wrong.Value() == plain);
}

}  // namespace
}  // namespace ch
