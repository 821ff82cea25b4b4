#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/controls/controls.h"

using vt::controls::ListView;
using vt::controls::Node;
using vt::controls::TreeView;

namespace {
std::vector<std::string> Keys(const TreeView& tv, const std::vector<int32_t>& idx) {
  std::vector<std::string> out;
  for (int32_t i : idx) out.push_back(tv.Item(i)->Key);
  return out;
}
std::vector<std::string> AllKeys(const TreeView& tv) {
  std::vector<std::string> out;
  for (int32_t i = 1; i <= tv.count(); ++i) out.push_back(tv.Item(i)->Key);
  return out;
}
using Keys_t = std::vector<std::string>;
}  // namespace

// Mailbox A with Trash, Sent, Drafts and a user folder "Work" holding "Old"; mailbox B.
TEST(TreeModel, OrderSortingAndSubtreeRemoval) {
  TreeView tv;
  int32_t a = tv.Add(-1, "A", "My Mailbox", "mailbox");
  int32_t trash = tv.Add(a, "T", "Trash");
  int32_t sent = tv.Add(a, "S", "Sent");
  int32_t work = tv.Add(a, "W", "Work");
  int32_t old = tv.Add(work, "O", "Old");
  int32_t drafts = tv.Add(a, "D", "Drafts");
  int32_t b = tv.Add(-1, "B", "Another");
  EXPECT_EQ(AllKeys(tv), (Keys_t{"A", "T", "S", "W", "O", "D", "B"}));  // numbered as added
  EXPECT_EQ((std::vector<int32_t>{a, trash, sent, work, old, drafts, b}), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(tv.Add(a, "W", "dup"), -1);      // a key already present
  EXPECT_EQ(tv.Add(99, "X", "orphan"), -1);  // no such parent
  EXPECT_EQ(tv.FindKey("O"), old);
  EXPECT_EQ(tv.FindKey("none"), -1);
  EXPECT_EQ(tv.Item(old)->Parent, work);
  EXPECT_EQ(tv.Item(a)->SelectedImage, "mailbox");
  EXPECT_TRUE(tv.IsBelow(old, a));
  EXPECT_FALSE(tv.IsBelow(a, old));

  // Sorting a level by text, with the special folders last (as the folder sort does), changes
  // the display order only: every index stays.
  auto sortText = [](const Node& n) {
    if (n.Text == "Trash") return std::string("ZZZZZZ");
    if (n.Text == "Sent") return std::string("ZZZZZ");
    if (n.Text == "Drafts") return std::string("ZZZZ");
    return n.Text;
  };
  auto less = [&](const Node& x, const Node& y) { return sortText(x) < sortText(y); };
  tv.SortChildren(-1, less);
  tv.SortChildren(a, less);
  EXPECT_EQ(Keys(tv, tv.Children(-1)), (Keys_t{"B", "A"}));
  EXPECT_EQ(Keys(tv, tv.Children(a)), (Keys_t{"W", "D", "S", "T"}));
  EXPECT_EQ(AllKeys(tv), (Keys_t{"A", "T", "S", "W", "O", "D", "B"}));
  EXPECT_EQ(tv.FindKey("D"), drafts);

  // Moving a node under its own child is refused; under another mailbox it takes its subtree.
  EXPECT_FALSE(tv.SetParent(work, old));
  EXPECT_TRUE(tv.SetParent(work, b));
  EXPECT_EQ(Keys(tv, tv.Children(b)), (Keys_t{"W"}));
  EXPECT_TRUE(tv.IsBelow(old, b));
  EXPECT_TRUE(tv.SetParent(work, a));

  // Removing a node takes the nodes below it; the others keep their order and the
  // selection follows its node.
  tv.Select(tv.FindKey("D"));
  tv.Item(tv.FindKey("S"))->Expanded = true;
  ASSERT_TRUE(tv.Remove(work));
  EXPECT_EQ(AllKeys(tv), (Keys_t{"A", "T", "S", "D", "B"}));
  EXPECT_EQ(tv.FindKey("O"), -1);
  EXPECT_EQ(tv.Item(tv.SelectedItem())->Key, "D");
  EXPECT_TRUE(tv.Item(tv.FindKey("S"))->Expanded);
  EXPECT_EQ(tv.Item(tv.FindKey("D"))->Parent, tv.FindKey("A"));
  EXPECT_EQ(Keys(tv, tv.Children(tv.FindKey("A"))), (Keys_t{"D", "S", "T"}));

  ASSERT_TRUE(tv.Remove(tv.FindKey("A")));
  EXPECT_EQ(AllKeys(tv), (Keys_t{"B"}));
  EXPECT_EQ(tv.SelectedItem(), -1);
  EXPECT_FALSE(tv.Remove(5));
  EXPECT_EQ(tv.Add(-1, "A", "again"), 2);  // a removed key may come back
}

TEST(ListModel, RowsKeysAndSortByColumn) {
  ListView lv;
  struct Row {
    const char* key;
    const char* text;
    const char* subject;
  } rows[] = {{"Mail3x.xml", "3", "b"}, {"Mail1x.xml", "1", "c"}, {"Mail2x.xml", "2", "a"}};
  for (const auto& r : rows) {
    auto* item = lv.Add(r.key, r.text);
    ASSERT_NE(item, nullptr);
    item->SetSubItem(3, r.subject);
    item->Tag = "Mail";
  }
  EXPECT_EQ(lv.Add("Mail1x.xml", "dup"), nullptr);
  EXPECT_EQ(lv.Item(1)->ColumnText(4), "b");
  EXPECT_EQ(lv.Item(1)->ColumnText(9), "");
  auto keys = [&] {
    std::string s;
    for (int32_t i = 1; i <= lv.count(); ++i) s += lv.Item(i)->Key.substr(4, 1);
    return s;
  };
  struct Sort {
    int32_t column;
    bool descending;
    const char* want;
  } sorts[] = {{1, false, "123"}, {1, true, "321"}, {4, false, "231"}, {4, true, "132"}};
  for (const auto& s : sorts) {
    lv.SortKey = s.column;
    lv.SortDescending = s.descending;
    lv.Sort();
    EXPECT_EQ(keys(), s.want) << s.column << s.descending;
    for (int32_t i = 1; i <= lv.count(); ++i) EXPECT_EQ(lv.IndexOf(lv.Item(i)->Key), i);
  }
  lv.SelectOnly(2);
  EXPECT_EQ(lv.SelectedCount(), 1);
  EXPECT_EQ(lv.FirstSelected(), 2);
  EXPECT_TRUE(lv.RemoveKey("Mail3x.xml"));
  EXPECT_FALSE(lv.RemoveKey("Mail3x.xml"));
  EXPECT_EQ(keys(), "12");
  EXPECT_EQ(lv.FindKey("Mail2x.xml")->Text, "2");

  vt::controls::ImageList iml;
  EXPECT_EQ(iml.Add("mail"), 1);
  EXPECT_EQ(iml.Add("flagged"), 2);
  EXPECT_EQ(iml.Add("mail"), 1);
  EXPECT_EQ(iml.IndexOf("flagged"), 2);
  EXPECT_EQ(iml.IndexOf("banned"), -1);

  vt::controls::StatusBar sb;
  for (const char* k : {"message", "progress", "items", "security", "status"}) sb.Add(k);
  sb.SetText("items", "3 items");
  EXPECT_EQ(sb.Text("items"), "3 items");
  EXPECT_EQ(sb.Item(3)->Key, "items");
  EXPECT_EQ(sb.Item("none"), nullptr);
}

// Rows added at the end and in the middle, with and without keys, removed by position and by
// key, sorted and cleared: every key keeps finding its own row, checked against a plain list.
TEST(ListModel, KeysFollowTheirRowsThroughInsertsRemovalsAndSorts) {
  ListView lv;
  std::vector<std::string> model;  // the rows' keys in order ("" for a row without one)
  // Every other round holds its removals: a row taken out stays in its place (held) until
  // the round ends, and the rows leave together with one reset.
  std::vector<bool> held;
  int resets = 0;
  lv.AddListener([&](const vt::controls::Change& c, bool about) {
    if (c.kind == vt::controls::Change::Reset && !about) ++resets;
  });
  auto check = [&] {
    ASSERT_EQ(lv.count(), static_cast<int32_t>(model.size()));
    for (std::size_t i = 0; i < model.size(); ++i) {
      ASSERT_EQ(lv.Item(static_cast<int32_t>(i) + 1)->Key, model[i]);
      if (model[i].empty()) continue;
      if (held[i]) {
        ASSERT_EQ(lv.IndexOf(model[i]), -1) << model[i];
        continue;
      }
      ASSERT_EQ(lv.IndexOf(model[i]), static_cast<int32_t>(i) + 1) << model[i];
      ASSERT_EQ(lv.FindKey(model[i]), lv.Item(static_cast<int32_t>(i) + 1));
    }
  };
  auto take = [&](std::size_t i) {
    model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
    held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
  };
  std::mt19937 rng(5);
  int next = 0;
  for (int round = 0; round < 40; ++round) {
    const bool holding = round % 2 == 1;
    if (holding) lv.HoldRemovals();
    for (int step = 0; step < 150; ++step) {
      const int op = std::uniform_int_distribution<int>(0, 9)(rng);
      const auto n = static_cast<int32_t>(model.size());
      if (op < 5 || n == 0) {
        const std::string key = op == 0 ? "" : "Mail" + std::to_string(next++) + "x.xml";
        const int32_t position = op % 2 == 0 || n == 0 ? -1 : std::uniform_int_distribution<int32_t>(1, n)(rng);
        ASSERT_NE(lv.Add(key, std::to_string(next * 7919 % 1000), position), nullptr);
        held.insert(position < 0 ? held.end() : held.begin() + (position - 1), false);
        model.insert(position < 0 ? model.end() : model.begin() + (position - 1), key);
      } else if (op < 6) {
        const std::size_t i = std::uniform_int_distribution<std::size_t>(0, model.size() - 1)(rng);
        const std::string& taken = model[i];
        if (!taken.empty() && !held[i]) {  // a held row's key is free again
          EXPECT_EQ(lv.Add(taken, "dup", 1), nullptr);
        }
      } else if (op < 8) {
        const int32_t position = std::uniform_int_distribution<int32_t>(1, n)(rng);
        const auto i = static_cast<std::size_t>(position - 1);
        ASSERT_EQ(lv.Remove(position), !held[i]);  // a held row is taken out once
        if (holding)
          held[i] = true;
        else
          take(i);
      } else {
        const std::string key = model[std::uniform_int_distribution<std::size_t>(0, model.size() - 1)(rng)];
        if (key.empty()) continue;
        const auto i = static_cast<std::size_t>(std::find(model.begin(), model.end(), key) - model.begin());
        ASSERT_EQ(lv.RemoveKey(key), !held[i]);
        EXPECT_EQ(lv.IndexOf(key), -1);
        if (holding)
          held[i] = true;
        else
          take(i);
      }
    }
    if (holding) {
      check();
      if (HasFatalFailure()) return;
      const int before = resets;
      lv.ReleaseRemovals();
      EXPECT_EQ(resets, before + (std::count(held.begin(), held.end(), true) > 0 ? 1 : 0));
      for (std::size_t i = model.size(); i-- > 0;)
        if (held[i]) take(i);
    }
    if (round % 5 == 2) {
      lv.SortKey = 1;
      lv.SortDescending = false;
      lv.Sort();
      model.clear();
      for (int32_t i = 1; i <= lv.count(); ++i) model.push_back(lv.Item(i)->Key);
      held.assign(model.size(), false);
      for (std::size_t i = 1; i < model.size(); ++i)
        ASSERT_LE(lv.Item(static_cast<int32_t>(i))->Text, lv.Item(static_cast<int32_t>(i) + 1)->Text);
    }
    check();
    if (HasFatalFailure()) return;
    if (round == 20) {
      lv.Clear();
      model.clear();
      held.clear();
      EXPECT_EQ(lv.IndexOf("Mail1x.xml"), -1);
    }
  }
}

// Icon keys are shared names and rarely used texts are made on first write: both must still
// read, compare and copy like the plain texts they stand for.
// The sort orders rows exactly as a stable sort on the texts as byte strings: texts around
// sixteen bytes long (the part compared first), equal texts, bytes above 0x7F and zero
// bytes, in both directions and on a column of sub-items.
TEST(ListModel, SortOrdersAsAStableSortOfTheTexts) {
  std::mt19937 rng(11);
  const std::string alphabet("ab\0\x7f\x80\xff 9", 8);
  ListView lv;
  std::vector<std::pair<std::string, std::string>> rows;  // key, text
  for (int i = 0; i < 600; ++i) {
    std::string text(std::uniform_int_distribution<std::size_t>(0, 20)(rng), 'a');
    for (char& c : text) c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)];
    const std::string key = "K" + std::to_string(i);
    rows.emplace_back(key, text);
    lv.Add(key, text)->SetSubItem(1, text);
  }
  for (int32_t column : {1, 2}) {
    for (bool descending : {false, true}) {
      // Both from the order the previous sort left, as the list's own.
      std::vector<std::pair<std::string, std::string>> want;
      for (int32_t i = 1; i <= lv.count(); ++i) want.emplace_back(lv.Item(i)->Key, lv.Item(i)->Text);
      std::stable_sort(want.begin(), want.end(), [descending](const auto& a, const auto& b) {
        return descending ? b.second < a.second : a.second < b.second;
      });
      lv.SortKey = column;
      lv.SortDescending = descending;
      lv.Sort();
      for (std::size_t i = 0; i < want.size(); ++i) {
        const auto position = static_cast<int32_t>(i) + 1;
        ASSERT_EQ(lv.Item(position)->Key, want[i].first) << column << descending << i;
        ASSERT_EQ(lv.IndexOf(want[i].first), position);
      }
    }
  }
}

