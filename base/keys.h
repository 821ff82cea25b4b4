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
// A new Message-ID text: "<Veltrane-" major "-" minor, fifteen digits, "-", fifteen
// digits, ">" (no at sign, no domain).
std::string NewMessageID();
}  // namespace modApplication

namespace modTools {
// A short random name for temporary files: one number from 10000 to 32000 and "x".
std::string NewShortName();
}  // namespace modTools
