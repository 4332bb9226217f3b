// Whole CD-ROM sectors: sync pattern, header, subheader, user data and the ECMA-130 error
// detection code (EDC) and error correction parities (ECC P and Q) of Mode 2 Form 1,
// Mode 2 Form 2 and Mode 1. The windows never recompute these; the demo image writer,
// kessa's edits and the sector check and repair do.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "disc/image/disc_image.h"

namespace disc {

// Byte positions inside a raw Mode 2 Form 1 sector.
//   0     12    16       24              2072  2076        2248        2352
//   | sync | hdr | subhdr | user data 2048 | EDC | ECC P 172 | ECC Q 104 |
struct Mode2Form1Layout {
  static constexpr std::size_t kSyncAt = 0;        // 00, ten times FF, 00
  static constexpr std::size_t kSyncBytes = 12;
  static constexpr std::size_t kHeaderAt = 12;     // minute, second, frame (BCD), mode
  static constexpr std::size_t kHeaderBytes = 4;
  static constexpr std::size_t kSubheaderAt = 16;  // file, channel, submode, coding; twice
  static constexpr std::size_t kSubheaderBytes = 8;
  static constexpr std::size_t kUserDataAt = 24;
  static constexpr std::size_t kEdcAt = 2072;      // 4 bytes, little-endian
  static constexpr std::size_t kEdcBytes = 4;
  static constexpr std::size_t kEccPAt = 2076;     // 86 vectors x 2 parity bytes
  static constexpr std::size_t kEccPBytes = 172;
  static constexpr std::size_t kEccQAt = 2248;     // 52 vectors x 2 parity bytes
  static constexpr std::size_t kEccQBytes = 104;
  static constexpr std::uint8_t kMode = 2;
};
static_assert(Mode2Form1Layout::kSyncAt + Mode2Form1Layout::kSyncBytes == Mode2Form1Layout::kHeaderAt);
static_assert(Mode2Form1Layout::kHeaderAt + Mode2Form1Layout::kHeaderBytes == Mode2Form1Layout::kSubheaderAt);
static_assert(Mode2Form1Layout::kSubheaderAt + Mode2Form1Layout::kSubheaderBytes ==
              Mode2Form1Layout::kUserDataAt);
static_assert(Mode2Form1Layout::kUserDataAt == RawSectorLayout::kHeaderBytes);
static_assert(Mode2Form1Layout::kEdcAt == Mode2Form1Layout::kUserDataAt + RawSectorLayout::kUserDataBytes);
static_assert(Mode2Form1Layout::kEdcAt + Mode2Form1Layout::kEdcBytes == Mode2Form1Layout::kEccPAt);
static_assert(Mode2Form1Layout::kEccPAt + Mode2Form1Layout::kEccPBytes == Mode2Form1Layout::kEccQAt);
static_assert(Mode2Form1Layout::kEccQAt + Mode2Form1Layout::kEccQBytes == RawSectorLayout::kSectorBytes);
static_assert(Mode2Form1Layout::kEdcBytes + Mode2Form1Layout::kEccPBytes + Mode2Form1Layout::kEccQBytes ==
              RawSectorLayout::kTailBytes);

// Mode 2 Form 2: no ECC, a larger user data area, an EDC that may be zero (none).
//   0     12    16       24              2348  2352
//   | sync | hdr | subhdr | user data 2324 | EDC |
struct Mode2Form2Layout {
  static constexpr std::size_t kUserDataAt = 24;
  static constexpr std::size_t kUserDataBytes = 2324;
  static constexpr std::size_t kEdcAt = 2348;
  static constexpr std::uint8_t kSubmodeForm2Bit = 0x20;  // submode bit 5
};
static_assert(Mode2Form2Layout::kUserDataAt + Mode2Form2Layout::kUserDataBytes == Mode2Form2Layout::kEdcAt);
static_assert(Mode2Form2Layout::kEdcAt + Mode2Form1Layout::kEdcBytes == RawSectorLayout::kSectorBytes);

// Mode 1: no subheader; the EDC covers sync and header, the parities cover the header.
//   0     12    16              2064  2068       2076        2248        2352
//   | sync | hdr | user data 2048 | EDC | 8 zero | ECC P 172 | ECC Q 104 |
struct Mode1Layout {
  static constexpr std::size_t kUserDataAt = 16;
  static constexpr std::size_t kEdcAt = 2064;
  static constexpr std::size_t kReservedAt = 2068;
  static constexpr std::size_t kReservedBytes = 8;
  static constexpr std::size_t kTailAt = kEdcAt;  // EDC, reserved bytes and parities
  static constexpr std::uint8_t kMode = 1;
};
static_assert(Mode1Layout::kUserDataAt + RawSectorLayout::kUserDataBytes == Mode1Layout::kEdcAt);
static_assert(Mode1Layout::kReservedAt + Mode1Layout::kReservedBytes == Mode2Form1Layout::kEccPAt);

using RawSector = std::array<std::uint8_t, RawSectorLayout::kSectorBytes>;
using RawSectorSpan = std::span<std::uint8_t, RawSectorLayout::kSectorBytes>;
using ConstRawSectorSpan = std::span<const std::uint8_t, RawSectorLayout::kSectorBytes>;
using UserDataSpan = std::span<const std::uint8_t, RawSectorLayout::kUserDataBytes>;
using SyncPattern = std::array<std::uint8_t, Mode2Form1Layout::kSyncBytes>;
// Minute, second and frame of a header, in BCD.
using SectorAddressBytes = std::array<std::uint8_t, 3>;

// Submode bytes of the subheader.
constexpr std::uint8_t kSubmodeData = 0x08;       // a data sector
constexpr std::uint8_t kSubmodeEndOfFile = 0x89;  // a data sector that ends its record and file

// Sector addresses in the header run 150 sectors (two seconds) ahead of the Lba.
constexpr std::uint32_t kAddressLeadSectors = 150;

// The EDC of bytes: the 32-bit CRC of ECMA-130 with the polynomial
// (x^16 + x^15 + x^2 + 1)(x^16 + x^2 + x + 1), each byte's least significant bit first.
std::uint32_t ComputeEdc(std::span<const std::uint8_t> bytes);

// The twelve bytes every sector starts with.
const SyncPattern& SectorSyncPattern();

// The header address of lba: lba + 150 as minute, second and frame in BCD; minutes past
// 99 wrap.
SectorAddressBytes SectorAddress(Lba lba);

// Writes the sync pattern, the header (address of lba, mode 2) and the subheader
// (file 0, channel 0, submode, coding 0, stored twice). Addresses past 99:59:74 wrap.
void WriteSectorHeader(RawSectorSpan sector, Lba lba, std::uint8_t submode);

// Rewrites only the address bytes of the header; the Form 1 EDC and ECC do not cover them,
// so a sector's tail stays valid when it is copied to another address.
void WriteSectorAddress(RawSectorSpan sector, Lba lba);

// Computes the EDC over the subheader and user data and the ECC P and Q parities over
// bytes 12 to 2247 with the four header bytes taken as zero, and stores them in the tail.
void WriteSectorTail(RawSectorSpan sector);

// The Mode 1 tail: the EDC over bytes 0 to 2063, eight zero bytes, and the ECC P and Q
// parities over bytes 12 to 2247 with the header included.
void WriteMode1SectorTail(RawSectorSpan sector);

// The Mode 2 Form 2 EDC over the subheader and user data (bytes 16 to 2347).
void WriteForm2SectorEdc(RawSectorSpan sector);

// Whether the parities see the header as it is (Mode 1) or as zero bytes (Mode 2 Form 1).
enum class HeaderInParity { kAsZero, kAsStored };

// Computes the ECC P parities, then the Q parities over them, into the tail.
void WriteSectorParities(RawSectorSpan sector, HeaderInParity header);

// Computes only the Q parities, over the P parities as stored.
void WriteSectorEccQ(RawSectorSpan sector, HeaderInParity header);

struct ParityCheck {
  bool p_matches = false;
  bool q_matches = false;
};

// Recomputes the ECC P and Q parities of a sector and compares them with the stored ones,
// writing nothing. Q is checked over the stored P, as a reader would.
ParityCheck CheckSectorParities(ConstRawSectorSpan sector, HeaderInParity header);

// A complete Mode 2 Form 1 sector at lba holding user.
RawSector BuildMode2Form1Sector(Lba lba, UserDataSpan user, std::uint8_t submode);

}  // namespace disc
