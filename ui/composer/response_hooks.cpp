// The hooks through which the main window and the message window reach the responses.
#include "ui/composer/responses.h"
#include "ui/frame/frm_main.h"
#include "ui/hooks/window_hooks.h"
#include "ui/viewer/frm_mail.h"

namespace vt::ui {

void InstallResponseHooks(frmMain& window) {
  window.outboxReply = [] { OutboxReply(); };
  window.outboxReplyAll = [] { OutboxReplyAll(); };
  window.outboxForward = [] { OutboxForward(""); };
  window.outboxForwardTo = [](const std::string& address) { OutboxForward(address); };
  window.contactsSendEmail = [] { ContactsSendEmail(); };
  window.favoritesSendEmail = [] { FavoritesSendEmail(); };
  auto respond = [](Response kind) {
    return [kind](frmMail& w) {
      // The response panel shows the new mark at once.
      if (RespondToMessage(kind, w.MailItem, w.Message())) w.ArrangeControls();
    };
  };
  windowHooks().mail.onReply = respond(Response::Reply);
  windowHooks().mail.onReplyAll = respond(Response::ReplyAll);
  windowHooks().mail.onForward = respond(Response::Forward);
}

}  // namespace vt::ui