TEST(ListModel, IconKeysAndRareTextsReadLikeTexts) {
  using vt::controls::IconKey;
  using vt::controls::ListItem;
  const std::string built = std::string("flag") + "ged";  // a name made at run time, not a literal
  IconKey a = "flagged", b = built, none;
  EXPECT_EQ(a, b);
  EXPECT_EQ(&a.str(), &b.str()) << "one name, one copy";
  EXPECT_NE(a, IconKey("paperclip"));
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none, "");
  EXPECT_EQ(IconKey(""), none);

  ListItem row;
  row.SubItemIcons.resize(3);
  row.SubItemIcons[1] = built;
  EXPECT_EQ(row.SubItemIcons[1], "flagged");
  EXPECT_TRUE(row.SubItemIcons[0].empty());
  const std::string& shown = row.SubItemIcons[1];
  EXPECT_EQ(shown, "flagged");

  row.ToolTip = "1,234 bytes";
  ListItem copy = row;
  row.ToolTip = "5 bytes";
  EXPECT_EQ(copy.ToolTip, "1,234 bytes") << "a copied row keeps its own tip";
  EXPECT_EQ(row.ToolTip, "5 bytes");
  row.ToolTip = "";
  EXPECT_TRUE(row.ToolTip.empty());
  EXPECT_EQ(row.ToolTip.str(), "");
  copy = row;
  EXPECT_TRUE(copy.ToolTip.empty());

  // Sub-item texts: none held until set or first read, then the row's own.
  EXPECT_TRUE(row.SubItems.empty());
  EXPECT_EQ(row.ColumnText(2), "");
  row.SetSubItem(3, "c");
  EXPECT_EQ(row.SubItems.size(), 3u);
  EXPECT_EQ(row.ColumnText(4), "c");
  EXPECT_EQ(row.ColumnText(2), "");
  row.SubItems = {"a", "b"};
  copy = row;
  row.SubItems[0] = "z";
  EXPECT_EQ(copy.ColumnText(2), "a") << "a copied row keeps its own texts";
  EXPECT_EQ(row.ColumnText(2), "z");
  row.SubItems.resize(0);
  EXPECT_TRUE(row.SubItems.empty());
  row.MakeSubItems = [](const ListItem&, std::vector<std::string>& texts) { texts = {"made", "here"}; };
  EXPECT_EQ(row.ColumnText(3), "here") << "made on first read";
  row.SetSubItem(1, "set");
  EXPECT_EQ(row.ColumnText(2), "set");
  EXPECT_EQ(row.ColumnText(3), "here");
}

