// Writes planner data files for the tests, field by field in the order the planner
// itself writes them for a given version.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace vt::test {

// Turns item values into the bytes of a planner file for one chosen version, which decides the
// fields that are written. File() builds a whole file by calling Header, Items and Tail in that
// order. The smaller methods append to the same buffer, so a test can also assemble a partial or
// damaged file piece by piece. Values the chosen version has no field for are dropped silently.
struct PlannerItemSpec {
  std::string key = "K1";
  double date = 45000.5;
  int16_t shared = 0;
  std::string subject = "Subject";
  std::string rich = "{\\rtf1 Body}";
  std::string project = "Project";
  std::string priority = "Task";
  int16_t done = 0;
  int16_t properties = 0;
  int16_t hasDate = 1;
  int16_t hasTime = 0;
  double start = 45100;
  std::string repeat = "None";
  int16_t duration = 0;
  std::string reminder;
  double nextAlarm = 0;
  int32_t background = 0xC0FFC0;
  std::string webUrl;
  int16_t active = 0;
  std::string webUser = "user", webPassword = "secret";
  int16_t webTabs = 0;
  int16_t popups = 0;
  std::string emailHome;
  int16_t quickLink = 0;
  std::string fax, phoneHome, contactName;
  std::string street, city, state, zip, phoneWork, phoneAlt, phoneCell, phonePager, emailWork, emailAlt;
  int16_t tabSelected = 0;
  int16_t windowState = 0;
  std::vector<std::pair<std::string, std::string>> links;  // name, address
  std::vector<std::vector<std::string>> contacts;          // six texts each
};

class PlannerWriter {
 public:
  explicit PlannerWriter(int16_t version) : v_(version) {}

  // The parameter type fixes the width in the file, whatever type the caller passes. Bytes go out
  // in the machine's own order.
  void Integer(int16_t x) { Raw(&x, 2); }
  void Long(int32_t x) { Raw(&x, 4); }
  void Date(double x) { Raw(&x, 8); }
  // The length counts bytes and has 16 bits, so a text must stay within 32,767 bytes; 40,000 would
  // be written as -25,536.
  void IStr(const std::string& s) {
    Integer(static_cast<int16_t>(s.size()));
    out_ += s;
  }
  void LStr(const std::string& s) {
    Long(static_cast<int32_t>(s.size()));
    out_ += s;
  }

  // The version comes first because it tells a reader which fields follow. Versions 80 to 82 have
  // the closing integer but not yet the date.
  void Header() {
    Integer(v_);
    if (v_ >= 83) Date(45000);
    IStr("header");
    if (v_ >= 80) Integer(3);
  }
  // Fields carry no tags, so their order and version limits are all a reader has to go by; one
  // field too many or too few shifts everything after it.
  void Item(const PlannerItemSpec& it) {
    if (v_ >= 19) {
      IStr(it.key);
      Date(it.date);
    }
    if (v_ >= 21) Integer(it.shared);
    if (v_ >= 22) IStr("skip22");
    IStr("skip5");
    Integer(1);
    IStr(it.subject);
    LStr(it.rich);
    IStr(it.project);
    IStr(it.priority);
    IStr("skip11");
    Integer(it.done);
    if (v_ >= 91) Integer(it.properties);
    Integer(it.hasDate);
    Integer(it.hasTime);
    Date(it.start);
    IStr(it.repeat);
    if (v_ >= 2) Integer(it.duration);
    IStr(it.reminder);
    Date(it.nextAlarm);
    if (v_ >= 75) Long(it.background);
    IStr("skip22b");
    IStr(it.webUrl);
    Integer(it.active);
    IStr(it.webUser);
    IStr(it.webPassword);
    Integer(it.webTabs);
    if (v_ >= 107) Integer(it.popups);
    IStr(it.emailHome);
    // The integers 6, 16, 7 and 8 repeat their own version limits, so a misplaced read is easy to
    // recognise.
    if (v_ >= 6) Integer(6);
    if (v_ >= 16) Integer(16);
    if (v_ >= 7) {
      Integer(it.quickLink);
      Integer(7);
    }
    if (v_ >= 8) Integer(8);
    IStr(it.fax);
    IStr(it.phoneHome);
    IStr(it.contactName);
    if (v_ >= 11)
      for (const std::string* s : {&it.street, &it.city, &it.state, &it.zip, &it.phoneWork, &it.phoneAlt, &it.phoneCell,
                                   &it.phonePager, &it.emailWork, &it.emailAlt})
        IStr(*s);
    Integer(it.tabSelected);
    Integer(49);
    Integer(it.windowState);
    // The count is written even when it is zero, as the reader needs it to know what comes next.
    Integer(static_cast<int16_t>(it.links.size()));
    for (const auto& l : it.links) {
      IStr(l.first);
      IStr(l.second);
    }
    if (v_ >= 95) {
      // This counts contacts, not texts, so each inner list must hold exactly six texts or the
      // following fields shift.
      Integer(static_cast<int16_t>(it.contacts.size()));
      for (const auto& c : it.contacts)
        for (const auto& s : c) IStr(s);
    }
  }
  void Items(const std::vector<PlannerItemSpec>& items) {
    Long(static_cast<int32_t>(items.size()));
    for (const auto& it : items) Item(it);
  }
  // The list blocks, the two trailing texts and a styles block of `styles` records.
  void Tail(int32_t listRecords = 2, int32_t styles = 1) {
    // The default two records make ten texts below version 28 and four from there on.
    Long(listRecords);
    for (int32_t i = 0; i < listRecords; ++i)
      for (int k = 0; k < (v_ < 28 ? 5 : 2); ++k) IStr("list" + std::to_string(k));
    // From version 28 another list follows, written as a zero count with no records.
    if (v_ >= 28) Long(0);
    if (v_ >= 38) IStr("t38");
    if (v_ >= 39) {
      Integer(39);
      IStr("t39");
    }
    Long(styles);
    for (int32_t i = 0; i < styles; ++i) {
      IStr("Heading");
      IStr("Arial");
      Integer(12);
      for (int k = 0; k < 5; ++k) Long(k);
      Integer(0);
      if (v_ >= 79) Long(0xEEEEEE);
      for (int k = 0; k < 5; ++k) Integer(k == 0 ? 1 : 0);
      for (int k = 0; k < 13; ++k) Integer(1);
    }
  }
  std::string File(const std::vector<PlannerItemSpec>& items, int32_t listRecords = 2) {
    // Starts afresh, so one writer can produce several files; anything appended earlier is lost.
    out_.clear();
    Header();
    Items(items);
    Tail(listRecords);
    return out_;
  }
  // Gives the live buffer, which later writes extend; copy it to keep a state.
  std::string& Bytes() { return out_; }

 private:
  void Raw(const void* p, std::size_t n) { out_.append(static_cast<const char*>(p), n); }
  int16_t v_;
  std::string out_;
};

}  // namespace vt::test
