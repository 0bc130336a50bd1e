/*
 * Keeps the pairing record as JSON in the system's key store or, failing that, in a file in the
 * profile directory. Writing builds the text with write_lockwen_pairing and hands it to
 * store_lockwen_pairing; loading runs the text from either place through parse_lockwen_pairing,
 * which checks seed and identity before returning a record. The seed passes through secret types
 * on both ways.
 */
#include "passwords/pairing_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "base/encoding.h"
#include "base/files.h"
#include "passwords/browser_key.h"
#include "passwords/secret_json.h"

namespace velmorin {
namespace {

constexpr std::size_t kMaxRecordSize = 64 * 1024;

bool is_ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Upper-case digits pass as well. 64 digits decode to 32 bytes, so text of the right length fails
// only on its characters.
bool is_identity_text(std::string_view text) {
  if (text.size() != 64 || !is_ascii(text)) return false;
  auto bytes = decode_hex(text);
  return bytes && bytes->size() == 32;
}

}  // namespace

// Names may come in any order and unknown ones are skipped, but a repeated known name or a wrong
// type voids the record.
std::optional<StoredPairing> parse_lockwen_pairing(std::span<const std::uint8_t> json) {
  auto parsed = parse_secret_json(json);
  if (!parsed) return std::nullopt;
  SecretJsonObject* object = parsed->as_object();
  if (object == nullptr) return std::nullopt;
  StoredPairing record;
  bool seen_seed = false, seen_identity = false, seen_paired = false;
  for (auto& [name, value] : *object) {
    if (name == "seed") {
      SecretString* seed = value.as_string();
      if (seen_seed || seed == nullptr) return std::nullopt;
      // Moved out of the parsed document, so no second copy of the seed is made.
      record.seed = std::move(*seed);
      seen_seed = true;
    } else if (name == "identity") {
      const SecretString* identity = value.as_string();
      if (seen_identity || identity == nullptr) return std::nullopt;
      record.identity.assign(identity->view());
      seen_identity = true;
    } else if (name == "paired") {
      const std::int64_t* paired = value.as_integer();
      if (seen_paired || paired == nullptr) return std::nullopt;
      record.paired = *paired;
      seen_paired = true;
    }
  }
  // "paired" may be missing; the record then keeps that field's initial value.
  if (!seen_seed || !seen_identity) return std::nullopt;
  // Only the check matters here; the derived key is released (and wiped) at once.
  if (!browser_key_from_seed_hex(record.seed.view())) return std::nullopt;
  if (!is_identity_text(record.identity)) return std::nullopt;
  return record;
}

std::optional<SecretBytes> read_secret_file(const std::filesystem::path& path, std::size_t max_size) {
  auto opened = open_regular_file(path, O_RDONLY, LinkPolicy::Refuse);
  if (!opened) return std::nullopt;
  const int fd = *opened;
  // The extra byte tells a full file from one that is too big: with a limit of 65536, a count of
  // 65537 means too big, while exactly 65536 is accepted.
  SecretBytes content(max_size + 1);
  std::size_t filled = 0;
  while (filled < content.size()) {
    ssize_t n = ::read(fd, content.data() + filled, content.size() - filled);
    // A signal interrupted the read before any data came, so it is simply tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    // A read may return less than asked for, so only 0 marks the end of the file.
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (filled > max_size) return std::nullopt;
  // Shrinking keeps the block, which the allocator wipes whole when it is released.
  content.resize(filled);
  return content;
}

// An entry that the key store returns is final: if it does not parse, the answer is none and the
// file is not tried. The file is read when there is no key store or its read fails.
std::optional<StoredPairing> load_lockwen_pairing(const PairingPlace& place) {
  if (place.key_store != nullptr) {
    if (auto secret = place.key_store->read_secret(kLockwenKeyEntry))
      return parse_lockwen_pairing(as_bytes(secret->view()));
  }
  auto content = read_secret_file(place.profile_dir / kLockwenPairingFile, kMaxRecordSize);
  if (!content) return std::nullopt;
  return parse_lockwen_pairing(*content);
}

SecretString write_lockwen_pairing(const StoredPairing& record) {
  // Every value is hex or a number: nothing needs escaping.
  SecretString json;
  json.reserve(160);
  json.append(R"({"seed":")");
  json.append(record.seed.view());
  json.append(R"(","identity":")");
  json.append(record.identity);
  json.append(R"(","paired":)");
  json.append(std::to_string(record.paired));
  json.append("}");
  return json;
}

LockwenResult<bool> store_lockwen_pairing(const PairingPlace& place, std::string_view json) {
  auto file = place.profile_dir / kLockwenPairingFile;
  // A failed write to the key store is not reported; the record goes to the file instead.
  if (place.key_store != nullptr && place.key_store->write_secret(kLockwenKeyEntry, json)) {
    std::error_code ignored;
    // Removes a file left by an earlier pairing, so the seed does not stay on disk beside the
    // entry; a file that is not there is no error.
    std::filesystem::remove(file, ignored);
    return false;
  }
  // The directory has to exist before the file is written. Where it is created, mode 0700 limits
  // it to the owner, as 0600 does for the file.
  if (auto made = create_dirs(place.profile_dir, 0700); !made)
    return lockwen_unreachable("the key could not be saved: " + made.error().message);
  if (auto written = write_file_atomically(file, json, 0600); !written)
    return lockwen_unreachable("the key could not be saved: " + written.error().message);
  return true;
}

// Clears both places, because the record may be in either one. Errors are dropped, so the caller
// does not learn whether anything was removed.
void remove_lockwen_pairing(const PairingPlace& place) {
  if (place.key_store != nullptr) (void)place.key_store->delete_secret(kLockwenKeyEntry);
  std::error_code ignored;
  std::filesystem::remove(place.profile_dir / kLockwenPairingFile, ignored);
}

}  // namespace velmorin
