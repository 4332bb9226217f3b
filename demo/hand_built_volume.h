// Small ISO 9660 volumes put together sector by sector for tests of the volume reader:
// descriptors and path tables at the usual places, directories and files wherever the
// test puts them, every sector a whole raw Mode 2 sector.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <vector>

#include "demo/iso9660_records.h"
#include "toolkit/result.h"

namespace demo::iso {

// Where the frame of every hand-built volume lies.
inline constexpr Lba kHandBuiltPvdLba = 16;
inline constexpr Lba kHandBuiltPathTablesLba = 18;  // L, L copy, M, M copy: 18 to 21
inline constexpr Lba kHandBuiltRootLba = 22;

class HandBuiltVolume {
 public:
  explicit HandBuiltVolume(std::uint32_t sector_count) : sector_count_(sector_count) {}

  // Descriptors at 16 and 17, path tables of paths at 18 to 21, and a root record that
  // points at root_lba with root_bytes.
  void AddFrame(std::span<const PathTableEntry> paths, Lba root_lba = kHandBuiltRootLba,
                std::uint32_t root_bytes = static_cast<std::uint32_t>(kLogicalBlockBytes));
  // Bytes as Form 1 user data from lba on, the last sector padded with zeros.
  void Put(Lba lba, std::span<const std::uint8_t> bytes);
  // count Form 2 sectors from lba, each with 2324 data bytes of fill + sector index.
  void PutForm2(Lba lba, std::uint32_t count, std::uint8_t fill);
  // The user data of a sector put before, to patch.
  Block& UserData(Lba lba) { return form1_[lba]; }

  // Every sector: Form 1 sectors with valid tails, Form 2 sectors as put, the rest empty.
  std::vector<std::uint8_t> RawImage() const;
  toolkit::Status Write(const std::filesystem::path& path) const;

  // The bytes from subheader to the end of a Form 2 sector put before (2336 bytes).
  static std::vector<std::uint8_t> Form2SectorBody(Lba lba, std::uint32_t index, std::uint8_t fill);

 private:
  std::uint32_t sector_count_;
  std::map<Lba, Block> form1_;
  std::map<Lba, std::vector<std::uint8_t>> form2_;  // whole raw sectors
};

}  // namespace demo::iso
