// Inputs of the benchmarks, made fresh in build/bench by bench/run:
//   bench_data image OUT SECTORS EMPTY_FIRST EMPTY_COUNT
//       an image of SECTORS valid Mode 2 Form 1 sectors, user data pseudo-random except
//       EMPTY_COUNT sectors from EMPTY_FIRST, whose user data is zero (an empty area)
//   bench_data file OUT BYTES SEED     BYTES pseudo-random bytes
//   bench_data scatter IMAGE COUNT     changes 16 bytes of user data in each of COUNT
//                                      sectors spread over the whole image, in place
//   bench_data stale IMAGE FIRST       changes 4 bytes of user data in every sector from
//                                      FIRST on, in place, so that each tail is stale
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "disc/sectors/sector_ecc.h"

namespace {

constexpr std::size_t kSectorBytes = disc::RawSectorLayout::kSectorBytes;
constexpr std::size_t kUserBytes = disc::RawSectorLayout::kUserDataBytes;
constexpr std::size_t kBatchSectors = 512;
constexpr std::size_t kScatterBytes = 16;

// xorshift32: cheap, deterministic and never all zero.
struct Noise {
  std::uint32_t state;
  std::uint8_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<std::uint8_t>(state >> 8);
  }
};

unsigned long long Number(const char* text) {
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (end == text || *end != '\0') {
    std::fprintf(stderr, "bench_data: not a number: %s\n", text);
    std::exit(2);
  }
  return value;
}

bool WriteAll(std::FILE* file, const std::vector<std::uint8_t>& bytes, std::size_t count) {
  return std::fwrite(bytes.data(), 1, count, file) == count;
}

int Finish(std::FILE* file, const char* path, bool ok) {
  if (std::fclose(file) != 0) ok = false;
  if (!ok) {
    std::perror(path);
    return 1;
  }
  return 0;
}

int WriteImage(const char* path, unsigned long long sectors, unsigned long long empty_first,
               unsigned long long empty_count) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return Finish(file, path, false);
  Noise noise{0x9E3779B9u};
  std::vector<std::uint8_t> batch(kBatchSectors * kSectorBytes);
  std::array<std::uint8_t, kUserBytes> user{};
  bool ok = true;
  for (unsigned long long first = 0; ok && first < sectors; first += kBatchSectors) {
    const std::size_t count = static_cast<std::size_t>(std::min<unsigned long long>(kBatchSectors, sectors - first));
    for (std::size_t i = 0; i < count; ++i) {
      const unsigned long long lba = first + i;
      const bool empty = lba >= empty_first && lba < empty_first + empty_count;
      for (std::uint8_t& byte : user) byte = empty ? 0 : noise.Next();
      const disc::RawSector sector =
          disc::BuildMode2Form1Sector(static_cast<disc::Lba>(lba), user, disc::kSubmodeData);
      std::copy(sector.begin(), sector.end(), batch.begin() + static_cast<std::ptrdiff_t>(i * kSectorBytes));
    }
    ok = WriteAll(file, batch, count * kSectorBytes);
  }
  return Finish(file, path, ok && std::fflush(file) == 0);
}

int WriteNoiseFile(const char* path, unsigned long long bytes, unsigned long long seed) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return Finish(file, path, false);
  Noise noise{static_cast<std::uint32_t>(seed) | 1u};
  std::vector<std::uint8_t> chunk(1u << 20);
  bool ok = true;
  for (unsigned long long done = 0; ok && done < bytes; done += chunk.size()) {
    const std::size_t count = static_cast<std::size_t>(std::min<unsigned long long>(chunk.size(), bytes - done));
    for (std::size_t i = 0; i < count; ++i) chunk[i] = noise.Next();
    ok = WriteAll(file, chunk, count);
  }
  return Finish(file, path, ok && std::fflush(file) == 0);
}

int Scatter(const char* path, unsigned long long count) {
  std::FILE* file = std::fopen(path, "r+b");
  if (file == nullptr) return Finish(file, path, false);
  bool ok = std::fseek(file, 0, SEEK_END) == 0;
  const long long size = ok ? ftello(file) : -1;
  const unsigned long long sectors = size > 0 ? static_cast<unsigned long long>(size) / kSectorBytes : 0;
  if (count == 0 || count > sectors) {
    std::fprintf(stderr, "bench_data: %s has %llu sectors, cannot change %llu\n", path, sectors, count);
    std::fclose(file);
    return 1;
  }
  std::vector<std::uint8_t> bytes(kScatterBytes);
  for (unsigned long long k = 0; ok && k < count; ++k) {
    const unsigned long long lba = k * sectors / count;
    const std::size_t within = disc::RawSectorLayout::kHeaderBytes + (k * 97) % (kUserBytes - kScatterBytes);
    const auto offset = static_cast<off_t>(lba * kSectorBytes + within);
    ok = fseeko(file, offset, SEEK_SET) == 0 && std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(~byte);
    ok = ok && fseeko(file, offset, SEEK_SET) == 0 && WriteAll(file, bytes, bytes.size());
  }
  return Finish(file, path, ok && std::fflush(file) == 0);
}

// Inverts the first bytes of user data of every sector from first on, leaving the tails.
int MakeStale(const char* path, unsigned long long first) {
  std::FILE* file = std::fopen(path, "r+b");
  if (file == nullptr) return Finish(file, path, false);
  std::vector<std::uint8_t> batch(kBatchSectors * kSectorBytes);
  bool ok = fseeko(file, static_cast<off_t>(first * kSectorBytes), SEEK_SET) == 0;
  for (off_t at = static_cast<off_t>(first * kSectorBytes); ok;) {
    const std::size_t got = std::fread(batch.data(), 1, batch.size(), file);
    const std::size_t whole = got / kSectorBytes * kSectorBytes;
    for (std::size_t s = 0; s < whole; s += kSectorBytes) {
      for (std::size_t i = 0; i < 4; ++i) {
        std::uint8_t& byte = batch[s + disc::RawSectorLayout::kHeaderBytes + i];
        byte = static_cast<std::uint8_t>(~byte);
      }
    }
    ok = fseeko(file, at, SEEK_SET) == 0 && WriteAll(file, batch, whole);
    at += static_cast<off_t>(whole);
    if (got < batch.size()) break;
  }
  return Finish(file, path, ok && std::fflush(file) == 0);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "image" && argc == 6) return WriteImage(argv[2], Number(argv[3]), Number(argv[4]), Number(argv[5]));
  if (what == "file" && argc == 5) return WriteNoiseFile(argv[2], Number(argv[3]), Number(argv[4]));
  if (what == "scatter" && argc == 4) return Scatter(argv[2], Number(argv[3]));
  if (what == "stale" && argc == 4) return MakeStale(argv[2], Number(argv[3]));
  std::fprintf(stderr,
               "usage: bench_data image OUT SECTORS EMPTY_FIRST EMPTY_COUNT\n"
               "       bench_data file OUT BYTES SEED\n"
               "       bench_data scatter IMAGE COUNT\n"
               "       bench_data stale IMAGE FIRST\n");
  return 2;
}
