// The hooks through which the main window and the message window reach the responses.
#include "ui/composer/responses.h"
#include "ui/frame/frm_main.h"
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
  frmMail::onReply = respond(Response::Reply);
  frmMail::onReplyAll = respond(Response::ReplyAll);
  frmMail::onForward = respond(Response::Forward);
}

}  // namespace vt::ui
