/*
 * Holds the one shared address book opener, empty until set; setting it again replaces the former
 * one.
 */
#include "ui/dialogs/address_book_hook.h"

namespace vt::ui {

namespace {
AddressBookOpener& Opener() {
  static AddressBookOpener o;
  return o;
}
}  // namespace

void SetAddressBookOpener(AddressBookOpener opener) { Opener() = std::move(opener); }
const AddressBookOpener& addressBookOpener() { return Opener(); }

}  // namespace vt::ui
