/*
 * Turns the tray's alert state and its two counts into one line of text, testing the negative
 * alerts before looking at unread mails.
 */
#include "ui/tray/tray_tip.h"

namespace vt {

std::string TrayTipText(int16_t trayAlert, int32_t unreads, int32_t messagesPending) {
  // The two negative alerts win over the unread count: with -1 and 3 unread mails the tip names
  // the polling problem and not the 3 mails.
  if (trayAlert == -1) return "Problems encountered when polling for mail";
  if (trayAlert == -2)
    return std::to_string(messagesPending) + (messagesPending > 1 ? " new messages" : " new message");
  if (unreads == 0) return "No new emails";
  return std::to_string(unreads) + (unreads == 1 ? " new email" : " new emails");
}

}  // namespace vt
