// Placing a 64 MiB file into an image in place, against a plain copy of the same raw
// byte range (the least any in-place write must cost). Target: at most 1.5 times the copy.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "disc/disc_image.h"
#include "disc/placed_file.h"

namespace {

constexpr std::uint32_t kFileBytes = 64u << 20;
constexpr std::uint32_t kSectors = kFileBytes / disc::RawSectorLayout::kUserDataBytes;
constexpr disc::Lba kFirstSector = 1000;
constexpr std::uint64_t kRawBytes = std::uint64_t{kSectors} * disc::RawSectorLayout::kSectorBytes;

std::filesystem::path ScratchImage() {
  const auto path = std::filesystem::temp_directory_path() / "kessa-place-bench.img";
  std::vector<std::uint8_t> sector(disc::RawSectorLayout::kSectorBytes, 0x5A);
  auto file = toolkit::OpenFile(path, toolkit::FileAccess::CreateExclusive);
  if (!file) return {};
  for (std::uint64_t s = 0; s < kFirstSector + kSectors + 1000; ++s) {
    if (!(*file)->WriteAt(s * sector.size(), sector).ok()) return {};
  }
  return path;
}

std::vector<std::uint8_t> FileContent() {
  std::vector<std::uint8_t> bytes(kFileBytes);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 31);
  return bytes;
}

void BM_PlaceInPlace(benchmark::State& state) {
  const auto path = ScratchImage();
  auto placed = disc::MakePlacedFile(FileContent(), kFirstSector);
  auto image = disc::DiscImage::Open(path);
  if (path.empty() || !placed || !image) {
    state.SkipWithError("cannot prepare the scratch image");
    return;
  }
  for (auto _ : state) {
    if (!disc::WritePlacedFile(*image, *placed).ok()) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFileBytes);
  std::filesystem::remove(path);
}

void BM_PlainCopyOfTheRawRange(benchmark::State& state) {
  const auto path = ScratchImage();
  const std::vector<std::uint8_t> raw(kRawBytes, 0x33);
  auto file = toolkit::OpenFile(path, toolkit::FileAccess::ReadWriteImage);
  if (path.empty() || !file) {
    state.SkipWithError("cannot prepare the scratch image");
    return;
  }
  std::vector<std::uint8_t> chunk(1u << 20);
  for (auto _ : state) {
    // Read the range and write it back, chunk by chunk, then flush: a plain copy.
    for (std::uint64_t at = 0; at < kRawBytes; at += chunk.size()) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), kRawBytes - at));
      const std::uint64_t offset = disc::SectorOffset(kFirstSector) + at;
      if (!(*file)->ReadAt(offset, std::span(chunk).first(n)).ok() ||
          !(*file)->WriteAt(offset, std::span(raw).subspan(at, n)).ok()) {
        state.SkipWithError("copy failed");
      }
    }
    if (!(*file)->Flush().ok()) state.SkipWithError("flush failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFileBytes);
  std::filesystem::remove(path);
}

}  // namespace

BENCHMARK(BM_PlaceInPlace)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainCopyOfTheRawRange)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
