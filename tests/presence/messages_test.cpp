// Instant messages, alerts and chat lines: who may reach the user, what waits in the
// queues, and the letters that the windows' Send commands queue.
#include "base/dates.h"
#include "base/text.h"
#include "records/letter.h"
#include "tests/presence/fixture.h"

namespace vt::test {
namespace {

// Feeds built mails to MessageReceive and ChatReceive and checks what lands in gMessageQueue and
// gChatQueue, then empties those queues with tmrMessagesTimer and ChatTakeLine. The sending
// direction runs through QueueInstantMessage and QueueChatLine, whose results are read back as
// queued letters picked by subject. No real window opens: the showMessage and openChat hooks only
// record into shown_ and chats_. The base SetUp has to run first, because it creates the mailboxes
// and Bob and calls InstallPresence, and the recorders must be the hooks left in place after that.
class MessagesTest : public PresenceTest {
 protected:
  void SetUp() override {
    PresenceTest::SetUp();
    logicHooks().presence.showMessage = [this](const clsMessage& m) { shown_.push_back(m); };
    logicHooks().presence.openChat = [this](const std::string& a, const std::string& e, const std::string& n) {
      chats_.push_back(a + "|" + e + "|" + n);
    };
  }
  std::vector<clsMessage> shown_;
  std::vector<std::string> chats_;
};

TEST_F(MessagesTest, MessagesFromContactsAndFromStrangersOnlyWhileTheMailboxAllowsThem) {
  const std::string subject = SystemSubject(SystemKind::Message);
  MailMessage sealed = Msg("Bob <bob@b.test>", subject, "Hi <b>there</b>");
  sealed.SetHeaderField("CKX-MyReceivedEncrypted", "1");  // as the transfer program's check records it
  frmMain().MessageReceive(subject, sealed, "A1");
  // None of these three may be queued: the first lacks the mailer header although it bears Bob's
  // address, the second is from a stranger before AccountMessagesAll is set, and the third names a
  // mailbox key that does not exist.
  frmMain().MessageReceive(subject, Msg("Bob <bob@b.test>", subject, "forged", "", ""), "A1");
  frmMain().MessageReceive(subject, Msg("Bob Contact <eve@x.test>", subject, "from eve"), "A1");
  frmMain().MessageReceive(subject, Msg("bob@b.test", subject, "to a missing mailbox"), "A9");
  ASSERT_EQ(gMessageQueue.size(), 1u);
  const clsMessage& m = gMessageQueue[0];
  EXPECT_EQ(m.AlertAccount, "A1");
  EXPECT_EQ(m.AlertFromEmail, "bob@b.test");
  EXPECT_EQ(m.AlertFromName, "Bob");
  EXPECT_EQ(m.AlertText, "Hi <b>there</b>");
  EXPECT_EQ(m.AlertEncrypted, 1);

  // Now the stranger gets through. The "forged" mail below keeps the default mailer header, so
  // despite its text it counts as a normal message from Bob, and the queue grows from 1 to 3.
  gAccounts.Item("A1")->AccountMessagesAll = 1;
  frmMain().MessageReceive(subject, Msg("Bob Contact <eve@x.test>", subject, "from eve"), "A1");
  frmMain().MessageReceive(subject, Msg("Bob <bob@b.test>", subject, "forged"), "A1");
  ASSERT_EQ(gMessageQueue.size(), 3u);
  // A stranger's display name never shows: the window names the address.
  EXPECT_EQ(gMessageQueue[1].AlertFromEmail, "eve@x.test");
  EXPECT_EQ(gMessageQueue[1].AlertFromName, "");
  // An oversized text is cut.
  frmMain().MessageReceive(subject, Msg("bob@b.test", subject, std::string(200000, 'x')), "A1");
  ASSERT_EQ(gMessageQueue.size(), 4u);
  EXPECT_EQ(gMessageQueue[3].AlertText.size(), kMaxReceivedText);
}

TEST_F(MessagesTest, WaitingMessagesShowOnceTheWindowIsShownOldestFirst) {
  const std::string subject = SystemSubject(SystemKind::Message);
  for (const char* text : {"one", "two", "three"}) MessageReceive(subject, Msg("bob@b.test", subject, text), "A1");
  // A hidden main window holds delivery back without losing anything: the three messages stay
  // counted in gMessagesPending.
  gMainVisible = 0;
  tmrMessagesTimer();
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(gMessagesPending, 3);
  gMainVisible = 1;
  gReady = 0;  // a long command runs
  tmrMessagesTimer();
  EXPECT_TRUE(shown_.empty());
  gReady = 1;
  tmrMessagesTimer();
  ASSERT_EQ(shown_.size(), 3u);
  EXPECT_EQ(shown_[0].AlertText, "one");
  EXPECT_EQ(shown_[2].AlertText, "three");
  EXPECT_EQ(gMessagesPending, 0);
  // Delivery must leave gReady at 1; at 0 the next timer step would show nothing, as checked
  // above.
  EXPECT_EQ(gReady, 1);
}

TEST_F(MessagesTest, InstantMessagesToContactsAndGroups) {
  auto carol = AddContact("C2", "A1", "carol@c.test", "Carol");
  carol->ContactZovazod = 1;
  auto dave = AddContact("C3", "A1", "dave@d.test", "Dave");  // does not use the program
  // Both members who use the program ask for encryption, so the unencrypted group letter below
  // cannot be put down to their own settings.
  bob_->ContactEncryption = 1;
  carol->ContactEncryption = 1;
  auto g = std::make_shared<clsGroup>();
  g->GroupKey = "G1";
  g->GroupAccountKey = "A1";
  g->GroupName = "Team";
  // Dave is in the group too, which lets the test see that a group's address list leaves out
  // members who do not use the program.
  for (const char* k : {"C1", "C2", "C3"}) {
    clsGroupItem item;
    item.ContactKey = k;
    g->GroupItems.Add(std::make_shared<clsGroupItem>(item));
  }
  gGroups.Add(g);
  controls::ListView list;
  list.Add("C1", "Bob")->Tag = "Contact";
  list.Add("G1", "Team")->Tag = "Group";
  list.Add("C3", "Dave")->Tag = "Contact";
  for (int32_t i = 1; i <= 3; ++i) list.Item(i)->Selected = true;
  // With true, each of the three selected rows gives a target, the group counting as one; with
  // false the same selection gives a single target. Dave's own row still counts, although the
  // group leaves him out.
  auto every = MessageTargets(list, true);
  ASSERT_EQ(every.size(), 3u);
  EXPECT_EQ(MessageTargets(list, false).size(), 1u);
  EXPECT_EQ(every[1].to, "bob@b.test; carol@c.test");
  EXPECT_EQ(every[1].name, "Team");
  dave->ContactAccountKey = "";
  EXPECT_EQ(MessageTargets(list, true).size(), 2u) << "a contact without a mailbox gets no window";

  // The address string goes in just as MessageTargets built it, so the "; " between addresses has
  // to be understood by QueueInstantMessage. Changing the separator on one side breaks group
  // messages.
  ASSERT_TRUE(QueueInstantMessage("A1", every[1].to, "Line one\r\nLine two"));
  // An empty message is still queued, unlike an empty chat line, and makes the second letter.
  ASSERT_TRUE(QueueInstantMessage("A1", "bob@b.test", ""));
  auto sent = Letters(SystemSubject(SystemKind::Message));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]->LetterEncrypted, 0) << "a group message is never encrypted";
  EXPECT_EQ(sent[0]->LetterBodyText, "Line one\r\nLine two");
  EXPECT_EQ(sent[1]->LetterEncrypted, 1);
  // One mail with every member who uses the program as its own recipient.
  MailMessage file;
  ASSERT_EQ(file.ReadXmlFile(gDataPath + sent[0]->LetterFile), 1);
  ASSERT_EQ(file.ToCount(), 2);
  EXPECT_EQ(file.ToAddressAt(0) + "," + file.ToAddressAt(1), "bob@b.test,carol@c.test");
  EXPECT_EQ(file.HeaderValue("CKX-MySendEncrypted"), "0");
}

