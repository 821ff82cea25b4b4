// The pass that recounts every 5 seconds what waits in each mailbox and folder: unread
// counts and bold captions, the flagged picture of folders holding priority or alert mail,
// the Sent and Drafts counts, what a collapsed branch holds shown on its outermost
// collapsed ancestor, and the tray's state and unread number.
#pragma once
#include <cstdint>

namespace vt {

class MainWindow;

struct TrayState {
  int16_t alert = 0;    // 1 unread mail to signal, -1 polling trouble, 0 quiet
  int32_t unreads = 0;  // unread mails anywhere
};

// One pass over the records and the tree of the window (the caller checks the ready flag).
TrayState FolderCountsPass(MainWindow& w);
// The outermost collapsed ancestor of a node; -1 when every ancestor is expanded or the
// node is a top node.
int32_t FoldersCollapsedAncestor(MainWindow& w, int32_t node);
// Bold and the flagged picture of nodes inside collapsed branches go onto the branch.
void FoldersPropagateToCollapsed(MainWindow& w);

}  // namespace vt
