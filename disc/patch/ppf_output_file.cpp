/*
 * Streams a patch into a new file next to its target and renames it into place at the end. Append
 * gathers bytes in memory, WritePending moves them to the file, and Commit writes the rest,
 * flushes, closes and renames. Until Commit reaches the rename, destroying the object deletes the
 * new file. Nothing may be appended after Commit, which gives up the file handle.
 */
#include "disc/patch/ppf_output_file.h"

namespace disc {
namespace {

constexpr std::size_t kPieceBytes = 1 << 20;

}  // namespace

toolkit::Result<std::unique_ptr<PpfOutputFile>> PpfOutputFile::Create(const std::filesystem::path& target) {
  std::filesystem::path fresh = target;
  fresh += ".kessa-new";
  // Created afresh: a file or link already there under that name is refused, not followed.
  auto file = toolkit::OpenFile(fresh, toolkit::FileAccess::CreateNew);
  if (!file) return file.error();
  auto identity = (*file)->Identity();
  if (!identity) {
    // No object owns the new file yet, so it is closed and removed here.
    file->reset();
    std::error_code ignored;
    std::filesystem::remove(fresh, ignored);
    return identity.error();
  }
  return std::unique_ptr<PpfOutputFile>(new PpfOutputFile(std::move(*file), *identity, target, std::move(fresh)));
}

PpfOutputFile::~PpfOutputFile() {
  if (committed_) return;
  file_.reset();
  std::error_code ignored;
  std::filesystem::remove(fresh_, ignored);
}

toolkit::Status PpfOutputFile::WritePending() {
  if (toolkit::Status written = file_->WriteAt(written_, pending_); !written) return written;
  // Moved from pending_ to written_ only after the write succeeded, so size() stays the same
  // either way.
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
  if (toolkit::Status renamed = toolkit::RenameCreated(identity_, fresh_, target_); !renamed) {
    committed_ = true;  // what has the staged name now is not ours to remove
    return renamed;
  }
  committed_ = true;
  return toolkit::Ok();
}

}  // namespace disc
