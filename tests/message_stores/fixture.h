// A fresh data folder and empty collections for each test, with mailbox "A1" (folders
// "F1" and its child "F2") and mailbox "A2".
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/globals.h"
#include "models/main_window.h"
#include "records/globals.h"
#include "records/record_text.h"
#include "tests/support/world.h"

namespace vt::test {

class MessageStoreTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    MakeDataFolder("Attachments");
    AddMailbox("A1", "A1");
    AddMailbox("A2", "A2");
    AddFolder("F1", "A1", "F1");
    AddFolder("F2", "A1", "F2", kUserFolder, "F1");
  }

  static void Select(const std::string& key) {
    frmMain().folderTree.nodes.Select(frmMain().folderTree.nodes.FindKey(key));
  }
  // Marks the message list's column (1-based) as the sort column.
  static void MarkInboxColumn(int column) {
    auto& h = frmMain().messageList.rows.ColumnHeaders;
    h.assign(7, {});
    if (column > 0) h[static_cast<std::size_t>(column - 1)].Tag = "1";
  }
  static void WriteData(const std::string& name, const std::string& text = "x") {
    std::ofstream(gDataPath + name, std::ios::binary) << text;
  }
  static bool DataExists(const std::string& name) { return std::filesystem::exists(gDataPath + name); }
};

}  // namespace vt::test
