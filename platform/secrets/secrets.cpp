/*
 * Encrypts passwords with AES-256-GCM into marker plus Base64 text, and turns that text back.
 * Protect and Unprotect both get the key through LoadKey, which keeps one cached copy behind a
 * mutex, and each wipes its own copy once the cipher has run. Under the Base64 lie nonce,
 * ciphertext and tag, in that order, so the two functions must change together. Payload decides
 * whether a stored value has this form; what it turns down, Unprotect hands back as a plain
 * password.
 */
#include "platform/secrets/secrets.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cctype>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "base/atomic_write.h"
#include "base/file_system.h"
#include "base/paths.h"
#include "platform/certs/openssl_handles.h"

namespace vt::secrets {

namespace {

// The cipher takes the key as a bare pointer without a length, so LoadKey's size check is what
// keeps it from reading past the end.
constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
// Authenticated with each password but not stored. Both directions must pass the same text: after
// a change here, no value stored earlier would decrypt.
constexpr const char* kAad = "Veltrane stored password";

// LoadKey holds this through its file access too, so two threads cannot both make a key.
std::mutex gMutex;
std::string gKeyPath;  // the path the cached key came from
std::string gKey;

// The user's key: read from the key file, or made once and stored there. Both programs
// may start at the same moment: the file is created only while absent and then read
// back, so both end up with the same key.
bool LoadKey(std::string& key) {
  std::lock_guard<std::mutex> lock(gMutex);
  std::string path = KeyFilePath();
  // The cached key counts only for the path it was read from; another config folder means another
  // read.
  if (!gKey.empty() && gKeyPath == path) {
    key = gKey;
    return true;
  }
  std::string bytes;
  if (!modTools::ReadAllBytes(path, bytes, modTools::kMaxSmallFileBytes)) {
    if (!EnsureFolder(ConfigFolder())) return false;
    unsigned char fresh[kKeyBytes];
    if (RAND_bytes(fresh, sizeof fresh) != 1) return false;
    // False too when another client made the key first: the key is read back either way.
    (void)modTools::AtomicWriteFile(path, std::string_view(reinterpret_cast<char*>(fresh), sizeof fresh), true);
    OPENSSL_cleanse(fresh, sizeof fresh);
    // A new key that did not reach the disk is noticed here, before a password is encrypted under
    // it.
    if (!modTools::ReadAllBytes(path, bytes, modTools::kMaxSmallFileBytes)) return false;
  }
  // A damaged key file is never replaced: the passwords it protects would be lost.
  if (bytes.size() != kKeyBytes) return false;
  gKeyPath = path;
  gKey = bytes;
  key = bytes;
  return true;
}

std::string Base64Encode(const std::string& raw) {
  // EVP_EncodeBlock writes four characters per started group of three bytes, and a final NUL. 29
  // bytes need 4 * 10 + 1 = 41; it returns 40, and the resize drops the NUL.
  std::string out(4 * ((raw.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(raw.data()), static_cast<int>(raw.size()));
  out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return out;
}

bool Base64Decode(const std::string& text, std::string& raw) {
  if (text.empty() || text.size() % 4 != 0) return false;
  for (char c : text) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=')) return false;
  }
  raw.assign(3 * text.size() / 4, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(raw.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return false;
  // EVP_DecodeBlock counts padding as decoded bytes. "QQ==" gives n = 3 with two pads, which
  // leaves one byte. The text is not empty here, so n is at least 3 and the subtraction cannot
  // wrap.
  std::size_t pad = 0;
  if (text.back() == '=') ++pad;
  if (text.size() > 1 && text[text.size() - 2] == '=') ++pad;
  raw.resize(static_cast<std::size_t>(n) - pad);
  return true;
}

bool Payload(const std::string& stored, std::string& raw) {
  std::size_t m = std::strlen(kMarker);
  // The marker alone, with nothing after it, counts as a plain password.
  if (stored.size() <= m || stored.compare(0, m, kMarker) != 0) return false;
  if (!Base64Decode(stored.substr(m), raw)) return false;
  // The minimum of 12 + 16 = 28 bytes keeps the length subtraction in Unprotect from wrapping.
  return raw.size() >= kNonceBytes + kTagBytes;
}

}  // namespace

std::string KeyFilePath() { return ConfigFolder() + "password.key"; }

void ForgetKey() {
  std::lock_guard<std::mutex> lock(gMutex);
  // Wiped before clear(), which would only reset the length and leave the bytes in memory.
  OPENSSL_cleanse(gKey.data(), gKey.size());
  gKey.clear();
  gKeyPath.clear();
}

bool IsProtected(const std::string& stored) {
  std::string raw;
  return Payload(stored, raw);
}

bool Protect(const std::string& plain, std::string& out) {
  out.clear();
  // Needs no key, so it succeeds even where no key file can be made.
  if (plain.empty()) return true;
  std::string key;
  if (!LoadKey(key)) return false;
  // A new nonce for each call: repeating one under the same key breaks GCM.
  unsigned char nonce[kNonceBytes];
  if (RAND_bytes(nonce, sizeof nonce) != 1) return false;
  std::string ct(plain.size(), '\0');
  unsigned char tag[kTagBytes];
  bool ok = false;
  if (ossl::CipherCtxPtr owned{EVP_CIPHER_CTX_new()}) {
    EVP_CIPHER_CTX* ctx = owned.get();
    int len = 0, fin = 0;
    // The order matters: cipher, nonce length, then key and nonce. The null output marks the extra
    // authenticated text, and the tag can be fetched only after the final step.
    ok = EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
         EVP_EncryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nonce) == 1 &&
         EVP_EncryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(kAad),
                           static_cast<int>(std::strlen(kAad))) == 1 &&
         EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(ct.data()), &len,
                           reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size())) == 1 &&
         EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(ct.data()) + len, &fin) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes, tag) == 1;
  }
  OPENSSL_cleanse(key.data(), key.size());
  if (!ok) return false;
  // An 8-byte password gives 12 + 8 + 16 = 36 bytes, 48 Base64 characters, and 54 with the marker.
  std::string raw(reinterpret_cast<char*>(nonce), kNonceBytes);
  raw += ct;
  raw.append(reinterpret_cast<char*>(tag), kTagBytes);
  out = kMarker + Base64Encode(raw);
  return true;
}

