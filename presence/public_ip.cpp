/*
 * Finds the public address with one shared lookup that all callers join. PublicIpRequest answers
 * from the kept result or starts the lookup, PublicIpTick polls it and falls back from the plain
 * page to the HTML page, and Finish keeps the result and runs the callbacks. The shared state has
 * no lock, so the calls must come from one thread.
 */
#include "presence/public_ip.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/globals.h"
#include "base/settings_file.h"
#include "base/text.h"
#include "core/hooks.h"
#include "platform/http/http_get.h"

namespace vt {

namespace {

using Clock = std::chrono::steady_clock;

std::string Setting(const char* env, const char* name, const char* fallback) {
  if (const char* v = std::getenv(env); v && *v) return v;
  std::string value;
  // ReadRegistry reports success with -1. An empty variable or setting counts as not set.
  if (modTools::ReadRegistry("HKEY_CURRENT_USER", "Software\\Veltrane", name, value) == -1 && !value.empty())
    return value;
  return fallback;
}

struct Lookup {
  http::HttpGet get;
  bool html = false;  // the plain page failed; the HTML page runs
  std::vector<std::function<void(const std::string&)>> waiting;
};

// known with an empty answer is a remembered failure. The steady clock keeps until unaffected by
// changes of the system time.
struct IpState {
  long timeout = kPublicIpTimeoutSec;
  bool known = false;
  std::string answer;
  Clock::time_point until;
  std::unique_ptr<Lookup> lookup;
};

IpState& State() {
  static IpState s;
  return s;
}

struct RegisterReset {
  RegisterReset() {
    RegisterGlobalReset([] { PublicIpReset(); });
  }
} gRegisterReset;

void Finish(const std::string& answer) {
  IpState& s = State();
  s.known = true;
  s.answer = answer;
  s.until = Clock::now() + std::chrono::minutes(answer.empty() ? 1 : kPublicIpKeepMinutes);
  // The lookup leaves the state before the callbacks run, so a callback that calls PublicIpRequest
  // gets the kept answer and does not add to the list being walked.
  std::unique_ptr<Lookup> done = std::move(s.lookup);
  for (auto& cb : done->waiting)
    if (cb) cb(answer);
}

}  // namespace

std::string IpPlainAddress() { return Setting("VELTRANE_IP_PLAIN_URL", "IpPlainAddress", kDefaultIpPlainAddress); }
std::string IpHtmlAddress() { return Setting("VELTRANE_IP_HTML_URL", "IpHtmlAddress", kDefaultIpHtmlAddress); }

std::string ParsePlainIp(const std::string& page) {
  // The blank is required: "a.b.c.d x" gives "a.b.c.d", while the same text without a blank gives
  // "".
  std::size_t blank = page.find(' ');
  if (blank == std::string::npos) return "";
  std::string head = page.substr(0, blank);
  int dots = 0;
  for (char c : head) dots += c == '.';
  return dots >= 3 ? head : "";
}

std::string ParseHtmlIp(const std::string& page) {
  std::size_t p = FindNoCase(page, "Your computer's IP address is:");
  if (p == std::string::npos) return "";
  // Each search starts at the previous hit, so bold text before the marker is not taken. The 3
  // below is the length of "<b>".
  std::size_t q = FindNoCase(page, "<b>", p);
  if (q == std::string::npos) return "";
  std::size_t r = FindNoCase(page, "</b>", q);
  if (r == std::string::npos || r < q + 3) return "";
  return page.substr(q + 3, r - q - 3);
}

void SetPublicIpTimeout(long seconds) { State().timeout = seconds > 0 ? seconds : kPublicIpTimeoutSec; }

void PublicIpRequest(std::function<void(const std::string&)> done) {
  IpState& s = State();
  if (!s.lookup && s.known && Clock::now() < s.until) {
    if (done) done(s.answer);
    return;
  }
  if (!s.lookup) {
    s.lookup = std::make_unique<Lookup>();
    // A request that cannot start is Failed at once: the tick below takes the HTML page.
    (void)s.lookup->get.Start(IpPlainAddress(), s.timeout);
  }
  s.lookup->waiting.push_back(std::move(done));
  // The first step runs at once. If neither page can be started, the callback has already run with
  // "" here and no timer is woken.
  if (PublicIpTick() && logicHooks().wake.publicIp) logicHooks().wake.publicIp();
}

bool PublicIpTick() {
  IpState& s = State();
  if (!s.lookup) return false;
  Lookup& l = *s.lookup;
  http::HttpGet::State st = l.get.Poll();
  if (st == http::HttpGet::State::Running) return true;
  std::string answer;
  if (st == http::HttpGet::State::Done) answer = l.html ? ParseHtmlIp(l.get.Body()) : ParsePlainIp(l.get.Body());
  // Only a short, printable answer is taken: it goes into a mail line between "<" and ">".
  if (answer.size() > 64) answer.clear();
  for (char c : answer)
    if (static_cast<unsigned char>(c) < 0x21 || c == '<' || c == '>' || static_cast<unsigned char>(c) > 0x7e) {
      answer.clear();
      break;
    }
  // Also reached when the plain page loaded but held no usable address. html is set first, so this
  // repeats once at most.
  if (answer.empty() && !l.html) {
    l.html = true;
    // A request that cannot start is Failed at once: the tick ends the lookup without an answer.
    (void)l.get.Start(IpHtmlAddress(), s.timeout);
    return PublicIpTick();
  }
  // Finish destroys the lookup, so l must not be used after it.
  Finish(answer);
  return false;
}

bool PublicIpBusy() { return State().lookup != nullptr; }

// The timeout set by SetPublicIpTimeout is kept.
void PublicIpReset() {
  IpState& s = State();
  s.lookup.reset();
  s.known = false;
  s.answer.clear();
}

}  // namespace vt
