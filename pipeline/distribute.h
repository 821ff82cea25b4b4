// Distribution of one received message: send results and the messages between
// installations go to their receivers; everything else is stored, filed, screened and
// either quarantined or kept (alerted, forwarded, answered, unzipped).
#pragma once
#include <string>

namespace vt {

class MailMessage;

// sendResults: the message came from the transfer program's send-result file.
// False when the message could not be written into the store (a full disk): nothing of it
// was kept, and the caller keeps it to distribute it again later.
bool MailDistributeEmail(MailMessage& message, const std::string& accountKey, bool sendResults = false);

// Time spent in each stage of the distribution (seconds), for the benchmark.
struct DistributeProfile {
  bool enabled = false;
  double load = 0, recognise = 0, store = 0, filing = 0, screening = 0, keep = 0, quarantine = 0;
};
extern DistributeProfile gDistributeProfile;

}  // namespace vt
