// MD5 and SHA-1 through OpenSSL's EVP interface.
#include <openssl/evp.h>

#include "toolkit/checksums.h"

namespace toolkit {

struct Hash::State {
  EVP_MD_CTX* context = nullptr;
  // Freeing a null context does nothing, so a failed allocation in Start needs no special case.
  ~State() { EVP_MD_CTX_free(context); }
};

// Defined below State, whose complete type unique_ptr needs for destruction.
Hash::Hash(std::unique_ptr<State> state) : state_(std::move(state)) {}
Hash::Hash(Hash&&) noexcept = default;
Hash& Hash::operator=(Hash&&) noexcept = default;
Hash::~Hash() = default;

Result<Hash> Hash::Start(HashKind kind) {
  auto state = std::make_unique<State>();
  state->context = EVP_MD_CTX_new();
  const EVP_MD* method = kind == HashKind::kMd5 ? EVP_md5() : EVP_sha1();
  // The null tests come first so that the init call gets a real context and method; on failure the
  // state's destructor frees the context.
  if (state->context == nullptr || method == nullptr || EVP_DigestInit_ex(state->context, method, nullptr) != 1) {
    return MakeError(ErrorCode::Refused, "the system's MD5 or SHA-1 could not be started (OpenSSL)");
  }
  return Hash(std::move(state));
}

Status Hash::Update(std::span<const std::uint8_t> bytes) {
  if (EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()) != 1) {
    return MakeError(ErrorCode::Refused, "the system's hash failed (OpenSSL)");
  }
  return Ok();
}

Result<std::string> Hash::Finish() {
  // Big enough for any digest EVP supports; the call below reports the length really used.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(state_->context, digest, &length) != 1) {
    return MakeError(ErrorCode::Refused, "the system's hash failed (OpenSSL)");
  }
  // Raw digest bytes; passing the length keeps any zero bytes among them.
  return std::string(reinterpret_cast<const char*>(digest), length);
}

}  // namespace toolkit
