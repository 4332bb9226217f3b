// What the undo journal costs: a 64 MiB file placed in place through kessa's journaled
// edit, against the same placement written directly (as the windows write), into an
// empty area (blank Form 1 sectors) and over sectors that hold data. The journal's size
// is reported as the counter journal_bytes; the keep-tails runs leave out the EDC/ECC
// refresh, so they show the journal's own cost.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <vector>

#include "disc/journal/image_edit.h"
#include "disc/image/placed_file.h"
#include "disc/sectors/sector_ecc.h"

namespace {

using Layout = disc::RawSectorLayout;
constexpr std::uint64_t kFileBytes = 64u << 20;
constexpr std::uint32_t kSectors = static_cast<std::uint32_t>(kFileBytes / Layout::kUserDataBytes);
constexpr disc::Lba kFirstSector = 1000;
constexpr std::uint32_t kImageSectors = kFirstSector + kSectors + 1000;

std::filesystem::path Scratch(const char* name) { return std::filesystem::temp_directory_path() / name; }

// An image of whole Form 1 sectors, blank or holding data.
bool WriteMaster(const std::filesystem::path& path, bool with_data) {
  auto file = toolkit::OpenFile(path, toolkit::FileAccess::CreateExclusive);
  if (!file) return false;
  std::array<std::uint8_t, Layout::kUserDataBytes> user{};
  std::vector<std::uint8_t> chunk;
  for (std::uint32_t s = 0; s < kImageSectors; ++s) {
    if (with_data) {
      for (std::size_t i = 0; i < user.size(); ++i) user[i] = static_cast<std::uint8_t>(i * 7 + s);
    }
    const disc::RawSector sector = disc::BuildMode2Form1Sector(s, user, disc::kSubmodeData);
    chunk.insert(chunk.end(), sector.begin(), sector.end());
    if (chunk.size() >= (8u << 20) || s + 1 == kImageSectors) {
      if (!(*file)->WriteAt(disc::SectorOffset(s + 1) - chunk.size(), chunk).ok()) return false;
      chunk.clear();
    }
  }
  return (*file)->Flush().ok();
}

bool WriteInput(const std::filesystem::path& path) {
  std::vector<std::uint8_t> bytes(kFileBytes);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + i / 4096);
  return toolkit::WriteWholeFile(path, bytes).ok();
}

void Place(benchmark::State& state, bool over_data, bool journaled, bool keep_tails = false) {
  const auto master = Scratch(over_data ? "kessa-journal-bench-data.img" : "kessa-journal-bench-blank.img");
  const auto image = Scratch("kessa-journal-bench.img");
  const auto input = Scratch("kessa-journal-bench.bin");
  if (!WriteMaster(master, over_data) || !WriteInput(input)) {
    state.SkipWithError("cannot prepare the scratch files");
    return;
  }
  std::uint64_t journal_bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::copy_file(master, image, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(disc::UndoJournalPath(image));
    auto in = toolkit::OpenFile(input, toolkit::FileAccess::ReadShared);
    state.ResumeTiming();
    toolkit::Status done = in ? toolkit::Ok() : toolkit::Status(in.error());
    if (journaled && done) {
      std::ostringstream notices;
      auto edit = disc::ImageEdit::Begin(image, {"bench", keep_tails, {}}, notices);
      done = edit ? disc::WriteFileStream(**edit, kFirstSector, **in, kFileBytes, "input") : edit.error();
      if (done) done = (*edit)->Commit();
      if (edit) journal_bytes = (*edit)->journal_bytes();
    } else if (done) {
      auto opened = disc::DiscImage::Open(image);
      done = opened ? toolkit::Ok() : toolkit::Status(opened.error());
      if (done) {
        disc::DirectWriter direct(*opened);
        done = disc::WriteFileStream(direct, kFirstSector, **in, kFileBytes, "input");
      }
    }
    if (!done) state.SkipWithError(toolkit::ErrorText(done.error()).c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
  state.counters["journal_bytes"] = static_cast<double>(journal_bytes);
  for (const auto& path : {master, image, input, disc::UndoJournalPath(image)}) std::filesystem::remove(path);
}

void BM_DirectIntoEmptyArea(benchmark::State& state) { Place(state, false, false); }
void BM_JournaledIntoEmptyArea(benchmark::State& state) { Place(state, false, true); }
void BM_JournaledKeepTailsIntoEmptyArea(benchmark::State& state) { Place(state, false, true, true); }
void BM_DirectOverData(benchmark::State& state) { Place(state, true, false); }
void BM_JournaledKeepTailsOverData(benchmark::State& state) { Place(state, true, true, true); }
void BM_JournaledOverData(benchmark::State& state) { Place(state, true, true); }

BENCHMARK(BM_DirectIntoEmptyArea)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_JournaledIntoEmptyArea)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_JournaledKeepTailsIntoEmptyArea)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_JournaledKeepTailsOverData)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DirectOverData)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_JournaledOverData)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
