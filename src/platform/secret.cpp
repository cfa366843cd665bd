#include "platform/secret.hpp"

#include <libsecret/secret.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "core/files.hpp"
#include "core/hash.hpp"
#include "platform/folders.hpp"
#include "platform/random.hpp"

namespace ke::platform {
namespace {

constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr unsigned char kFormat = 1;
// Binds sealed bytes to this use, so they cannot be passed off as something else.
constexpr std::string_view kAssociated = "kelvane protected secret v1";

// ---------------------------------------------------------------------------
// The Secret Service

const SecretSchema *key_schema() {
  static const SecretSchema schema = {
      "org.kelvane.Launcher.SecretKey",
      SECRET_SCHEMA_NONE,
      {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &schema;
}
constexpr const char *kPurpose = "record-secrets";

// Only a session bus that already exists is used: without one, GLib would try to
// start a bus of its own (X11 autolaunch), which is slow or hangs where no desktop
// session runs.
bool session_bus_present() {
  const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return false;
  std::error_code ec;
  return std::filesystem::is_socket(std::filesystem::path(runtime) / "bus", ec);
}

// Connects to the session bus once and keeps the process alive if the bus goes
// away later (GLib's shared connection would otherwise end the process).
bool session_bus_connected() {
  if (!session_bus_present()) return false;
  GError *error = nullptr;
  GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    g_clear_error(&error);
    return false;
  }
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  g_object_unref(bus);
  return true;
}

std::optional<std::string> decode_key(const char *text) {
  if (text == nullptr) return std::nullopt;
  auto key = base64_decode(text);
  if (!key || key->size() != kKeySize) return std::nullopt;
  return key;
}

std::optional<std::string> service_lookup() {
  GError *error = nullptr;
  gchar *stored = secret_password_lookup_sync(key_schema(), nullptr, &error, "purpose", kPurpose, nullptr);
  g_clear_error(&error);
  auto key = decode_key(stored);
  if (stored != nullptr) secret_password_free(stored);
  return key;
}

bool service_store(const std::string &key) {
  GError *error = nullptr;
  std::string text = base64_encode(key);
  gboolean ok = secret_password_store_sync(key_schema(), SECRET_COLLECTION_DEFAULT, "Kelvane secret key", text.c_str(),
                                           nullptr, &error, "purpose", kPurpose, nullptr);
  g_clear_error(&error);
  return ok != FALSE;
}

// ---------------------------------------------------------------------------
// The key file

std::optional<std::filesystem::path> key_file_path() {
  auto config = user_config_dir();
  if (!config) return std::nullopt;
  return *config / "kelvane" / "secret.key";
}

std::optional<std::string> read_key_file(const std::filesystem::path &path) {
  auto bytes = read_file(path);
  if (!bytes || bytes->size() != kKeySize) return std::nullopt;
  return *bytes;
}

// Creates the key file without ever replacing one that another process made in
// the meantime: the new key is linked into place, which fails if the name exists.
std::optional<std::string> create_key_file(const std::filesystem::path &path, const std::string &key) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  fs::permissions(path.parent_path(), fs::perms::owner_all, fs::perm_options::replace, ec);
  fs::path temp = unique_temp_beside(path);
  if (!write_file_atomic(temp, key, {.perms = fs::perms::owner_read | fs::perms::owner_write})) {
    fs::remove(temp, ec);
    return std::nullopt;
  }
  fs::create_hard_link(temp, path, ec);
  // Without hard links, or over a key file that cannot hold a key (it protects
  // nothing), the new key is renamed into place instead.
  if (ec && (!fs::exists(path) || !read_key_file(path))) fs::rename(temp, path, ec);
  fs::remove(temp, ec);
  return read_key_file(path);
}

std::mutex key_mutex;
// A key found in the Secret Service stays valid for the process.
std::optional<std::string> cached_service_key;

// Every key this user may have sealed with, the preferred one first.
std::vector<std::string> known_keys(bool bus) {
  std::vector<std::string> keys;
  if (cached_service_key) {
    keys.push_back(*cached_service_key);
  } else if (bus) {
    if (auto key = service_lookup()) {
      cached_service_key = key;
      keys.push_back(*key);
    }
  }
  if (auto path = key_file_path()) {
    if (auto key = read_key_file(*path)) keys.push_back(*key);
  }
  return keys;
}

Result<std::string> sealing_key() {
  std::lock_guard lock(key_mutex);
  bool bus = session_bus_connected();
  auto keys = known_keys(bus);
  if (!keys.empty()) return keys.front();
  auto fresh = random_bytes(kKeySize);
  if (!fresh) return std::unexpected(std::move(fresh.error()));
  if (bus && service_store(*fresh)) {
    cached_service_key = *fresh;
    return *fresh;
  }
  auto path = key_file_path();
  if (!path) return fail("no folder for the secret key");
  auto key = create_key_file(*path, *fresh);
  if (!key) return fail("cannot write the secret key file");
  return *key;
}

// ---------------------------------------------------------------------------
// AES-256-GCM: format byte, nonce, cipher text, tag.

struct CipherDeleter {
  void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter>;

const unsigned char *bytes(std::string_view s) { return reinterpret_cast<const unsigned char *>(s.data()); }
unsigned char *bytes(std::string &s) { return reinterpret_cast<unsigned char *>(s.data()); }

std::optional<std::string> seal(const std::string &key, const std::string &nonce, std::string_view plain) {
  Cipher ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(nonce)) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytes(kAssociated), static_cast<int>(kAssociated.size())) != 1)
    return std::nullopt;
  std::string out;
  out.push_back(static_cast<char>(kFormat));
  out += nonce;
  std::string cipher(plain.size(), '\0');
  if (EVP_EncryptUpdate(ctx.get(), bytes(cipher), &len, bytes(plain), static_cast<int>(plain.size())) != 1)
    return std::nullopt;
  int tail = 0;
  if (EVP_EncryptFinal_ex(ctx.get(), bytes(cipher) + len, &tail) != 1) return std::nullopt;
  cipher.resize(static_cast<std::size_t>(len + tail));
  std::string tag(kTagSize, '\0');
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag.data()) != 1) return std::nullopt;
  return out + cipher + tag;
}

