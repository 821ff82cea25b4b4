/*
 * Fetches one page of marked fields and replaces the screening lists and the news number with what
 * it holds. At most one fetch exists, kept in a static slot whose being filled means a fetch is
 * running. OnlineUpdatesBegin fills the slot, tmrFetchTimer polls it until the download is done or
 * failed, and Finish empties it and calls the continuation. The automatic check and the manual
 * command share this path and the state in updateState().
 */
#include "pipeline/definitions.h"
#include "pipeline/screening.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "base/dates.h"
#include "base/oledate.h"
#include "base/settings_file.h"
#include "core/hooks.h"
#include "core/html_text.h"
#include "core/prefs.h"
#include "models/status_line.h"
#include "platform/http/http_get.h"
#include "platform/shell/dialogs.h"

namespace vt {

namespace {

struct Fetch {
  http::HttpGet get;
  int32_t openNews = 0;
  // The text this fetch itself put into the message panel; empty when the panel was already in
  // use, so Finish leaves it alone.
  std::string remembered;
  std::function<void(const std::string&)> done;
};
std::unique_ptr<Fetch>& CurrentFetch() {
  static std::unique_ptr<Fetch> f;
  return f;
}
void StateChanged() {
  if (logicHooks().definitions.stateChanged) logicHooks().definitions.stateChanged();
}

// Works byte by byte and keeps the length, so a position found in the lowered text also fits the
// original.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
  std::size_t pos = 0;
  // The search resumes behind the inserted text; otherwise replacing "," with ", " would find its
  // own comma forever. An empty search text must not be passed, as it matches everywhere.
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    pos += to.size();
  }
  return s;
}

std::string Trim(const std::string& s) {
  std::size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  std::size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// Ends a fetch: panel and timer restored, then the caller's continuation.
void Finish(StatusLine& sb, const std::string& result) {
  // The slot is emptied before the continuation runs, so that it may start another fetch. The
  // Fetch itself lives until this function returns.
  std::unique_ptr<Fetch> f = std::move(CurrentFetch());
  updateState().fetching = false;
  if (!f) return;
  if (!f->remembered.empty() && sb.Text("message") == f->remembered) sb.SetText("message", "");
  updateState().tmrUpdateEnabled = true;
  if (f->done) f->done(result);
}

}  // namespace

UpdateState& updateState() {
  static UpdateState s;
  return s;
}

std::string DefinitionsAddress() {
  if (const char* env = std::getenv("VELTRANE_DEFINITIONS_URL"); env && *env) return env;
  std::string value;
  // An empty variable or an empty stored value counts as not set.
  if (modTools::ReadRegistry("HKEY_CURRENT_USER", "Software\\Veltrane", "DefinitionsAddress", value) == -1 &&
      !value.empty())
    return value;
  return kDefaultDefinitionsAddress;
}

std::string DefinitionsSection(const std::string& name, const std::string& page) {
  std::string lowerPage = Lower(page);
  std::size_t at = lowerPage.find(Lower(name) + "={{");
  if (at == std::string::npos || name.empty()) return "";
  // Skips the name and "={{". For "Keywords={{Foo,bar, baz}}" the value starts at 11 and ends at
  // 23.
  std::size_t start = at + name.size() + 3;
  if (start >= page.size() || page[start] == '}') return "";
  std::size_t end = page.find("}}", start + 1);
  if (end == std::string::npos) return "";
  std::string value = modText::HTMLToText(Lower(page.substr(start, end - start)));
  // Blanks after commas are removed first, then one is put after each: "foo,bar, baz" becomes
  // "foo,bar,baz", then "foo, bar, baz".
  value = ReplaceAll(ReplaceAll(value, ", ", ","), ",", ", ");
  return Trim(value);
}

void NewsCheckVersion(const std::string& text) {
  std::string t = Trim(text);
  if (t.empty()) return;
  char* end = nullptr;
  errno = 0;
  long n = std::strtol(t.c_str(), &end, 10);
  // Text left behind the number, as in "12a", or a value too large for long leaves the news number
  // as it is.
  if (!end || *end != 0 || errno != 0) return;
  // gNewsVersion takes an int16_t, so a larger number would change its value in the cast below.
  if (n < -32768 || n > 32767) return;
  if (n > gNewsVersion) {
    if (logicHooks().definitions.openNews) logicHooks().definitions.openNews();
    gNewsVersion = static_cast<int16_t>(n);
  }
}

