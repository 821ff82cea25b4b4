// Object keys, message ids and short names.
//
// An object key is three numbers from 10000 to 32000 written one after the other and
// followed by "x" (16 characters). NewKey never returns a key that a registered test
// reports as in use: the store collections register theirs (records with that key, and
// the "Letter<key>.xml" and "Mail<key>.xml" message files).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace vt {
// Adds a test that answers true when a candidate key is already in use. Tests stay
// registered for the life of the process.
void RegisterKeyInUseTest(std::function<bool(const std::string& key)> test);
// Test hook: restarts the generator from a fixed seed, so that a test can predict the
// next candidates.
void SeedKeyGenerator(uint32_t seed);
// One random number from 10000 to 32000, uniformly distributed.
int32_t RandomKeyNumber();
}  // namespace vt

namespace modApplication {
// A new object key that no registered test reports as in use.
std::string NewKey();
// A key of the same form drawn without asking the tests (any thread may draw one): for a
// file whose name needs only to be free in its folder, which its writer makes sure of.
std::string NewFileKey();
// A new Message-ID's left-hand part: "<Veltrane-" major "-" minor, fifteen digits, "-",
// fifteen digits, ">" (45 characters). A letter gives it its mailbox's domain when its
// message is built (WithMessageIDDomain).
std::string NewMessageID();
// The right-hand part of a letter's Message-ID: the domain of the sending address, or
// kPlaceholderDomain where the address has none that can stand in an id.
std::string MessageIDDomain(const std::string& address);
inline constexpr const char* kPlaceholderDomain = "veltrane.invalid";
// The id as "<left@domain>" when it has no "@" of its own (angle brackets added where
// missing); an id with an "@" is returned as it is.
std::string WithMessageIDDomain(const std::string& id, const std::string& domain);
}  // namespace modApplication

namespace modTools {
// A short random name for temporary files: one number from 10000 to 32000 and "x".
std::string NewShortName();
}  // namespace modTools
