#include "disc/sectors/sector_class.h"

#include <algorithm>

#include "toolkit/byte_order.h"

namespace disc {
namespace {

using L = Mode2Form1Layout;

// Pressed discs leave the EDC of sectors 12 to 15 zero; some games check for it.
constexpr Lba kZeroEdcFirst = 12;
constexpr Lba kZeroEdcLast = 15;

bool IsAllZero(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

std::uint32_t StoredEdc(ConstRawSectorSpan sector, std::size_t at) { return toolkit::read_le32(sector, at); }

SectorFaults EdcFault(ConstRawSectorSpan sector, std::size_t from, std::size_t edc_at) {
  const std::uint32_t computed = ComputeEdc(sector.subspan(from, edc_at - from));
  return computed == StoredEdc(sector, edc_at) ? 0 : kFaultEdc;
}

SectorFaults ParityFaults(ConstRawSectorSpan sector, HeaderInParity header) {
  const ParityCheck check = CheckSectorParities(sector, header);
  return static_cast<SectorFaults>((check.p_matches ? 0 : kFaultEccP) | (check.q_matches ? 0 : kFaultEccQ));
}

SectorFaults AddressFault(ConstRawSectorSpan sector, Lba lba) {
  const SectorAddressBytes expected = SectorAddress(lba);
  return std::equal(expected.begin(), expected.end(), sector.begin() + L::kHeaderAt) ? 0 : kFaultAddress;
}

SectorVerdict ClassifyMode2(ConstRawSectorSpan sector, Lba lba) {
  SectorVerdict verdict;
  const auto first_copy = sector.subspan(L::kSubheaderAt, 4);
  const bool copies_agree = std::equal(first_copy.begin(), first_copy.end(), sector.begin() + L::kSubheaderAt + 4);
  const std::uint8_t submode = sector[L::kSubheaderAt + 2];
  const bool form2 = (submode & Mode2Form2Layout::kSubmodeForm2Bit) != 0;
  const std::size_t edc_at = form2 ? Mode2Form2Layout::kEdcAt : L::kEdcAt;
  verdict.faults = static_cast<SectorFaults>(AddressFault(sector, lba) | (copies_agree ? 0 : kFaultSubheader));

  if (lba >= kZeroEdcFirst && lba <= kZeroEdcLast && StoredEdc(sector, edc_at) == 0) {
    verdict.kind = SectorClass::kZeroEdcSystemArea;
  } else if (form2) {
    verdict.kind = SectorClass::kMode2Form2;
    if (StoredEdc(sector, edc_at) != 0) verdict.faults |= EdcFault(sector, L::kSubheaderAt, edc_at);
  } else {
    verdict.kind = SectorClass::kMode2Form1;
    verdict.faults |= EdcFault(sector, L::kSubheaderAt, edc_at);
    verdict.faults |= ParityFaults(sector, HeaderInParity::kAsZero);
    verdict.form1_data = copies_agree && (submode & kSubmodeDataBit) != 0;
  }
  return verdict;
}

}  // namespace

SectorVerdict ClassifySector(ConstRawSectorSpan sector, Lba lba) {
  const SyncPattern& sync = SectorSyncPattern();
  if (!std::equal(sync.begin(), sync.end(), sector.begin())) {
    if (IsAllZero(sector)) return {SectorClass::kEmpty, 0, false};
    return {SectorClass::kNotASector, kFaultSync, false};
  }
  const std::uint8_t mode = sector[L::kHeaderAt + 3];
  if (mode == L::kMode) return ClassifyMode2(sector, lba);
  if (mode != Mode1Layout::kMode) return {SectorClass::kNotASector, kFaultMode, false};
  const auto faults = static_cast<SectorFaults>(AddressFault(sector, lba) |
                                                EdcFault(sector, L::kSyncAt, Mode1Layout::kEdcAt) |
                                                ParityFaults(sector, HeaderInParity::kAsStored));
  return {SectorClass::kMode1, faults, false};
}

std::string_view SectorClassName(SectorClass kind) {
  switch (kind) {
    case SectorClass::kEmpty: return "empty";
    case SectorClass::kMode1: return "mode 1";
    case SectorClass::kMode2Form1: return "mode 2 form 1";
    case SectorClass::kMode2Form2: return "mode 2 form 2";
    case SectorClass::kZeroEdcSystemArea: return "zero-EDC system area";
    case SectorClass::kNotASector: return "not a sector";
  }
  return "?";
}

std::string_view SectorClassKey(SectorClass kind) {
  switch (kind) {
    case SectorClass::kEmpty: return "empty";
    case SectorClass::kMode1: return "mode1";
    case SectorClass::kMode2Form1: return "mode2_form1";
    case SectorClass::kMode2Form2: return "mode2_form2";
    case SectorClass::kZeroEdcSystemArea: return "zero_edc_system_area";
    case SectorClass::kNotASector: return "not_a_sector";
  }
  return "?";
}

std::string_view SectorFaultName(SectorFault fault) {
  switch (fault) {
    case kFaultSync: return "sync";
    case kFaultMode: return "mode";
    case kFaultAddress: return "address";
    case kFaultSubheader: return "subheader copies";
    case kFaultEdc: return "EDC";
    case kFaultEccP: return "ECC P";
    case kFaultEccQ: return "ECC Q";
  }
  return "?";
}

std::string_view SectorFaultKey(SectorFault fault) {
  switch (fault) {
    case kFaultSync: return "sync";
    case kFaultMode: return "mode";
    case kFaultAddress: return "address";
    case kFaultSubheader: return "subheader";
    case kFaultEdc: return "edc";
    case kFaultEccP: return "ecc_p";
    case kFaultEccQ: return "ecc_q";
  }
  return "?";
}

}  // namespace disc
