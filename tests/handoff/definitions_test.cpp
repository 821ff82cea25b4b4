/*
 * Tests how a definitions page is parsed, fetched and merged into the preferences. One table test
 * calls DefinitionsSection directly; the others set VELTRANE_DEFINITIONS_URL to a loopback
 * address, start a check by the menu click or the update timer, and then run the window's timers
 * until updateState().fetching drops. Results are read from the preference globals, the status
 * line and the scripted dialogs. The address has to be in the environment before the check starts,
 * and TearDown removes it again.
 */
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "base/paths.h"
#include "core/hooks.h"
#include "core/prefs.h"
#include "pipeline/definitions.h"
#include "pipeline/status.h"
#include "tests/handoff/fixture.h"
#include "tests/support/https_server.h"
#include "tests/support/time_limits.h"

namespace vt::test {
namespace {

// The rows fix these rules: names match in either case, values come out in lower case without tags
// or line breaks, and one space follows a comma. A space before a comma stays ("Lottery ,\nwin"
// gives "lottery , win"), while spaces at the ends go ("{{ 28 }}" gives "28"). A section without
// its closing braces gives an empty value, and of two sections with one name the first counts.
TEST(DefinitionsSectionTest, ValuesAreNormalised) {
  struct Case {
    const char* name;
    const char* page;
    const char* value;
  } cases[] = {
      {"keywords", "<p>KEYWORDS={{Cheap PILLS,\r\n<b>Casino</b>,Lottery ,\nwin}}</p>",
       "cheap pills, casino, lottery , win"},
      {"keywords", "keywords={{}}", ""},
      {"keywords", "keywords={{a, b", ""},
      {"Extensions", "x extensions={{bat,exe}} extensions={{com}}", "bat, exe"},
      {"blacklist", "nothing here", ""},
      {"newsversion", "newsversion={{ 28 }}", "28"},
  };
  for (const Case& c : cases) {
    // Several rows share the name "keywords", so the page text is what tells a failing row apart.
    SCOPED_TRACE(c.page);
    EXPECT_EQ(DefinitionsSection(c.name, c.page), c.value);
  }
}

// Adds to the base fixture a configuration folder of the test's own, fresh preferences, a folder
// for certificates and a counter for the news window.
class DefinitionsTest : public PipelineTest {
 protected:
  void SetUp() override {
    PipelineTest::SetUp();
    // Has to come before the calls that use ConfigFolder(), so that the trusted list and the saved
    // preferences belong to this test's temporary folder.
    setenv("XDG_CONFIG_HOME", (dir_.path() + "/config").c_str(), 1);
    certs_ = dir_.path() + "/certs";
    std::filesystem::create_directories(certs_);
    std::filesystem::create_directories(ConfigFolder());
    ResetPrefsGlobals();
    // The loopback HTTPS server of a test may answer slowly on a loaded machine; the test
    // of the time-out itself sets the real one again.
    SetDefinitionsTimeout(GenerousSeconds(60));
    // The hook holds a pointer to this fixture, so TearDown must clear it before the object goes;
    // a later call would count in a destroyed object.
    logicHooks().definitions.openNews = [this] { ++newsOpened_; };
  }
  void TearDown() override {
    logicHooks().definitions.openNews = nullptr;
    SetDefinitionsTimeout(0);
    unsetenv("VELTRANE_DEFINITIONS_URL");
    unsetenv("XDG_CONFIG_HOME");
    PipelineTest::TearDown();
  }
  // Runs the window's timers until the fetch ends, as its event loop would; their ticks.
  Turns RunUntilDone(double maxSeconds) {
    Turns ticks;
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
    // The deadline keeps a stuck fetch from hanging the run: the loop then returns with fetching
    // still set, and the caller's checks fail instead.
    while (updateState().fetching && std::chrono::steady_clock::now() < end) {
      tmrFetchTimer(frmMain().statusLine);
      tmrStatusTimer(vt::frmMain());
      // Counted after both timers have returned, so a timer that blocks shows up as a low count.
      ticks.Turn();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ticks;
  }
  std::string certs_;
  int newsOpened_ = 0;  // times the news window was opened
};

TEST_F(DefinitionsTest, PageFromTrustedServerReplacesTheListsAndIsSaved) {
  ASSERT_TRUE(MakeCerts(certs_));
  // Puts the test's own authority on the client's trusted list. UntrustedServerIsRefused leaves
  // out this step, and there the same kind of server is refused.
  std::filesystem::copy_file(certs_ + "/ca.pem", ConfigFolder() + "trusted-servers.pem");
  std::string root = dir_.path() + "/www";
  std::filesystem::create_directories(root + "/veltrane");
  std::ofstream(root + "/veltrane/definitions.htm")
      << "<html><body>\nKeywords={{FREE Money,<b>Casino</b>,\r\nLottery}}\n"
         "extensions={{bat,EXE, scr}}\nblacklist={{}}\nnewsversion={{28}}\n</body></html>\n";
  HttpsServer server(certs_, root);
  ASSERT_NE(server.port(), 0);
  setenv("VELTRANE_DEFINITIONS_URL",
         ("https://127.0.0.1:" + std::to_string(server.port()) + "/veltrane/definitions.htm").c_str(), 1);
  // The page's blacklist section is empty, and an empty section must leave this entry in place.
  // The news version 27 is below the page's 28, which is what opens the news.
  gBlacklist = "spammer@x.org";
  gNewsVersion = 27;

  mnuHelpDefinitionsClick(frmMain().statusLine);
  EXPECT_TRUE(updateState().progressVisible);
  RunUntilDone(GenerousSeconds(90));
  ASSERT_EQ(Boxes().requests.size(), 1u);
  EXPECT_EQ(Boxes().requests[0].title, "Security Update");
  EXPECT_EQ(Boxes().requests[0].icon, MsgIcon::Information);
  EXPECT_FALSE(updateState().progressVisible);
  EXPECT_EQ(newsOpened_, 1);
  EXPECT_TRUE(updateState().tmrUpdateEnabled);

  // Saving, clearing and loading again shows that the new values reached the stored preferences
  // and not just the globals.
  ASSERT_TRUE(PrefsSave(vt::frmMain()));
  ResetPrefsGlobals();
  PrefsLoad(vt::frmMain());
  EXPECT_EQ(gSpamKeywords, "free money, casino, lottery");
  EXPECT_EQ(gBannedExtensions, "bat, exe, scr");
  EXPECT_EQ(gBlacklist, "spammer@x.org");
  EXPECT_EQ(gNewsVersion, 28);

  // The same page again opens no news.
  mnuHelpDefinitionsClick(frmMain().statusLine);
  RunUntilDone(GenerousSeconds(90));
  // The stored version is 28 by now and the page says 28 again, so the count stays at 1.
  EXPECT_EQ(newsOpened_, 1);
}

TEST_F(DefinitionsTest, UntrustedServerIsRefused) {
  ASSERT_TRUE(MakeCerts(certs_));
  std::string root = dir_.path() + "/www";
  std::filesystem::create_directories(root + "/veltrane");
  std::ofstream(root + "/veltrane/definitions.htm") << "keywords={{evil}}";
  HttpsServer server(certs_, root);
  ASSERT_NE(server.port(), 0);
  setenv("VELTRANE_DEFINITIONS_URL",
         ("https://127.0.0.1:" + std::to_string(server.port()) + "/veltrane/definitions.htm").c_str(), 1);
  // Kept so that the check below shows the refused page's "evil" never replaced the list.
  std::string before = gSpamKeywords;
  mnuHelpDefinitionsClick(frmMain().statusLine);
  RunUntilDone(GenerousSeconds(90));
  ASSERT_EQ(Boxes().requests.size(), 1u);
  EXPECT_EQ(Boxes().requests[0].icon, MsgIcon::Exclamation);
  EXPECT_EQ(gSpamKeywords, before);
}

TEST_F(DefinitionsTest, SilentServerFailsAfterTheTimeOutWhileTheWindowKeepsTicking) {
  // A listening socket that never answers: the connection is made, the handshake never ends.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // The system completes connections to a listening socket without an accept call, so the client
  // connects and then waits for a handshake answer that nobody sends.
  ASSERT_EQ(listen(s, 4), 0);
  socklen_t len = sizeof a;
  // The port was left 0 in the zeroed address, so bind picked a free one; this reads it back for
  // the URL.
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  setenv("VELTRANE_DEFINITIONS_URL",
         ("https://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/veltrane/definitions.htm").c_str(), 1);
  std::string keywords = gSpamKeywords;
  SetDefinitionsTimeout(0);  // the real time-out

  auto start = std::chrono::steady_clock::now();
  mnuHelpDefinitionsClick(frmMain().statusLine);
  EXPECT_TRUE(updateState().fetching) << "the click returned while the page was awaited";
  EXPECT_EQ(frmMain().statusLine.Text("message"), "Checking for updates...");
  Turns ticks = RunUntilDone(GenerousSeconds(30));
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Closed after the wait is over, because closing it earlier would end the connection and the
  // fetch would fail before its time-out.
  close(s);

  // A refused connection would fail almost at once; the lower bound shows that the time-out ended
  // the fetch.
  EXPECT_GE(seconds, 4.5);
  // The window's timers ran all along: ticks returned while the page was awaited (one that
  // waited with the fetch would hold the window for all of the time-out, and the fetch would
  // end in the first).
  EXPECT_GE(ticks.count(), 3) << "ticks, the last when the fetch ended";
  ASSERT_EQ(Boxes().requests.size(), 1u);
  EXPECT_EQ(Boxes().requests[0].title, "Security Update");
  EXPECT_EQ(Boxes().requests[0].icon, MsgIcon::Exclamation);
  // rfind with position 0 tests for a prefix. The reason between the parentheses is left
  // unchecked.
  EXPECT_EQ(Boxes().requests[0].text.rfind("Security updates could not be received at this time (", 0), 0u);
  EXPECT_NE(Boxes().requests[0].text.find(")\r\n\r\nPlease try again later."), std::string::npos);
  EXPECT_EQ(gSpamKeywords, keywords);
  EXPECT_EQ(frmMain().statusLine.Text("message"), "");
}

TEST_F(DefinitionsTest, AutomaticCheckOnFirstTickThenAfter720Minutes) {
  setenv("VELTRANE_DEFINITIONS_URL", "https://127.0.0.1:1/veltrane/definitions.htm", 1);
  OleDate t0 = Now();
  SetFixedNow(t0);
  // No time has passed since the last update, yet the first tick starts a check: the interval
  // counts from the second tick on.
  gLastUpdate = t0;
  tmrUpdateTimer(frmMain().statusLine);
  EXPECT_TRUE(updateState().fetching);
  EXPECT_EQ(updateState().tmrUpdateTag, "STARTED");
  RunUntilDone(GenerousSeconds(90));
  EXPECT_TRUE(Boxes().requests.empty());  // the automatic check says nothing

  // Dates count in days of 1440 minutes, so 720 minutes is 0.5. Exactly 720 minutes is not enough
  // to start a check; 721 is.
  SetFixedNow(t0 + 720.0 / 1440);
  tmrUpdateTimer(frmMain().statusLine);
  EXPECT_FALSE(updateState().fetching);
  SetFixedNow(t0 + 721.0 / 1440);
  tmrUpdateTimer(frmMain().statusLine);
  EXPECT_TRUE(updateState().fetching);
  RunUntilDone(GenerousSeconds(90));
  SetFixedNow(0);
}

}  // namespace
}  // namespace vt::test
