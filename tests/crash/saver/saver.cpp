// The client's store code in a loop of periodic saves, for the crash tests: loads the data
// folder as the client starts (InitDocument), then, round after round, adds one record of
// each kind and saves every store (SaveDocument) as the periodic save does, and reports
// each finished save on stdout ("saved <round>"). It never ends by itself.
//
// usage: crash_store_saver <data folder> <first round> <rounds to add>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/globals.h"
#include "core/document.h"
#include "models/main_window.h"
#include "records/globals.h"

namespace {

std::string Key(const char* kind, int round) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%05dx", kind, round);
  return buf;
}

void AddRound(int round) {
  using namespace vt;
  const std::string box = gAccounts.Item(1)->AccountKey;
  if (gContacts.FindIndex(Key("C", round)) == -1) {
    auto c = std::make_shared<clsContact>();
    c->SetContactKey(Key("C", round));
    c->ContactAccountKey = box;
    c->SetContactEmail("c" + std::to_string(round) + "@example.test");
    c->SetContactName("Contact " + std::to_string(round));
    gContacts.Add(c);
  }
  if (gFolders.FindIndex(Key("F", round)) == -1) {
    auto f = std::make_shared<clsFolder>();
    f->folderKey = Key("F", round);
    f->FolderAccount = box;
    f->folderName = "Folder " + std::to_string(round);
    gFolders.Add(f);
  }
  const std::string mailFile = "Mail" + Key("M", round) + ".xml";
  if (gMails.FindIndex(mailFile) == -1) {
    auto m = std::make_shared<clsMail>();
    m->MailFile = mailFile;
    m->MailAccount = box;
    m->MailFolder = box;
    m->MailSubject = "Mail of round " + std::to_string(round);
    m->SetMailBody(std::string(2000, 'b'));
    gMails.Add(m);
  }
  const std::string letterFile = "Letter" + Key("L", round) + ".xml";
  if (gLetters.FindIndex(letterFile) == -1) {
    auto l = std::make_shared<clsLetter>();
    l->LetterFile = letterFile;
    l->LetterAccount = box;
    l->LetterFolder = box;
    l->LetterSubject = "Letter of round " + std::to_string(round);
    gLetters.Add(l);
  }
  if (gNotes.FindIndex(Key("N", round)) == -1) {
    auto n = std::make_shared<clsNote>();
    n->NoteKey = Key("N", round);
    n->NoteAccount = box;
    n->NoteFolder = box;
    n->NoteSubject = "Note of round " + std::to_string(round);
    gNotes.Add(n);
  }
  const std::string spamFile = "Spam" + Key("S", round) + ".xml";
  bool found = false;
  for (int32_t i = 1; i <= gSpamLogs.count() && !found; ++i) found = gSpamLogs.Item(i)->SpamXMLFile == spamFile;
  if (!found) {
    auto s = std::make_shared<clsSpamlog>();
    s->SpamAccount = box;
    s->SpamXMLFile = spamFile;
    s->SpamSubject = "Quarantined in round " + std::to_string(round);
    gSpamLogs.Add(s);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  gDataPath = std::string(argv[1]) + "/";
  const int first = std::atoi(argv[2]), rounds = std::atoi(argv[3]);
  vt::SetMainWindow(nullptr);
  vt::InitDocument(vt::frmMain());
  gReady = 1;
  std::printf("loaded\n");
  std::fflush(stdout);
  for (int round = first;; ++round) {
    if (round < first + rounds) AddRound(round);
    vt::SaveTimerTick(vt::frmMain());
    std::printf("saved %d\n", round < first + rounds ? round : first + rounds - 1);
    std::fflush(stdout);
  }
}
