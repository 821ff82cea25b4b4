// The security definitions (spam keywords, banned extensions, sender blacklist) and the
// news number, refreshed from the publisher's definitions page: about 10 seconds after
// start, then every 720 minutes, and on demand ("Security Update..."). The page is fetched
// over HTTPS without blocking the window: the fetch is started and then moved on by
// tmrFetchTimer in short steps; its result is applied when it arrives.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace vt {

class StatusLine;

// The page's address: $VELTRANE_DEFINITIONS_URL when set, else the registry value
// "DefinitionsAddress" of "Software\Veltrane" (the settings file in the config folder),
// else kDefaultDefinitionsAddress.
inline const char* kDefaultDefinitionsAddress = "https://www.veltrane.net/veltrane/definitions.htm";
std::string DefinitionsAddress();
// Seconds the fetch may take.
constexpr long kDefinitionsTimeoutSec = 5;
// The time-out the next fetches use: kDefinitionsTimeoutSec unless a test, whose loopback
// server may be slow on a loaded machine, sets a longer one (0 restores the default).
void SetDefinitionsTimeout(long seconds);

// The value of one field "name={{value}}" of the page: lower case, HTML turned into plain
// text, entries separated by ", ", trimmed; "" when absent, empty or not closed.
std::string DefinitionsSection(const std::string& name, const std::string& page);
// Opens the news window when the text is a number above gNewsVersion, which takes it.
void NewsCheckVersion(const std::string& text);
// Applies a fetched page: each non-empty list replaces its own; with openNews 1 the news
// number is checked.
void ApplyDefinitionsPage(const std::string& page, int32_t openNews);

// The state the window shows: the update timer, the progress window of the manual update.
struct UpdateState {
  bool tmrUpdateEnabled = true;
  std::string tmrUpdateTag;  // "STARTED" after the first tick
  bool fetching = false;
  // The small progress window of "Security Update...".
  bool progressVisible = false;
  std::string progressCaption, progressLabel;
  int32_t progressValue = 0, progressMax = 0;
};
// The window follows it through logicHooks().definitions (core/hooks.h); a fetch that starts
// calls logicHooks().wake.definitions.
UpdateState& updateState();

// tmrUpdate (10 s, does not wait for gReady): the automatic check on the first tick and
// whenever more than 720 minutes passed since gLastUpdate. The fetches report in the
// message panel of the status line they are given.
void tmrUpdateTimer(StatusLine& status);
// Starts a fetch (OnlineUpdates): "Checking for updates..." in an empty message panel,
// tmrUpdate off. done gets "" on success, else the failure's description. False when a
// fetch is already running.
bool OnlineUpdatesBegin(StatusLine& status, int32_t openNews, std::function<void(const std::string&)> done);
// Moves a running fetch on without waiting (the window calls it every 100 ms while one
// runs); applies the page, restores the panel and the timer, and calls done when it ends.
void tmrFetchTimer(StatusLine& status);
bool DefinitionsFetchRunning();
// "Security Update...": progress window, fetch, then the "Security Update" box.
void mnuHelpDefinitionsClick(StatusLine& status);

}  // namespace vt
