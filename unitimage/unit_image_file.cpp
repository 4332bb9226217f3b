#include "unitimage/unit_image_file.h"

#include <string>

#include "toolkit/file.h"
#include "unitimage/slot_table.h"

namespace unitimage {

toolkit::Result<UnitImageFile> UnitImageFile::FromBytes(std::vector<std::uint8_t> bytes,
                                                        const std::string& name) {
  if (bytes.size() < kMinimumFileBytes) {
    return toolkit::MakeError(toolkit::ErrorCode::ShortFile,
                              name + " is not a unit image file: it holds " + std::to_string(bytes.size()) +
                                  " bytes, and a unit image file holds at least " +
                                  std::to_string(kMinimumFileBytes));
  }
  return UnitImageFile(std::move(bytes));
}

toolkit::Result<UnitImageFile> OpenUnitImageFile(const std::filesystem::path& path) {
  auto bytes = toolkit::ReadWholeFile(path);
  if (!bytes) return bytes.error();
  return UnitImageFile::FromBytes(std::move(*bytes), toolkit::PathText(path));
}

toolkit::Status SaveUnitImageFile(const UnitImageFile& file, const std::filesystem::path& path) {
  return toolkit::WriteWholeFile(path, file.bytes());
}

}  // namespace unitimage
