// The client's state once it has started, as the intake and screening tests need it: ready,
// intake and receipts running, screening at level 3 with the given keywords, the default
// banned extensions and the blacklisted domain "evil.test".
#pragma once
#include <string>

#include "base/globals.h"
#include "core/prefs.h"
#include "pipeline/intake.h"
#include "pipeline/receipts.h"
#include "pipeline/screening.h"

namespace vt::test {

inline void ClientReady(const std::string& spamKeywords) {
  gReady = 1;
  gIntakeStopAfter = -1;
  gIntakePrepareFrom = 0;  // every message goes through the reader thread's preparation
  tmrDistributeMailEnabled = true;
  tmrReceiptsEnabled = true;
  gSecurityLevel = 3;
  gSpamKeywords = spamKeywords;
  gBannedExtensions = kDefaultBannedExtensions;
  gBlacklist = "evil.test";
  SpamKeywordsLoad();
}

}  // namespace vt::test
