// What a raw 2352-byte sector is and what is wrong with it: its class (empty, Mode 1,
// Mode 2 Form 1 or Form 2, the zero-EDC sectors of the system area, or not a sector) and
// its faults (address, subheader copies, EDC, ECC P and Q).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "disc/sectors/sector_ecc.h"

namespace disc {

enum class SectorClass : std::uint8_t {
  kEmpty,              // every byte zero, as in an unwritten hole of a sparse image
  kMode1,
  kMode2Form1,
  kMode2Form2,         // subheader submode bit 5; an EDC of zero means none
  kZeroEdcSystemArea,  // a Mode 2 sector 12-15 with an all-zero EDC, as pressed discs carry them
  kNotASector,         // no sync pattern, or a mode byte other than 1 and 2
};
inline constexpr std::array kSectorClasses{SectorClass::kMode2Form1, SectorClass::kMode2Form2,
                                           SectorClass::kMode1,      SectorClass::kZeroEdcSystemArea,
                                           SectorClass::kEmpty,      SectorClass::kNotASector};

// Faults of a sector, one bit each.
enum SectorFault : std::uint8_t {
  kFaultSync = 1 << 0,       // the sync pattern is wrong (not a sector)
  kFaultMode = 1 << 1,       // the mode byte is neither 1 nor 2 (not a sector)
  kFaultAddress = 1 << 2,    // the header's minute, second and frame are not lba + 150
  kFaultSubheader = 1 << 3,  // the two subheader copies differ
  kFaultEdc = 1 << 4,
  kFaultEccP = 1 << 5,
  kFaultEccQ = 1 << 6,
};
using SectorFaults = std::uint8_t;
inline constexpr std::array kSectorFaults{kFaultSync, kFaultMode, kFaultAddress, kFaultSubheader,
                                          kFaultEdc,  kFaultEccP, kFaultEccQ};

// Submode bit 3 marks a data sector.
inline constexpr std::uint8_t kSubmodeDataBit = 0x08;

// The first 24 bytes of a Mode 2 sector hold the subheader twice from byte 16.
using Subheader = std::array<std::uint8_t, Mode2Form1Layout::kSubheaderBytes>;

struct SectorVerdict {
  SectorClass kind = SectorClass::kEmpty;
  SectorFaults faults = 0;
  // A Form 1 data sector whose subheader copies agree: what a rebuilt sector copies.
  bool form1_data = false;

  bool faulty() const { return faults != 0; }
};

// Classifies the sector found at lba and checks it. Sectors 12-15 of Mode 2 with an
// all-zero EDC are their own class, checked for address and subheader only.
SectorVerdict ClassifySector(ConstRawSectorSpan sector, Lba lba);

// Short English names ("mode 2 form 1", "ECC P") and stable keys ("mode2_form1", "ecc_p").
std::string_view SectorClassName(SectorClass kind);
std::string_view SectorClassKey(SectorClass kind);
std::string_view SectorFaultName(SectorFault fault);
std::string_view SectorFaultKey(SectorFault fault);

}  // namespace disc