// A missing or empty field keeps the present list, so a page without these fields changes nothing.
void ApplyDefinitionsPage(const std::string& page, int32_t openNews) {
  std::string v = DefinitionsSection("keywords", page);
  if (!v.empty()) {
    gSpamKeywords = v;
    SpamKeywordsLoad();
  }
  v = DefinitionsSection("extensions", page);
  if (!v.empty()) gBannedExtensions = v;
  v = DefinitionsSection("blacklist", page);
  if (!v.empty()) gBlacklist = v;
  if (openNews == 1) NewsCheckVersion(DefinitionsSection("newsversion", page));
}

namespace {
long& DefinitionsTimeout() {
  static long seconds = kDefinitionsTimeoutSec;
  return seconds;
}
}  // namespace

void SetDefinitionsTimeout(long seconds) { DefinitionsTimeout() = seconds > 0 ? seconds : kDefinitionsTimeoutSec; }

bool OnlineUpdatesBegin(StatusLine& sb, int32_t openNews, std::function<void(const std::string&)> done) {
  if (CurrentFetch()) return false;
  updateState().tmrUpdateEnabled = false;
  updateState().fetching = true;
  auto f = std::make_unique<Fetch>();
  f->openNews = openNews;
  f->done = std::move(done);
  if (sb.Text("message").empty()) {
    sb.SetText("message", "Checking for updates...");
    f->remembered = "Checking for updates...";
  }
  // A fetch that cannot start is Failed at once: the timer step below reports it.
  (void)f->get.Start(DefinitionsAddress(), DefinitionsTimeout());
  // The slot must be filled before the step below, which works on it. If the start failed, that
  // step already ends the fetch: done runs before this function returns, the result is still true,
  // and no wake is sent.
  CurrentFetch() = std::move(f);
  tmrFetchTimer(sb);
  if (CurrentFetch() && logicHooks().wake.definitions) logicHooks().wake.definitions();
  return true;
}

bool DefinitionsFetchRunning() { return CurrentFetch() != nullptr; }

void tmrFetchTimer(StatusLine& sb) {
  Fetch* f = CurrentFetch().get();
  if (!f) return;
  http::HttpGet::State s = f->get.Poll();
  if (s == http::HttpGet::State::Running) return;
  if (s == http::HttpGet::State::Done) {
    // Applied before Finish, so the continuation already sees the new lists.
    ApplyDefinitionsPage(f->get.Body(), f->openNews);
    Finish(sb, "");
  } else {
    std::string error = f->get.Error();
    // An empty result means success to the continuation, so a failure without a description gets a
    // text.
    Finish(sb, error.empty() ? "Unknown error" : error);
  }
}

void tmrUpdateTimer(StatusLine& sb) {
  auto& st = updateState();
  if (!st.tmrUpdateEnabled) return;
  // The first tick checks even when gLastUpdate is recent; later ones need more than 720 minutes,
  // so exactly 720 is not enough.
  if (st.tmrUpdateTag.empty() || modTools::MinutesBetween(gLastUpdate, Now()) > 720) {
    st.tmrUpdateEnabled = false;
    // gLastUpdate is set when the check starts, whatever its outcome, so that a failed
    // check is not repeated before the next 720 minutes.
    OnlineUpdatesBegin(sb, 1, nullptr);
    gLastUpdate = Now();
  }
  st.tmrUpdateTag = "STARTED";
}

void mnuHelpDefinitionsClick(StatusLine& sb) {
  auto& st = updateState();
  if (CurrentFetch()) return;  // one fetch at a time
  st.progressVisible = true;
  st.progressCaption = "Update Security Definitions";
  st.progressLabel = "Updating security definitions, please wait...";
  st.progressValue = 1;
  st.progressMax = 2;
  // Shown before the fetch begins, because a fetch that fails at once runs the continuation inside
  // OnlineUpdatesBegin.
  StateChanged();
  OnlineUpdatesBegin(sb, 1, [](const std::string& result) {
    auto& s = updateState();
    s.progressVisible = false;
    StateChanged();
    if (!result.empty()) {
      dialogs().MsgBox("Security updates could not be received at this time (" + result +
                           ")\r\n\r\nPlease try again later.",
                       MsgButtons::OK, MsgIcon::Exclamation, "Security Update");
    } else {
      dialogs().MsgBox(
          "All spam keyword, blacklist and banned file extension definitions have been updated.\r\n\r\n"
          "These definitions are normally updated automatically every few hours, although you may manually "
          "update them at any time.",
          MsgButtons::OK, MsgIcon::Information, "Security Update");
    }
  });
}

}  // namespace vt
