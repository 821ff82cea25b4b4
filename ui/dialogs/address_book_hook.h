// How the mailbox dialog reaches the address book (the recipient picker): the window that
// owns the address book installs an opener; without one "Edit Recipients" changes nothing.
#pragma once
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

namespace vt::ui {

struct AddressBookResult {
  std::string addresses;  // the chosen recipients joined by "; ", "" after Cancel
  int16_t SaveMode = 0;   // 1 when the address book was closed with its OK
};

// Opens the address book modally over owner with the recipients given (text as typed) for
// the mailbox accountKey and returns what it chose.
using AddressBookOpener =
    std::function<AddressBookResult(QWidget* owner, const std::string& addresses, const std::string& accountKey)>;

void SetAddressBookOpener(AddressBookOpener opener);
const AddressBookOpener& addressBookOpener();

}  // namespace vt::ui
