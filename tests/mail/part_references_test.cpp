// The index of a page's "cid:" references answers as the search through the page does, for
// every kind of id: letter case, an id that begins a longer one, ids with characters no
// reference can continue with, 8-bit ids, references back to back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/mail/part_references.h"

namespace vt {
namespace {

TEST(PartReferences, TheIndexFindsWhatTheSearchFinds) {
  const std::vector<std::string> pages = {
      "<img src=\"cid:image1\"><img src=\"CID:Image1\"><img src=cid:image10>",
      "<p>cid:</p><img src='cid:a@b.c'>cid:a@b.c.d cid:a@b.c",
      "cid:cid:x cid:xcid:y <img src=\"cid:x\">",
      "<img src=\"cid:\xC3\xA9t\xC3\xA9@x\"><img src=\"cid:\xC3\x89t\xC3\xA9@x\">",
      "<img src=\"cid:a b\"><img src=\"cid:<p1>\">cid:a",
      "",
  };
  const std::vector<std::string> ids = {"image1", "IMAGE10", "image", "a@b.c", "A@B.C.D",
                                        "x",      "xcid",    "y",     "cid",   "\xC3\xA9t\xC3\xA9@x",
                                        "a b",    "<p1>",    "a",     "",      "p1"};
  for (const std::string& page : pages) {
    const ContentIdIndex index(page);
    for (const std::string& id : ids)
      EXPECT_EQ(index.References(id), ContentIdReferences(page, id)) << "[" << page << "] [" << id << "]";
  }
}

}  // namespace
}  // namespace vt