TEST_F(MessagesTest, ChatLinesOnlyFromContactsOneWindowPerContactTakenInOrder) {
  // The subject carries a reply prefix and is in lower case; chat lines that arrive this way must
  // still be queued.
  const std::string subject = "Re: " + ToLowerAscii(SystemSubject(SystemKind::Chat));
  gAccounts.Item("A1")->AccountMessagesAll = 1;  // still no chat from strangers
  frmMain().ChatReceive(Msg("eve@x.test", subject, "hello"), "A1");
  frmMain().ChatReceive(Msg("bob@b.test", subject, "forged", "", ""), "A1");
  EXPECT_TRUE(gChatQueue.empty());
  EXPECT_TRUE(chats_.empty());

  frmMain().ChatReceive(Msg("bob@b.test", subject, "first\r\nline"), "A1");
  ASSERT_EQ(chats_.size(), 1u);
  EXPECT_EQ(chats_[0], "A1|bob@b.test|Bob");
  // The openChat recorder opens nothing, so the test sets the mark itself. With it set, further
  // lines from Bob only join the queue.
  SetInChat("A1", "bob@b.test", 1);  // the window opened
  frmMain().ChatReceive(Msg("bob@b.test", subject, "second"), "A1");
  // Bob's address in capitals is still accepted as the contact's, so this becomes the third queued
  // line.
  frmMain().ChatReceive(Msg("BOB@b.test", subject, "other case"), "A1");
  EXPECT_EQ(chats_.size(), 1u) << "no second window while one is open";
  ASSERT_EQ(gChatQueue.size(), 3u);

  // Taking a line removes it from the queue and drops its line breaks, so "first\r\nline" comes
  // out as "firstline". Lines match on mailbox and exact address: the two taken here leave one of
  // three, and the two failed takes after them remove nothing.
  EXPECT_EQ(ChatTakeLine("A1", "bob@b.test"), "firstline");
  EXPECT_EQ(ChatTakeLine("A1", "bob@b.test"), "second");
  EXPECT_EQ(ChatTakeLine("A1", "bob@b.test"), std::nullopt) << "another letter case is another window's";
  EXPECT_EQ(ChatTakeLine("A2", "BOB@b.test"), std::nullopt);
  EXPECT_EQ(gChatQueue.size(), 1u);
}

TEST_F(MessagesTest, TypedChatLinesAreSentOnOneLineEncryptedWithTheMark) {
  // Only a line break was typed, so no text remains and nothing is queued; the count of two
  // letters below confirms it.
  EXPECT_EQ(QueueChatLine("A1", "bob@b.test", "\r\n"), std::nullopt);
  EXPECT_EQ(QueueChatLine("A1", "bob@b.test", "two\r\nparts")->shown, "twoparts");
  bob_->ContactEncryption = 1;
  EXPECT_EQ(QueueChatLine("A1", "bob@b.test", "secret")->shown, "secret");
  auto sent = Letters("#Veltrane Chat#");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]->LetterBodyText, "twoparts");
  EXPECT_EQ(sent[0]->LetterEncrypted, 0);
  // The "(e) " mark goes only into the letter's text; the shown line returned to the window stays
  // as typed.
  EXPECT_EQ(sent[1]->LetterBodyText, "(e) secret");
  EXPECT_EQ(sent[1]->LetterEncrypted, 1);
  EXPECT_EQ(sent[1]->LetterTimeString.size(), 14u);
}

}  // namespace
}  // namespace vt::test
