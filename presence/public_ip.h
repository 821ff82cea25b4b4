// The computer's public address, as told by two public echo pages: a plain-text page whose
// reply begins with the address and a blank, else an HTML page that shows it in bold after
// "Your computer's IP address is:". The pages are fetched through platform/http without
// blocking the caller: Request() starts a lookup (or answers at once from a recent one),
// PublicIpTick() moves it on in short steps from a timer, and every waiting callback gets
// the answer ("" when neither page gave one).
#pragma once
#include <functional>
#include <string>

namespace vt {

// The two page addresses: $VELTRANE_IP_PLAIN_URL / $VELTRANE_IP_HTML_URL when set, else the
// settings "IpPlainAddress" / "IpHtmlAddress" of "Software\Veltrane" (the settings file in
// the config folder), else the publisher's pages.
inline const char* kDefaultIpPlainAddress = "https://www.veltrane.net/veltrane/myip.txt";
inline const char* kDefaultIpHtmlAddress = "https://www.veltrane.net/veltrane/myip.htm";
std::string IpPlainAddress();
std::string IpHtmlAddress();

// The address in a reply of each page; "" when the reply does not hold one.
// Plain: the text before the first blank, when it holds at least three ".".
std::string ParsePlainIp(const std::string& page);
// HTML: the text between the "<b>" and "</b>" that follow the marker.
std::string ParseHtmlIp(const std::string& page);

// Seconds one page may take (5); tests on a loaded machine may set more (0: the default).
constexpr long kPublicIpTimeoutSec = 5;
void SetPublicIpTimeout(long seconds);
// An answer is used again for this long (a failed lookup for one minute).
constexpr int kPublicIpKeepMinutes = 10;

// Asks for the address: the callback runs at once when a recent answer is known, else when
// the running lookup ends.
void PublicIpRequest(std::function<void(const std::string&)> done);
// The lookup's timer step (nothing when none runs). True while one runs.
bool PublicIpTick();
// A lookup that starts calls logicHooks().wake.publicIp (core/hooks.h): the caller's timer
// steps it only while one runs.
bool PublicIpBusy();
// Forgets the kept answer and cancels a running lookup (its callbacks are dropped).
void PublicIpReset();

}  // namespace vt
