// The verify and repair yardstick: reads an image one raw sector at a time, recomputes
// each sector's EDC and parities with the table-driven encoder and compares them with
// the stored tail, as a straightforward regenerator would; with --repair it writes the
// new tail over every stale one from sector FIRST on, in place:
//   table_regenerate IMAGE [--repair FIRST]
// Prints "sectors N faulty M" (M: stale tails seen); exits 1 when the image cannot be
// read or written.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/table_ecc.h"

int main(int argc, char** argv) {
  const bool repair = argc == 4 && std::string(argv[2]) == "--repair";
  if (argc != 2 && !repair) {
    std::fprintf(stderr, "usage: table_regenerate IMAGE [--repair FIRST]\n");
    return 2;
  }
  const unsigned long long first = repair ? std::strtoull(argv[3], nullptr, 10) : 0;
  std::FILE* image = std::fopen(argv[1], repair ? "r+b" : "rb");
  if (image == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::array<std::uint8_t, bench::kSectorBytes> sector{};
  std::array<std::uint8_t, 280> tail{};
  unsigned long long sectors = 0;
  unsigned long long faulty = 0;
  bool failed = false;
  while (std::fread(sector.data(), 1, sector.size(), image) == sector.size()) {
    bench::EncodeTail(sector, tail);
    if (std::memcmp(tail.data(), sector.data() + (bench::kSectorBytes - tail.size()), tail.size()) != 0) {
      ++faulty;
      if (repair && sectors >= first) {
        // Back over the tail, write it, and on: a read after a write needs a seek between.
        failed = std::fseek(image, -static_cast<long>(tail.size()), SEEK_CUR) != 0 ||
                 std::fwrite(tail.data(), 1, tail.size(), image) != tail.size() ||
                 std::fseek(image, 0, SEEK_CUR) != 0;
        if (failed) break;
      }
    }
    ++sectors;
  }
  failed = failed || std::ferror(image) != 0;
  if (std::fclose(image) != 0) failed = true;
  if (failed) {
    std::perror(argv[1]);
    return 1;
  }
  std::printf("sectors %llu faulty %llu\n", sectors, faulty);
  return 0;
}
