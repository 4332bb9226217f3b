// The verify yardstick: reads an image one raw sector at a time, recomputes each
// sector's EDC and parities with the table-driven encoder and compares them with the
// stored tail, as a straightforward regenerator would:
//   table_regenerate IMAGE
// Prints "sectors N faulty M"; exits 1 when the image cannot be read.
#include <array>
#include <cstdio>
#include <cstring>

#include "bench/table_ecc.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: table_regenerate IMAGE\n");
    return 2;
  }
  std::FILE* image = std::fopen(argv[1], "rb");
  if (image == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::array<std::uint8_t, bench::kSectorBytes> sector{};
  std::array<std::uint8_t, 280> tail{};
  unsigned long long sectors = 0;
  unsigned long long faulty = 0;
  while (std::fread(sector.data(), 1, sector.size(), image) == sector.size()) {
    bench::EncodeTail(sector, tail);
    if (std::memcmp(tail.data(), sector.data() + (bench::kSectorBytes - tail.size()), tail.size()) != 0) ++faulty;
    ++sectors;
  }
  const bool failed = std::ferror(image) != 0;
  std::fclose(image);
  if (failed) {
    std::perror(argv[1]);
    return 1;
  }
  std::printf("sectors %llu faulty %llu\n", sectors, faulty);
  return 0;
}
