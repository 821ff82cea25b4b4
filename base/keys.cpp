/*
 * Draws random five-digit numbers from one process-wide generator and joins them into object keys,
 * short names and message ids. The generator and the list of registered key tests share one mutex,
 * and a new object key is redrawn until no test claims it. A message id starts as a left part
 * alone; WithMessageIDDomain adds the domain that MessageIDDomain cuts from an address.
 */
#include "base/keys.h"

#include <cctype>
#include <mutex>
#include <random>
#include <vector>

#include "base/version.h"

namespace vt {

namespace {
// One generator for the process, seeded once from the system's entropy source. (Seeding
// again from the clock before every draw would repeat numbers within one clock tick.)
struct Generator {
  std::mutex lock;
  std::mt19937 engine{std::random_device{}()};
  std::uniform_int_distribution<int32_t> range{10000, 32000};
  std::vector<std::function<bool(const std::string&)>> inUse;
};

Generator& Gen() {
  static Generator g;
  return g;
}

// RandomKeyNumber takes the lock for each number, so a caller must not hold it: std::mutex is not
// recursive. A count of 3 gives 15 digits.
std::string Numbers(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += std::to_string(RandomKeyNumber());
  return out;
}
}  // namespace

void RegisterKeyInUseTest(std::function<bool(const std::string& key)> test) {
  if (!test) return;
  std::lock_guard<std::mutex> l(Gen().lock);
  Gen().inUse.push_back(std::move(test));
}

void SeedKeyGenerator(uint32_t seed) {
  std::lock_guard<std::mutex> l(Gen().lock);
  Gen().engine.seed(seed);
  // Drops whatever the distribution may have kept from earlier draws, so the sequence depends on
  // the seed alone.
  Gen().range.reset();
}

int32_t RandomKeyNumber() {
  std::lock_guard<std::mutex> l(Gen().lock);
  return Gen().range(Gen().engine);
}

}  // namespace vt

namespace modApplication {

std::string NewFileKey() { return vt::Numbers(3) + "x"; }

std::string NewKey() {
  for (;;) {
    std::string key = NewFileKey();
    std::vector<std::function<bool(const std::string&)>> tests;
    {
      std::lock_guard<std::mutex> l(vt::Gen().lock);
      // The tests are copied and then run with the lock released, so a test may itself draw a
      // number or register another test without deadlock.
      tests = vt::Gen().inUse;
    }
    bool taken = false;
    for (const auto& t : tests) {
      if (t(key)) {
        taken = true;
        break;
      }
    }
    if (!taken) return key;
  }
}

std::string NewMessageID() {
  return "<" + std::string(vt::kProductName) + "-" + std::to_string(VELTRANE_VERSION_MAJOR) + "-" +
         std::to_string(VELTRANE_VERSION_MINOR) + vt::Numbers(3) + "-" + vt::Numbers(3) + ">";
}

std::string MessageIDDomain(const std::string& address) {
  const std::size_t at = address.rfind('@');
  std::string domain = at == std::string::npos ? std::string() : address.substr(at + 1);
  // With a display name the address ends in a bracket: the tail "b.org> " becomes "b.org".
  while (!domain.empty() && (domain.back() == '>' || domain.back() == ' ' || domain.back() == '\t' ||
                             domain.back() == '\r' || domain.back() == '\n'))
    domain.pop_back();
  // A dot-atom of letters, digits, "-" and "." (no empty label).
  bool ok = !domain.empty() && domain.front() != '.' && domain.back() != '.' && domain.find("..") == std::string::npos;
  for (char c : domain)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.')) ok = false;
  return ok ? domain : std::string(kPlaceholderDomain);
}

std::string WithMessageIDDomain(const std::string& id, const std::string& domain) {
  if (id.find('@') != std::string::npos) return id;
  std::string left = id;
  // One bracket is taken off each end so that none is doubled below: "<a>" with domain "b" gives
  // "<a@b>".
  if (!left.empty() && left.front() == '<') left.erase(0, 1);
  if (!left.empty() && left.back() == '>') left.pop_back();
  return "<" + left + "@" + domain + ">";
}

}  // namespace modApplication

namespace modTools {
std::string NewShortName() { return std::to_string(vt::RandomKeyNumber()) + "x"; }
}  // namespace modTools