// Rows added unmade (the record alone, as the contacts pane adds half a million) are made
// only when a caller asks for one; keys, texts, selection, sorts, moves and removals read
// them unmade, and a made row reads as its record.
TEST(ListModel, UnmadeRowsAreMadeOnlyWhenAskedFor) {
  struct Rec {
    std::string key, text;
  };
  static const vt::controls::RowMaker maker{[](const void* r) {
                                              return std::string_view(static_cast<const Rec*>(r)->key);
                                            },
                                            [](const void* r, vt::controls::ListItem& row) {
                                              row.Text = static_cast<const Rec*>(r)->text;
                                              row.Tag = "Made";
                                            },
                                            [](const void* r, int32_t column) {
                                              return column == 1 ? static_cast<const Rec*>(r)->text : std::string();
                                            }};
  ListView lv;
  lv.SetRowMaker(&maker);
  for (const char* t : {"d", "b", "a", "c"})
    ASSERT_TRUE(lv.AddUnmade(std::make_shared<Rec>(Rec{std::string("k") + t, t})));
  EXPECT_FALSE(lv.AddUnmade(std::make_shared<Rec>(Rec{"kb", "again"}))) << "a taken key";
  lv.Add("plain", "e");
  auto order = [&] {
    std::string s;
    for (int32_t i = 1; i <= lv.count(); ++i) s += lv.Text(i, 1);
    return s;
  };
  auto made = [&] {
    std::string s;
    for (int32_t i = 1; i <= lv.count(); ++i) s += lv.IsMade(i) ? "+" : "-";
    return s;
  };
  EXPECT_EQ(order(), "dbace");
  EXPECT_EQ(lv.IndexOf("ka"), 3);
  EXPECT_EQ(lv.SelectedCount(), 0);
  lv.Move(3, 1);
  EXPECT_EQ(order(), "adbce");
  lv.Move(1, 4);
  EXPECT_EQ(order(), "dbcae");
  lv.Arrange({4, 2, 3, 1, 5});
  EXPECT_EQ(order(), "abcde");
  lv.Arrange({1, 1, 2, 3, 4});  // not every row once: nothing moves
  EXPECT_EQ(order(), "abcde");
  lv.SortDescending = true;
  lv.Sort();
  EXPECT_EQ(order(), "edcba");
  for (const char* key : {"ka", "kb", "kc", "kd", "plain"})
    EXPECT_EQ(lv.Text(lv.IndexOf(key), 1), key == std::string("plain") ? "e" : std::string(key + 1)) << key;
  EXPECT_EQ(made(), "+----") << "nothing above made a row";
  const vt::controls::ListItem* b = lv.FindKey("kb");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Text, "b");
  EXPECT_EQ(b->Tag, "Made");
  EXPECT_EQ(static_cast<const Rec*>(b->Data.get())->key, "kb") << "the row holds its record";
  lv.SelectOnly(lv.IndexOf("kc"));
  EXPECT_EQ(made(), "+-++-");
  EXPECT_TRUE(lv.IsSelected(3));
  EXPECT_EQ(lv.FirstSelected(), 3);
  EXPECT_TRUE(lv.Remove(2));  // kd, unmade
  EXPECT_EQ(order(), "ecba");
  EXPECT_EQ(lv.IndexOf("kd"), -1);
  EXPECT_EQ(lv.IndexOf("kc"), 2);
  EXPECT_EQ(lv.IndexOf("ka"), 4);
}

