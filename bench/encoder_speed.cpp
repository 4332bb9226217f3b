// The product's EDC/ECC encoder against the table-driven yardstick, in memory:
//   encoder_speed [SECTORS]
// Encodes the same sectors with each (best of several passes), checks that both give
// the same tails, and prints one line per encoder: "NAME MB/s" (10^6 raw sector bytes).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/table_ecc.h"
#include "disc/sectors/sector_ecc.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPasses = 5;
constexpr std::size_t kTailAt = disc::Mode2Form1Layout::kEdcAt;

std::vector<std::uint8_t> MakeSectors(std::size_t count) {
  std::vector<std::uint8_t> sectors(count * bench::kSectorBytes);
  std::uint32_t state = 0x2545F491u;
  for (std::size_t s = 0; s < count; ++s) {
    const disc::RawSectorSpan sector(sectors.data() + s * bench::kSectorBytes, bench::kSectorBytes);
    disc::WriteSectorHeader(sector, static_cast<disc::Lba>(s), disc::kSubmodeData);
    for (std::size_t i = disc::Mode2Form1Layout::kUserDataAt; i < kTailAt; ++i) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      sector[i] = static_cast<std::uint8_t>(state);
    }
  }
  return sectors;
}

template <typename Encode>
double BestSeconds(std::vector<std::uint8_t>& sectors, Encode encode) {
  double best = 1e30;
  for (int pass = 0; pass < kPasses; ++pass) {
    const auto start = Clock::now();
    for (std::size_t at = 0; at < sectors.size(); at += bench::kSectorBytes) encode(sectors.data() + at);
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20000;
  if (count == 0) {
    std::fprintf(stderr, "usage: encoder_speed [SECTORS]\n");
    return 2;
  }
  std::vector<std::uint8_t> product = MakeSectors(count);
  std::vector<std::uint8_t> yardstick = product;

  const double product_seconds = BestSeconds(product, [](std::uint8_t* sector) {
    disc::WriteSectorTail(disc::RawSectorSpan(sector, bench::kSectorBytes));
  });
  const double yardstick_seconds = BestSeconds(yardstick, [](std::uint8_t* sector) {
    bench::EncodeTail(std::span<const std::uint8_t, bench::kSectorBytes>(sector, bench::kSectorBytes),
                      std::span<std::uint8_t, 280>(sector + kTailAt, 280));
  });
  if (product != yardstick) {
    std::fprintf(stderr, "encoder_speed: the two encoders disagree; the figures would mean nothing\n");
    return 1;
  }
  const double megabytes = static_cast<double>(product.size()) / 1e6;
  std::printf("product %.1f\ntable %.1f\n", megabytes / product_seconds, megabytes / yardstick_seconds);
  return 0;
}
