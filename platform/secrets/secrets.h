// Protection of stored passwords: AES-256-GCM under a random key of the user, kept in
// the config folder (never in the data folder, so backups carry no key). The protected
// form is text that begins with a marker; a stored value without it is a plain password
// from an older file and is taken as it is.
#pragma once
#include <string>

namespace vt::secrets {

// The marker that begins every protected value.
inline constexpr const char* kMarker = "vtpw1:";

// True when the stored text is in the protected form (marker and well-formed payload).
bool IsProtected(const std::string& stored);

// Protects a password for storing. The empty password is stored empty. False (out "")
// when the key cannot be read or made: the caller must then not write the store.
bool Protect(const std::string& plain, std::string& out);

// The password of a stored value: a plain value is returned unchanged; a protected one
// is decrypted; "" when it cannot be decrypted (wrong or missing key, damaged text).
std::string Unprotect(const std::string& stored);
// The same, telling that case apart: false (plain "") when the value is protected and
// cannot be decrypted here.
[[nodiscard]] bool Unprotect(const std::string& stored, std::string& plain);

// The key file's path: ConfigFolder() + "password.key" (mode 0600, 32 random bytes).
std::string KeyFilePath();

// Forgets the key held in memory (tests that change the config folder).
void ForgetKey();

}  // namespace vt::secrets
