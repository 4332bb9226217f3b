#include "disc/image/streamed_input.h"

#include <fstream>
#include <iostream>
#include <span>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "toolkit/command_line.h"
#include "toolkit/file.h"

namespace disc {
namespace {

using toolkit::ErrorCode;
using toolkit::MakeError;

// Copies in to spool and returns its size; created says whether the spool file was made
// (and so is ours to remove).
toolkit::Result<std::uint64_t> Spool(std::istream& in, const std::filesystem::path& spool, const std::string& name,
                                     bool& created) {
  // Created afresh: a file or link already there under that name is refused, not followed.
  auto file = toolkit::OpenFile(spool, toolkit::FileAccess::CreateNew);
  if (!file) return file.error();
  created = true;
  std::vector<char> chunk(std::size_t{1} << 20);
  std::uint64_t size = 0;
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(chunk.data()), got);
    if (toolkit::Status written = (*file)->WriteAt(size, bytes); !written) return written.error();
    size += got;
  }
  if (in.bad()) return MakeError(ErrorCode::ReadFailed, name + " could not be read to its end");
  return size;
}

}  // namespace

SpoolRemover::~SpoolRemover() {
  std::error_code ignored;
  if (input_.spooled) std::filesystem::remove(input_.path, ignored);
}

toolkit::Result<StreamedInput> FindInput(const std::string& argument) {
  StreamedInput input{toolkit::cli::ArgumentPath(argument), argument};
  if (argument == "-") return input;
  std::error_code error;
  const auto status = std::filesystem::status(input.path, error);
  if (error || !std::filesystem::exists(status)) {
    return MakeError(ErrorCode::OpenFailed, argument + " (" + (error ? error.message() : "no such file") + ")");
  }
  if (std::filesystem::is_directory(status)) return MakeError(ErrorCode::OpenFailed, argument + " is a directory");
  if (std::filesystem::is_regular_file(status)) {
    input.size = std::filesystem::file_size(input.path, error);
    if (error) return MakeError(ErrorCode::ReadFailed, argument + " (" + error.message() + ")");
  }
  return input;
}

bool NeedsSpool(const StreamedInput& input) {
  std::error_code error;
  return input.name == "-" || !std::filesystem::is_regular_file(input.path, error);
}

toolkit::Status SpoolInput(StreamedInput& input, const std::filesystem::path& image) {
  std::filesystem::path spool = image;
  spool += ".kessa-input";
  toolkit::Result<std::uint64_t> size = std::uint64_t{0};
  if (input.name == "-") {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    size = Spool(std::cin, spool, "standard input", input.spooled);
  } else {
    std::ifstream in(input.path, std::ios::binary);
    if (!in) return MakeError(ErrorCode::OpenFailed, input.name + " cannot be opened for reading");
    size = Spool(in, spool, input.name, input.spooled);
  }
  if (!size) {
    if (input.spooled) input.path = spool;
    return size.error();
  }
  input.path = spool;
  input.size = *size;
  return toolkit::Ok();
}

}  // namespace disc