std::string Unprotect(const std::string& stored) {
  std::string plain;
  (void)Unprotect(stored, plain);
  return plain;
}

bool Unprotect(const std::string& stored, std::string& out) {
  out.clear();
  std::string raw;
  if (!Payload(stored, raw)) {
    out = stored;
    return true;
  }
  std::string key;
  if (!LoadKey(key)) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
  std::size_t ctLen = raw.size() - kNonceBytes - kTagBytes;
  std::string plain(ctLen, '\0');
  unsigned char tag[kTagBytes];
  std::memcpy(tag, p + kNonceBytes + ctLen, kTagBytes);
  bool ok = false;
  if (ossl::CipherCtxPtr owned{EVP_CIPHER_CTX_new()}) {
    EVP_CIPHER_CTX* ctx = owned.get();
    int len = 0, fin = 0;
    // The final step compares the tag. Until it succeeds the decrypted bytes are unproven, so they
    // stay in the local string and reach the caller only afterwards.
    ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
         EVP_DecryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()), p) == 1 &&
         EVP_DecryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(kAad),
                           static_cast<int>(std::strlen(kAad))) == 1 &&
         EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &len, p + kNonceBytes,
                           static_cast<int>(ctLen)) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes, tag) == 1 &&
         EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + len, &fin) == 1;
  }
  OPENSSL_cleanse(key.data(), key.size());
  if (!ok) {
    OPENSSL_cleanse(plain.data(), plain.size());
    return false;
  }
  out = std::move(plain);
  return true;
}

}  // namespace vt::secrets