// A fill of unmade rows (a folder click in the contacts pane) reads no record and counts no
// reference in one: the owner it is given keeps the records while the list has rows of the
// fill, and a row made from one shares that owner, so the record outlives the next fill
// while the made row is held.
TEST(ListModel, AFillReadsNoRecordAndItsOwnerKeepsTheRecords) {
  struct Rec {
    std::string key;
  };
  static int keysRead = 0;
  static const vt::controls::RowMaker maker{[](const void* r) {
                                              ++keysRead;
                                              return std::string_view(static_cast<const Rec*>(r)->key);
                                            },
                                            [](const void* r, vt::controls::ListItem& row) {
                                              row.Text = static_cast<const Rec*>(r)->key;
                                            },
                                            nullptr};
  ListView lv;
  lv.SetRowMaker(&maker);
  auto records = std::make_shared<std::vector<Rec>>(std::vector<Rec>{{"a"}, {"b"}, {"c"}});
  std::weak_ptr<const void> owner = records;
  const std::vector<const void*> shown = {&(*records)[2], &(*records)[0]};
  std::vector<int> resets;
  lv.AddListener([&](const vt::controls::Change& c, bool about) {
    if (!about) resets.push_back(c.kind == vt::controls::Change::Reset);
  });
  keysRead = 0;
  lv.FillUnmade(std::move(records), shown, 3);
  EXPECT_EQ(keysRead, 0) << "the fill read a record";
  EXPECT_EQ(resets, std::vector<int>{1});
  EXPECT_FALSE(owner.expired()) << "the list keeps the records";
  EXPECT_EQ(lv.RecordAt(1), shown[0]);
  EXPECT_EQ(lv.IndexOf("a"), 2);  // the key index, made at the first look-up
  std::shared_ptr<const void> data = lv.Item(2)->Data;
  EXPECT_EQ(data.get(), shown[1]);
  lv.Clear();
  EXPECT_FALSE(owner.expired()) << "a made row's record was freed with the list's rows";
  EXPECT_EQ(static_cast<const Rec*>(data.get())->key, "a");
  data.reset();
  EXPECT_TRUE(owner.expired());
  lv.FillUnmade(std::make_shared<int>(0), {});
  EXPECT_EQ(lv.count(), 0);
}

