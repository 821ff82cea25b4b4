// The public-address lookup against loopback HTTPS pages: the plain page, the HTML page
// when the plain one gives nothing, a page that never answers and garbage; the lookup
// never holds its caller, and a status answer that may carry the address waits for it.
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
#include "tests/presence/fixture.h"
#include "tests/support/https_server.h"
#include "tests/support/time_limits.h"

namespace vt::test {
namespace {

TEST(PublicIpParse, BothPageForms) {
  struct Case {
    const char* page;
    const char* plain;
    const char* html;
  } cases[] = {
      {"203.0.113.9 is your address\n", "203.0.113.9", ""},
      {"203.0.113.9", "", ""},  // no blank after the address
      {"2001:db8::1 x", "", ""},
      {"<html>Your computer's IP address is: <b>198.51.100.4</b></html>", "", "198.51.100.4"},
      {"<p>YOUR COMPUTER'S IP ADDRESS IS:</p><B>10.1.2.3</B>", "", "10.1.2.3"},
      {"Your computer's IP address is: <b>unclosed", "", ""},
      // The marker must come before the bold address; the plain form takes any first word
      // with three dots (the lookup drops answers that are no address text).
      {"<b>1.2.3.4</b> Your computer's IP address is:", "<b>1.2.3.4</b>", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(ParsePlainIp(c.page), c.plain);
    EXPECT_EQ(ParseHtmlIp(c.page), c.html);
  }
}

class PublicIpTest : public PresenceTest {
 protected:
  void SetUp() override {
    PresenceTest::SetUp();
    setenv("XDG_CONFIG_HOME", (dir_.path() + "/config").c_str(), 1);
    std::filesystem::create_directories(ConfigFolder());
    certs_ = dir_.path() + "/certs";
    www_ = dir_.path() + "/www";
    std::filesystem::create_directories(certs_);
    std::filesystem::create_directories(www_);
    ASSERT_TRUE(MakeCerts(certs_));
    std::filesystem::copy_file(certs_ + "/ca.pem", ConfigFolder() + "trusted-servers.pem");
    std::ofstream(www_ + "/plain.txt") << "203.0.113.9 (your address)\n";
    std::ofstream(www_ + "/garbage.txt") << std::string(3000, '.') << "\x01\x02 <script>";
    std::ofstream(www_ + "/page.htm") << "<html><p>Your computer's IP address is: <b>198.51.100.4</b></p></html>";
    // The loopback server may be slow on a loaded machine.
    SetPublicIpTimeout(GenerousSeconds(60));
    PublicIpReset();
  }
  void TearDown() override {
    SetPublicIpTimeout(0);
    unsetenv("VELTRANE_IP_PLAIN_URL");
    unsetenv("VELTRANE_IP_HTML_URL");
    unsetenv("XDG_CONFIG_HOME");
    PresenceTest::TearDown();
  }
  static void Pages(const std::string& plain, const std::string& html) {
    setenv("VELTRANE_IP_PLAIN_URL", plain.c_str(), 1);
    setenv("VELTRANE_IP_HTML_URL", html.c_str(), 1);
  }
  // Asks for the address and runs the timer step until the answer comes; the number of steps
  // that returned while the lookup still ran goes to ticks_.
  std::optional<std::string> Lookup(int seconds) {
    std::optional<std::string> answer;
    PublicIpRequest([&](const std::string& ip) { answer = ip; });
    ticks_ = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!answer && std::chrono::steady_clock::now() < end) {
      if (PublicIpTick()) ++ticks_;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return answer;
  }
  std::string certs_, www_;
  int ticks_ = 0;
};

TEST_F(PublicIpTest, PlainPageThenHtmlPageThenNothing) {
  HttpsServer server(certs_, www_);
  ASSERT_NE(server.port(), 0);
  struct Case {
    std::string plain, html, answer;
  } cases[] = {
      {server.Url("plain.txt"), server.Url("page.htm"), "203.0.113.9"},
      {server.Url("garbage.txt"), server.Url("page.htm"), "198.51.100.4"},
      {server.Url("missing.txt"), server.Url("page.htm"), "198.51.100.4"},
      {server.Url("garbage.txt"), server.Url("garbage.txt"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plain + " " + c.html);
    PublicIpReset();
    Pages(c.plain, c.html);
    EXPECT_EQ(Lookup(GenerousSeconds(120)), c.answer);
  }
  // A recent answer is used again without a fetch.
  PublicIpReset();
  Pages(server.Url("plain.txt"), server.Url("page.htm"));
  ASSERT_EQ(Lookup(GenerousSeconds(120)), "203.0.113.9");
  Pages(server.Url("garbage.txt"), server.Url("garbage.txt"));
  std::optional<std::string> again;
  PublicIpRequest([&](const std::string& ip) { again = ip; });
  EXPECT_EQ(again, "203.0.113.9");
  EXPECT_FALSE(PublicIpBusy());
}

TEST_F(PublicIpTest, SilentPagesTimeOutWhileTheCallerKeepsRunning) {
  // A listening socket that never answers: the connection is made, the handshake never ends.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(s, 4), 0);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  const std::string url = "https://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/ip";
  Pages(url, url);
  // Long enough that a slowed start of the fetch still leaves steps that return while it waits.
  SetPublicIpTimeout(GenerousSeconds(2));
  std::optional<std::string> answer;
  PublicIpRequest([&](const std::string& ip) { answer = ip; });
  EXPECT_FALSE(answer.has_value()) << "the request returns at once";
  EXPECT_TRUE(PublicIpBusy());
  PublicIpReset();
  answer = Lookup(GenerousSeconds(60));
  EXPECT_EQ(answer, "");
  // The steps returned while the pages were silent: more of them than there are pages (a step
  // that waited with a page would return at most once for each).
  EXPECT_GT(ticks_, 2) << "steps that returned while the pages were silent";
  close(s);
}

TEST_F(PublicIpTest, AStatusAnswerWithTheAddressIsQueuedOnceTheLookupEnds) {
  HttpsServer server(certs_, www_);
  ASSERT_NE(server.port(), 0);
  Pages(server.Url("plain.txt"), server.Url("page.htm"));
  bob_->ContactIPAllow = 1;
  StatusSendResponse("A1", "bob@b.test");
  StatusSendResponse("A1", "bob@b.test");  // asked again while the lookup runs
  EXPECT_TRUE(Letters(Response()).empty());
  auto end = std::chrono::steady_clock::now() + kHangLimit;
  while (PublicIpBusy() && std::chrono::steady_clock::now() < end) {
    PublicIpTick();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  auto answers = Letters(Response());
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0]->LetterBodyText, "Status: Available\r\n\r\nIP Address: <203.0.113.9>");

  // When no page gives the address, nothing stands between the brackets.
  PublicIpReset();
  Pages(server.Url("garbage.txt"), server.Url("missing.htm"));
  StatusSendResponse("A1", "bob@b.test");
  while (PublicIpBusy() && std::chrono::steady_clock::now() < end) {
    PublicIpTick();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  answers = Letters(Response());
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0]->LetterBodyText, "Status: Available\r\n\r\nIP Address: <>");
}

}  // namespace
}  // namespace vt::test
