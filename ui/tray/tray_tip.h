// The tip of the notification-area icon, from what the icon signals.
#pragma once
#include <cstdint>
#include <string>

namespace vt {

// trayAlert: 0 nothing, > 0 new mail, -1 a problem when polling, -2 instant messages
// waiting. -1: "Problems encountered when polling for mail"; -2: "<n> new message(s)" of
// the waiting messages; otherwise "No new emails", "1 new email", "<n> new emails" of
// the unread mails.
std::string TrayTipText(int16_t trayAlert, int32_t unreads, int32_t messagesPending);

}  // namespace vt
