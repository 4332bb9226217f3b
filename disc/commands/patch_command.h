// The "kessa patch" subcommand: PPF patches made, applied, undone and shown.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "disc/commands/patch_report.h"
#include "disc/patch/ppf_format.h"
#include "disc/patch/ppf_records.h"
#include "toolkit/command_kit.h"
#include "toolkit/file.h"

namespace disc::cli {

int RunPatchCommand(const toolkit::cli::Arguments& args, toolkit::cli::Streams io);

// The usage of make, apply, undo and info, and the actions themselves, for a patch
// command that has more actions.
extern const char* const kPatchUsage;
std::span<const toolkit::cli::Action> PatchActions();

// A patch an argument names, as the commands read it: a file's records read as they are
// visited, so that no patch is held whole; standard input ("-") or a pipe, which can be
// read once only, in memory. Every record is read once on loading, so that a malformed
// one is reported up front; the error names the patch.
class LoadedPatch {
 public:
  static toolkit::Result<std::unique_ptr<LoadedPatch>> Read(const std::string& path);
  const PpfRecords& records() const;
  const PpfPatch& header() const { return records().header(); }
  // The sectors the records touch, merged.
  const std::vector<SectorRange>& touched() const { return touched_; }

 private:
  LoadedPatch() = default;
  toolkit::Status Load(const std::string& path);

  std::unique_ptr<toolkit::File> file_;
  std::optional<PpfFileRecords> streamed_;
  std::optional<PpfPatch> parsed_;
  std::optional<PpfMemoryRecords> in_memory_;
  std::vector<SectorRange> touched_;
};

}  // namespace disc::cli
