/*
 * Tables of inputs and expected results for the helpers that recognise receipts and bounces and
 * that pick addresses and parameters out of header and link text. Each row is independent, and a
 * failure prints its input.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/headers.h"

// The subject must begin with the prefix, colon included, so "Reading: x" and a leading space both
// fail. "No" is -1, which counts as true in a condition, so callers must compare with 1.
TEST(HeaderHelpers, IsReceipt) {
  struct {
    const char* subject;
    int16_t result;
  } const cases[] = {{"Read: Hello", 1}, {"read: hello", 1}, {"Re: Read: Hello", -1}, {" Read: Hello", -1},
                     {"Not Read: x", 1}, {"DELETED: x", 1},  {"Reading: x", -1},      {"", -1}};
  for (const auto& c : cases) EXPECT_EQ(modMail::IsReceipt(c.subject), c.result) << c.subject;
}

// One sign in the address, the name or the body is enough. The body needs the whole phrase, not
// just the word "postfix". Unlike IsReceipt, "no" is 0 here.
TEST(HeaderHelpers, IsBounce) {
  struct {
    const char* address;
    const char* name;
    const char* body;
    int16_t result;
  } const cases[] = {
      {"MAILER-DAEMON@x.org", "", "", 1},
      {"a@x.org", "Postmaster", "", 1},
      {"servicio-correo@x.es", "", "", 1},
      {"a@x.org", "Ann", "Hi.\r\nthis is the postfix program at host x", 1},
      {"a@x.org", "Ann", "This is the qmail-send program", 1},
      {"a@x.org", "Ann", "postfix is a program", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(modMail::IsBounce(c.address, c.name, c.body), c.result) << c.address;
}

// In "a > b <c>" the first ">" stands before the "<", and the result is empty rather than "c".
TEST(HeaderHelpers, GetAddress) {
  struct {
    const char* in;
    const char* out;
  } const cases[] = {
      {"Ann Smith <ann@x.org>", "ann@x.org"},
      {"<ann@x.org>", "ann@x.org"},
      {"  ann@x.org  ", "ann@x.org"},
      {"<mailto:list@x.org>", "list@x.org"},
      {"<mailto:list@x.org?subject=help>", "list@x.org"},
      {"a > b <c>", ""},
      {">ann@x.org<", "ann@x.org"},  // the ">" at the first character does not count
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(modMail::GetAddress(c.in), c.out) << c.in;
}

// The value runs from the marker, found in any letter case, to the next "?" or "&" or the end. An
// empty value and a missing marker both give "", so callers cannot tell them apart.
TEST(HeaderHelpers, GetParameter) {
  struct {
    const char* text;
    const char* marker;
    const char* out;
  } const cases[] = {
      {"mailto:a@x.org?subject=Hi&body=Text", "mailto:", "a@x.org"},
      {"mailto:a@x.org?subject=Hi&body=Text", "subject=", "Hi"},
      {"mailto:a@x.org?subject=Hi&body=Text", "BODY=", "Text"},
      {"mailto:a@x.org?", "mailto:", "a@x.org"},
      {"mailto:?subject=x", "mailto:", ""},
      {"no marker", "mailto:", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(modMail::GetParameter(c.text, c.marker), c.out) << c.text << " " << c.marker;
}

// The result is the run of address characters around the "@", not a checked address: a final full
// stop stays, and a lone "@" is returned as it is.
TEST(HeaderHelpers, GetEmailAddress) {
  struct {
    const char* in;
    const char* out;
  } const cases[] = {
      {"write to ann.smith+x@mail-1.x.org, please", "ann.smith+x@mail-1.x.org"},
      {"end in ann@x.org.", "ann@x.org."},
      {"(ann@x.org)", "ann@x.org"},
      {"no address here", ""},
      {"@", "@"},
  };
  for (const auto& c : cases) EXPECT_EQ(modText::GetEmailAddress(c.in), c.out) << c.in;
  // append, not "+" on the temporary: g++ 12 warns wrongly (array-bounds) about the latter.
  EXPECT_EQ(modText::GetEmailAddress(std::string(40000, 'a').append("@x.org")), "");
}
