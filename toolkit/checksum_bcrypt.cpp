// MD5 and SHA-1 through Windows' BCrypt (the CNG primitives).
#include <windows.h>
#include <bcrypt.h>

#include <vector>

#include "toolkit/checksums.h"

namespace toolkit {

struct Hash::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  DWORD length = 0;
  // The hash goes before the provider it was created from. The null tests let a State that Start
  // only partly filled be destroyed too.
  ~State() {
    if (hash != nullptr) BCryptDestroyHash(hash);
    if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
  }
};

namespace {

// An NTSTATUS is negative for warnings and errors, so zero and the informational codes count as
// success.
bool Succeeded(NTSTATUS status) { return status >= 0; }

Error Failed(const char* what, NTSTATUS status) {
  return MakeError(ErrorCode::Refused, std::string("the system's hash failed (BCrypt ") + what + ", status " +
                                           std::to_string(static_cast<unsigned long>(status)) + ")");
}

}  // namespace

// These members are defined after State because unique_ptr needs the complete type to destroy it.
Hash::Hash(std::unique_ptr<State> state) : state_(std::move(state)) {}
Hash::Hash(Hash&&) noexcept = default;
Hash& Hash::operator=(Hash&&) noexcept = default;
Hash::~Hash() = default;

Result<Hash> Hash::Start(HashKind kind) {
  // Each handle is stored in the state as it is opened, so every early return below releases what
  // was acquired.
  auto state = std::make_unique<State>();
  const wchar_t* name = kind == HashKind::kMd5 ? BCRYPT_MD5_ALGORITHM : BCRYPT_SHA1_ALGORITHM;
  NTSTATUS status = BCryptOpenAlgorithmProvider(&state->algorithm, name, nullptr, 0);
  if (!Succeeded(status)) return Failed("open", status);
  ULONG written = 0;
  // Finish sizes its buffer from this length: 16 bytes for MD5, 20 for SHA-1.
  status = BCryptGetProperty(state->algorithm, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&state->length),
                             sizeof state->length, &written, 0);
  if (!Succeeded(status)) return Failed("length", status);
  // With no object buffer passed in, BCrypt allocates and frees the hash object's memory itself.
  status = BCryptCreateHash(state->algorithm, &state->hash, nullptr, 0, nullptr, 0, 0);
  if (!Succeeded(status)) return Failed("create", status);
  return Hash(std::move(state));
}

Status Hash::Update(std::span<const std::uint8_t> bytes) {
  // BCryptHashData takes a ULONG length: large spans go in pieces.
  constexpr std::size_t kMostAtOnce = 1u << 30;
  // An empty span makes no call and succeeds. The const_cast below is needed because the API
  // declares its input pointer non-const, though it only reads from it.
  for (std::size_t at = 0; at < bytes.size(); at += kMostAtOnce) {
    const ULONG piece = static_cast<ULONG>(std::min(bytes.size() - at, kMostAtOnce));
    const NTSTATUS status = BCryptHashData(state_->hash, const_cast<PUCHAR>(bytes.data() + at), piece, 0);
    if (!Succeeded(status)) return Failed("data", status);
  }
  return Ok();
}

Result<std::string> Hash::Finish() {
  std::vector<UCHAR> digest(state_->length);
  const NTSTATUS status = BCryptFinishHash(state_->hash, digest.data(), state_->length, 0);
  if (!Succeeded(status)) return Failed("finish", status);
  // The digest's raw bytes, not hex text.
  return std::string(digest.begin(), digest.end());
}

}  // namespace toolkit
