// The checksums against their published test vectors: the CRC catalogue's check value
// for CRC-32/ISO-HDLC, RFC 1321's MD5 test suite and FIPS 180's SHA-1 examples.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/checksums.h"
#include "toolkit/memory_file.h"

namespace toolkit {
namespace {

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::string Digest(HashKind kind, const std::string& text) {
  auto hash = Hash::Start(kind);
  EXPECT_TRUE(hash.ok());
  EXPECT_TRUE(hash->Update(Bytes(text)).ok());
  auto digest = hash->Finish();
  EXPECT_TRUE(digest.ok());
  return digest.ok() ? HexText(*digest) : "";
}

TEST(ChecksumsTest, Crc32MatchesTheCatalogueCheckValue) {
  EXPECT_EQ(Crc32Update(0, Bytes("123456789")), 0xCBF43926u);
  EXPECT_EQ(Crc32Update(0, Bytes("")), 0u);
  // Fed in two pieces, the same as at once.
  EXPECT_EQ(Crc32Update(Crc32Update(0, Bytes("1234")), Bytes("56789")), 0xCBF43926u);
}

TEST(ChecksumsTest, Md5MatchesTheRfc1321TestSuite) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(Digest(HashKind::kMd5, text), expected) << text;
}

TEST(ChecksumsTest, Sha1MatchesTheFips180Examples) {
  EXPECT_EQ(Digest(HashKind::kSha1, "abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(Digest(HashKind::kSha1, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  EXPECT_EQ(Digest(HashKind::kSha1, ""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(ChecksumsTest, AFileGetsAllThreeAtOnce) {
  // FIPS 180's long example, a million 'a': SHA-1 34aa973c..., MD5 7707d6ae... (RFC 1321's
  // reference code), CRC-32 dc25bfbc (zlib's crc32 in Python).
  MemoryFile file(std::vector<std::uint8_t>(1'000'000, 'a'));
  auto sums = ChecksumFile(file, 1'000'000);
  ASSERT_TRUE(sums.ok()) << sums.error().detail;
  EXPECT_EQ(HexText(sums->sha1), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
  EXPECT_EQ(HexText(sums->md5), "7707d6ae4e027c70eea2a935c2296f21");
  EXPECT_EQ(sums->crc32, 0xDC25BFBCu);

  auto only_sha1 = ChecksumFile(file, 3, {.crc32 = false, .md5 = false, .sha1 = true});
  ASSERT_TRUE(only_sha1.ok());
  EXPECT_EQ(HexText(only_sha1->sha1), "7e240de74fb1ed08fa08d38063f6a6a91462a815");  // "aaa"
  EXPECT_TRUE(only_sha1->md5.empty());
}

TEST(ChecksumsTest, AFileShorterThanItsSizeIsRefused) {
  MemoryFile file(std::vector<std::uint8_t>(100, 'a'));
  auto sums = ChecksumFile(file, 10'000'000);
  ASSERT_FALSE(sums.ok());
  EXPECT_EQ(sums.error().code, ErrorCode::ShortFile);
}

}  // namespace
}  // namespace toolkit
