// The process runs under a zone rule (the TZ variable: a zone name such as "Asia/Kolkata"
// or a rule such as "IST-5:30") for one scope; the rule it found is put back after.
#pragma once
#include <stdlib.h>
#include <time.h>

#include <string>

namespace vt::test {

class LocalZone {
 public:
  explicit LocalZone(const std::string& rule) {
    const char* old = getenv("TZ");
    had_ = old != nullptr;
    if (old) saved_ = old;
    Set(rule);
  }
  ~LocalZone() {
    if (had_)
      setenv("TZ", saved_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  LocalZone(const LocalZone&) = delete;
  LocalZone& operator=(const LocalZone&) = delete;
  // Another rule within the same scope.
  void Set(const std::string& rule) {
    setenv("TZ", rule.c_str(), 1);
    tzset();
  }

 private:
  bool had_ = false;
  std::string saved_;
};

}  // namespace vt::test