std::optional<std::string> open(const std::string &key, std::string_view sealed) {
  if (sealed.size() < 1 + kNonceSize + kTagSize || static_cast<unsigned char>(sealed[0]) != kFormat)
    return std::nullopt;
  std::string_view nonce = sealed.substr(1, kNonceSize);
  std::string_view cipher = sealed.substr(1 + kNonceSize, sealed.size() - 1 - kNonceSize - kTagSize);
  std::string tag(sealed.substr(sealed.size() - kTagSize));
  Cipher ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(nonce)) != 1 ||
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytes(kAssociated), static_cast<int>(kAssociated.size())) != 1)
    return std::nullopt;
  std::string plain(cipher.size(), '\0');
  if (EVP_DecryptUpdate(ctx.get(), bytes(plain), &len, bytes(cipher), static_cast<int>(cipher.size())) != 1)
    return std::nullopt;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1) return std::nullopt;
  int tail = 0;
  // The tag check: a wrong key or altered bytes fail here.
  if (EVP_DecryptFinal_ex(ctx.get(), bytes(plain) + len, &tail) != 1) return std::nullopt;
  plain.resize(static_cast<std::size_t>(len + tail));
  return plain;
}

} // namespace

Result<std::string> protect_data(std::string_view plain) {
  auto key = sealing_key();
  if (!key) return std::unexpected(std::move(key.error()).context("protecting a secret"));
  auto nonce = random_bytes(kNonceSize);
  if (!nonce) return std::unexpected(std::move(nonce.error()).context("protecting a secret"));
  auto sealed = seal(*key, *nonce, plain);
  if (!sealed) return fail("protecting a secret: encryption failed");
  return *sealed;
}

std::optional<std::string> unprotect_data(std::string_view sealed) {
  std::vector<std::string> keys;
  {
    std::lock_guard lock(key_mutex);
    keys = known_keys(session_bus_connected());
  }
  for (const auto &key : keys) {
    if (auto plain = open(key, sealed)) return plain;
  }
  return std::nullopt;
}

} // namespace ke::platform
