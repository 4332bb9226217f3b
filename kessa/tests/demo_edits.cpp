#include "kessa/tests/demo_edits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "corvane/entd_command.h"
#include "demo/synthetic_disc.h"
#include "demo/synthetic_image.h"
#include "disc/commands/disc_command.h"
#include "disc/commands/iso_command.h"
#include "disc/commands/patch_command.h"
#include "disc/commands/undo_command.h"
#include "imagediff/diff_command.h"
#include "kessa/kessa_cli.h"
#include "modbuild/build_command.h"
#include "relocate/sprite_command.h"
#include "sheetbuilder/sheet_command.h"
#include "toolkit/file.h"
#include "toolkit/testing/temp_dir.h"
#include "unitimage/unit_image_command.h"

namespace kessa::testing {
namespace {

using toolkit::cli::Command;

constexpr std::array kCommands{
    Command{"disc", "", disc::cli::RunDiscCommand},       Command{"patch", "", imagediff::cli::RunPatchCommand},
    Command{"iso", "", disc::cli::RunIsoCommand},         Command{"entd", "", corvane::cli::RunEntdCommand},
    Command{"sprite", "", relocate::cli::RunSpriteCommand}, Command{"undo", "", disc::cli::RunUndoCommand},
    Command{"diff", "", imagediff::cli::RunDiffCommand},   Command{"build", "", modbuild::cli::RunBuildCommand},
    Command{"sheet", "", sheetbuilder::cli::RunSheetCommand}, Command{"unitimage", "", unitimage::cli::RunUnitImageCommand},
};

// memcmp, not a byte loop: the test build is unoptimized and these images are 142 MB.
bool IsZero(const std::uint8_t* bytes, std::size_t size) {
  static const Bytes zeros(512 * kSector, 0);
  for (std::size_t at = 0; at < size; at += zeros.size()) {
    if (std::memcmp(bytes + at, zeros.data(), std::min(zeros.size(), size - at)) != 0) return false;
  }
  return true;
}

}  // namespace

Outcome Kessa(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = RunKessa(kCommands, args, {out, err});
  return {code, out.str(), err.str()};
}

const std::filesystem::path& PristineDemoImage() {
  static const toolkit::testing::TempDir dir;
  static const std::filesystem::path image = [] {
    const std::filesystem::path path = dir / "pristine.img";
    const toolkit::Status written =
        demo::WriteSyntheticImage(path, {demo::kMinimumSectorCount, demo::SectorFill::kUsedSectors});
    EXPECT_TRUE(written.ok()) << toolkit::ErrorText(written.error());
    return path;
  }();
  return image;
}

void CopyImage(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  const std::uint64_t size = std::filesystem::file_size(from);
  Bytes chunk(512 * kSector);
  for (std::uint64_t at = 0; at < size; at += chunk.size()) {
    const auto bytes = static_cast<std::streamsize>(std::min<std::uint64_t>(chunk.size(), size - at));
    in.read(reinterpret_cast<char*>(chunk.data()), bytes);
    if (IsZero(chunk.data(), static_cast<std::size_t>(bytes))) continue;
    out.seekp(static_cast<std::streamoff>(at));
    out.write(reinterpret_cast<const char*>(chunk.data()), bytes);
  }
  out.close();
  ASSERT_TRUE(in && out) << to;
  std::filesystem::resize_file(to, size);
}

Bytes ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  Bytes bytes(std::filesystem::file_size(path));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  EXPECT_TRUE(in) << path;
  return bytes;
}

void Save(const std::filesystem::path& path, const Bytes& bytes) {
  ASSERT_TRUE(toolkit::WriteWholeFile(path, bytes).ok()) << path;
}

std::string P(const std::filesystem::path& path) { return toolkit::PathText(path); }

Bytes ReadSector(const std::filesystem::path& image, disc::Lba lba) {
  std::ifstream in(image, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(std::uint64_t{lba} * kSector));
  Bytes bytes(kSector);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return bytes;
}

void WriteAt(const std::filesystem::path& path, std::uint64_t offset, const Bytes& bytes) {
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(offset));
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  file.flush();
  ASSERT_TRUE(file) << path;
}

ImageState StateOf(const std::filesystem::path& image) {
  std::ifstream in(image, std::ios::binary), pristine(PristineDemoImage(), std::ios::binary);
  ImageState state{std::filesystem::file_size(image), {}};
  const std::uint64_t pristine_size = std::filesystem::file_size(PristineDemoImage());
  constexpr std::size_t kChunkSectors = 512;
  Bytes chunk(kChunkSectors * kSector), old(kChunkSectors * kSector);
  for (std::uint64_t at = 0; at < state.size; at += chunk.size()) {
    const std::size_t bytes = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), state.size - at));
    in.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(bytes));
    std::memset(old.data(), 0, old.size());
    if (at < pristine_size) {
      pristine.read(reinterpret_cast<char*>(old.data()),
                    static_cast<std::streamsize>(std::min<std::uint64_t>(bytes, pristine_size - at)));
    }
    EXPECT_TRUE(in && pristine) << image;
    for (std::size_t s = 0; s * kSector < bytes; ++s) {
      const std::size_t from = s * kSector, to = std::min(bytes, from + kSector);
      const bool past_pristine = at + to > pristine_size;
      if (!past_pristine && std::memcmp(chunk.data() + from, old.data() + from, to - from) == 0) continue;
      state.sectors[static_cast<disc::Lba>((at + from) / kSector)] =
          Bytes(chunk.begin() + static_cast<std::ptrdiff_t>(from), chunk.begin() + static_cast<std::ptrdiff_t>(to));
    }
  }
  return state;
}

std::vector<disc::Lba> ChangedSectors(const ImageState& before, const ImageState& after) {
  std::set<disc::Lba> candidates;
  for (const auto& [lba, bytes] : before.sectors) candidates.insert(lba);
  for (const auto& [lba, bytes] : after.sectors) candidates.insert(lba);
  std::vector<disc::Lba> changed;
  for (const disc::Lba lba : candidates) {
    const auto was = before.sectors.find(lba), is = after.sectors.find(lba);
    const bool in_before = std::uint64_t{lba} * kSector < before.size, in_after = std::uint64_t{lba} * kSector < after.size;
    bool differs = false;
    if (in_before && in_after) {
      // A sector missing from one state is the pristine image's there.
      differs = was == before.sectors.end() || is == after.sectors.end() || was->second != is->second;
    } else if (in_after) {
      differs = is != after.sectors.end() && !IsZero(is->second.data(), is->second.size());
    } else {
      differs = true;  // the image lost the sector
    }
    if (differs) changed.push_back(lba);
  }
  return changed;
}

Bytes Pattern(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 11 + seed + i / 251);
  return bytes;
}

}  // namespace kessa::testing
