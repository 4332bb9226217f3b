// Helpers for tests that check images with libcdio's tools (package libcdio-utils).
// iso-info and iso-read take ISO images of 2048-byte sectors only, so they are given the
// user data of the raw image; cd-info and cd-read read the raw sectors themselves
// through libcdio's BIN/CUE driver, which wants the image under a .bin name beside a cue
// sheet of the same name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "toolkit/result.h"

namespace demo::testing {

struct CommandResult {
  int exit_code = -1;
  std::string output;  // standard output and error together
};

// Runs a command line through the shell.
CommandResult RunShell(const std::string& command);

// The path quoted for the shell.
std::string ShellQuote(const std::filesystem::path& path);

// True when the program can be found on the PATH.
bool HaveProgram(const std::string& name);

// True when iso-info, iso-read, cd-info and cd-read are all there (never on Windows).
bool HaveLibcdioTools();

// Writes the user data of every sector of the raw image into iso (2048 bytes a sector,
// empty sectors left as holes).
toolkit::Status WriteUserDataIso(const std::filesystem::path& raw_image, const std::filesystem::path& iso);

// Makes dir/NAME.bin (a link to the raw image) and dir/NAME.cue (one Mode 2 track of
// 2352-byte sectors); returns the cue sheet's path.
toolkit::Result<std::filesystem::path> PrepareCueSheet(const std::filesystem::path& raw_image,
                                                       const std::filesystem::path& dir, const std::string& name);

struct ListedFile {
  std::uint32_t lsn = 0;
  std::uint64_t size = 0;
};

// Files of an "ls -lR"-style listing of iso-info -l or cd-info --iso9660, by lower-case
// path ("/sprites/000.spr"); "." and ".." are left out.
std::map<std::string, ListedFile> ParseIsoListing(const std::string& listing);

}  // namespace demo::testing