// A row's cell icons are held in the row: the list must act like the vector it replaces and
// refuse, not drop, icons beyond its room.
TEST(ListModel, CellIconsActLikeAShortVector) {
  using Icons = vt::controls::CellIcons;
  auto shown = [](const Icons& icons) {
    std::string s = std::to_string(icons.size()) + ":";
    for (std::size_t i = 0; i < icons.size(); ++i) s += (i ? "," : "") + icons[i].str();
    return s;
  };
  Icons icons;
  struct Step {
    const char* what;
    std::function<void()> run;
    const char* want;
  } steps[] = {
      {"new", [] {}, "0:"},
      {"grow", [&] { icons.resize(3); }, "3:,,"},
      {"set", [&] { icons[1] = "flagged"; }, "3:,flagged,"},
      {"shrink keeps the rest", [&] { icons.resize(2); }, "2:,flagged"},
      {"shrink past it", [&] { icons.resize(1); }, "1:"},
      {"grow again shows no old icon", [&] { icons.resize(4); }, "4:,,,"},
      {"assign",
       [&] {
         icons.assign({"a", "b", "c", "d"});
       },
       "4:a,b,c,d"},
      {"shorter list", [&] { icons = {"x"}; }, "1:x"},
      {"cut entries are reset", [&] { icons.resize(4); }, "4:x,,,"},
      {"clear", [&] { icons.clear(); }, "0:"},
      {"push", [&] { icons.push_back("y"); }, "1:y"},
  };
  for (const auto& s : steps) {
    s.run();
    EXPECT_EQ(shown(icons), s.want) << s.what;
  }

  icons = {"a", "b", "c", "d"};
  EXPECT_THROW(icons.resize(5), std::length_error);
  EXPECT_THROW(icons.push_back("e"), std::length_error);
  EXPECT_THROW((icons = {"1", "2", "3", "4", "5"}), std::length_error);
  EXPECT_EQ(shown(icons), "4:a,b,c,d") << "a refused change leaves the icons as they were";
  EXPECT_EQ(icons.at(3), "d");
  icons.resize(2);
  EXPECT_THROW((void)icons.at(2), std::out_of_range);
  EXPECT_EQ(icons, (Icons{"a", "b"}));
  EXPECT_EQ(std::vector<std::string>(icons.begin(), icons.end()), (std::vector<std::string>{"a", "b"}));
  EXPECT_NE(icons, (Icons{"a", "b", ""}));
}

