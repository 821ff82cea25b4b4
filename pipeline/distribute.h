// Distribution of one received message: send results and the messages between
// installations go to their receivers; everything else is stored, filed, screened and
// either quarantined or kept (alerted, forwarded, answered, unzipped).
#pragma once
#include <optional>
#include <string>

namespace vt {

class MailMessage;

// sendResults: the message came from the transfer program's send-result file. Returns the
// name of the file stored for the message (Mail<key>.xml kept, Spam<key>.xml quarantined),
// "" when it leaves none, nothing when its file could not be written (the caller keeps the
// message to try again).
std::optional<std::string> MailDistributeEmail(MailMessage& message, const std::string& accountKey,
                                               bool sendResults = false);

// Time spent in each stage of the distribution (seconds), for the benchmark.
struct DistributeProfile {
  bool enabled = false;
  double load = 0, recognise = 0, store = 0, filing = 0, screening = 0, keep = 0, quarantine = 0;
};
extern DistributeProfile gDistributeProfile;

}  // namespace vt
