// Checksums of files as dump databases list them: CRC-32 (zlib), MD5 and SHA-1 (the
// platform's implementation: OpenSSL's libcrypto natively, BCrypt on Windows).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "toolkit/file.h"
#include "toolkit/result.h"

namespace toolkit {

using Md5Digest = std::array<std::uint8_t, 16>;
using Sha1Digest = std::array<std::uint8_t, 20>;

// CRC-32 (ISO-HDLC, as zip and zlib compute it) of bytes, continuing from crc (0 to start).
std::uint32_t Crc32Update(std::uint32_t crc, std::span<const std::uint8_t> bytes);

enum class HashKind { kMd5, kSha1 };

// A running MD5 or SHA-1, fed in pieces.
class Hash {
 public:
  static Result<Hash> Start(HashKind kind);
  Hash(Hash&&) noexcept;
  Hash& operator=(Hash&&) noexcept;
  ~Hash();

  Status Update(std::span<const std::uint8_t> bytes);
  // The digest (16 bytes for MD5, 20 for SHA-1); the hash cannot be fed afterwards.
  Result<std::string> Finish();

  struct State;

 private:
  explicit Hash(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Lowercase hexadecimal, two digits a byte.
std::string HexText(std::span<const std::uint8_t> bytes);
std::string HexText(const std::string& digest);

struct FileChecksums {
  std::uint32_t crc32 = 0;
  std::string md5;   // raw digest bytes
  std::string sha1;
};

// Which checksums a reading computes.
struct ChecksumSet {
  bool crc32 = true;
  bool md5 = true;
  bool sha1 = true;
};

// Told the bytes read so far and the total, now and then.
using ChecksumProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// The checksums of the first size bytes of file, read once in large pieces; each
// checksum runs on a thread of its own, so the three cost about as much as the slowest.
// ErrorCode::ShortFile when the file ends early.
Result<FileChecksums> ChecksumFile(File& file, std::uint64_t size, ChecksumSet which = {},
                                   const ChecksumProgress& progress = {});

}  // namespace toolkit