// A row's tag is a shared name when written in the code and the row's own copy otherwise:
// both read, compare, copy and move like the text.
TEST(ListModel, RowTagsShareNamesAndOwnOtherTexts) {
  using vt::controls::IconKey;
  using vt::controls::ListItem;
  using vt::controls::RowTag;
  ListItem a, b;
  a.Tag = "Mail";
  b.Tag = IconKey("Mail");
  EXPECT_EQ(a.Tag, "Mail");
  EXPECT_EQ(&a.Tag.str(), &b.Tag.str()) << "one name, one copy";
  EXPECT_EQ(a.Tag, b.Tag);

  std::string account = "acct" + std::to_string(7);
  a.Tag = account;  // a text from the data
  account = "other";
  EXPECT_EQ(a.Tag, "acct7");
  EXPECT_NE(a.Tag, b.Tag);
  const std::string& read = a.Tag;
  EXPECT_EQ(read, "acct7");
  {
    ListItem copy = a;
    EXPECT_EQ(copy.Tag, "acct7");
    EXPECT_NE(&copy.Tag.str(), &a.Tag.str()) << "a copied row owns its own text";
    copy.Tag = "Letter";
  }
  EXPECT_EQ(a.Tag, "acct7") << "the copy went; the row's text stays";
  a.Tag = a.Tag.str();  // from its own text
  EXPECT_EQ(a.Tag, "acct7");
  const RowTag& same = a.Tag;
  a.Tag = same;
  EXPECT_EQ(a.Tag, "acct7");
  RowTag moved = std::move(a.Tag);
  EXPECT_EQ(moved, "acct7");
  EXPECT_TRUE(a.Tag.empty());
  b.Tag = std::move(moved);
  EXPECT_EQ(b.Tag, "acct7");
  const char* picked = b.Tag.empty() ? "Letter" : "Mail";  // not a literal any more
  b.Tag = picked;
  EXPECT_EQ(b.Tag, "Mail");
  b.Tag = std::string();
  EXPECT_TRUE(b.Tag.empty());
  EXPECT_EQ(b.Tag, "");

  // A list of many rows keeps each row in one small block: the flags and colour sit in the
  // icon list's spare bytes, and writing the icons must leave them be.
  EXPECT_LE(sizeof(ListItem), 168u);
  ListItem row, other;
  row.Bold = row.Selected = true;
  row.ForeColor = 0x123456;
  const vt::controls::CellIcons four{"a", "b", "c", "d"};
  row.SubItemIcons = four;
  other.SubItemIcons = row.SubItemIcons;
  std::swap(row.SubItemIcons, other.SubItemIcons);
  row.SubItemIcons = {"x"};
  row.SubItemIcons.resize(4);
  EXPECT_TRUE(row.Bold && row.Selected);
  EXPECT_EQ(row.ForeColor, 0x123456);
  EXPECT_FALSE(other.Bold || other.Selected);
  EXPECT_EQ(other.ForeColor, 0);
  EXPECT_EQ(other.SubItemIcons, four);
  ListItem copy = row;
  EXPECT_TRUE(copy.Bold && copy.Selected);
  EXPECT_EQ(copy.ForeColor, 0x123456);
  EXPECT_EQ(copy.SubItemIcons[0], "x");
}
