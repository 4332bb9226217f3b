#include "disc/patch/ppf_output_file.h"

namespace disc {
namespace {

constexpr std::size_t kPieceBytes = 1 << 20;

}  // namespace

toolkit::Result<std::unique_ptr<PpfOutputFile>> PpfOutputFile::Create(const std::filesystem::path& target) {
  std::filesystem::path fresh = target;
  fresh += ".kessa-new";
  auto file = toolkit::OpenFile(fresh, toolkit::FileAccess::CreateExclusive);
  if (!file) return file.error();
  return std::unique_ptr<PpfOutputFile>(new PpfOutputFile(std::move(*file), target, std::move(fresh)));
}

PpfOutputFile::~PpfOutputFile() {
  if (committed_) return;
  file_.reset();
  std::error_code ignored;
  std::filesystem::remove(fresh_, ignored);
}

toolkit::Status PpfOutputFile::WritePending() {
  if (toolkit::Status written = file_->WriteAt(written_, pending_); !written) return written;
  written_ += pending_.size();
  pending_.clear();
  return toolkit::Ok();
}

toolkit::Status PpfOutputFile::Append(std::span<const std::uint8_t> bytes) {
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  if (pending_.size() < kPieceBytes) return toolkit::Ok();
  return WritePending();
}

toolkit::Status PpfOutputFile::Commit() {
  if (toolkit::Status written = WritePending(); !written) return written;
  if (toolkit::Status flushed = file_->Flush(); !flushed) return flushed;
  file_.reset();
  std::error_code renamed;
  std::filesystem::rename(fresh_, target_, renamed);
  if (renamed) {
    return toolkit::MakeError(toolkit::ErrorCode::OpenFailed,
                              toolkit::PathText(target_) + " cannot be replaced (" + renamed.message() + ")");
  }
  committed_ = true;
  return toolkit::Ok();
}

}  // namespace disc
