// The cleaner behind MakeSafeHTML and the reply and forward builders: received HTML (decoded
// from its transfer encoding first) with everything that runs, loads or hides removed.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vt {

enum class LoadPolicy {
  // For showing: pictures may come from "cid:" parts and from local files (the viewer itself
  // loads only the files written for the message); nothing from the network.
  LocalFiles,
  // For HTML that goes into an outgoing letter: only "cid:" parts and the files this program
  // wrote into the data folder's Attachments folder for this very message (ownFiles); any
  // other local file, another letter's attachment too, would be embedded and sent.
  OwnAttachmentsOnly,
};

// What the cleaner does besides removing what runs or loads.
struct SanitizeOptions {
  LoadPolicy policy = LoadPolicy::LocalFiles;
  // Web addresses ("http:" and "https:") in the attributes that link or load (href, src,
  // background ...) become "blocked://"; the text of the page is left as it is, so a
  // reader can still read and copy an address.
  bool blockLinks = false;
  // When set, a picture whose source it does not accept (or that has none left) is shown
  // as its alt text in a small frame instead of a broken picture; without alt text it is
  // left out.
  std::function<bool(std::string_view src)> pictureShown;
  // OwnAttachmentsOnly: the message's own files in Attachments/ (full paths); none when null.
  const std::vector<std::string>* ownFiles = nullptr;
};

// Removes script, style sheets that load or run code, frames, objects, embeds, applets,
// meta, link and base tags and comments; event attributes ("on..."); links to script,
// data and file URLs; loads (src, background ...) that the policy does not allow. A "<"
// that starts no well-formed tag is written as "&lt;". Tags that lose nothing are kept
// exactly as they were.
std::string SanitizeHtml(std::string_view html, LoadPolicy policy);
std::string SanitizeHtml(std::string_view html, const SanitizeOptions& options);

// The user's own letter as it is saved: only the addresses that must not leave the machine
// go (links to script, data and file URLs; pictures and backgrounds from "file:" URLs other
// than the program's own attachment files; event attributes). Everything else stays exactly
// as written.
std::string DropUnsafeAddresses(std::string_view html);
// The page with the pictures and backgrounds that the program saved into Attachments/
// named in the data folder in use, when the page names them where the data folder was
// before it was copied or restored to another path. Everything else stays as written.
std::string PlaceOwnPicturesHere(std::string_view html);

// The frame that stands for a picture that is not shown: its alt text (escaped here).
std::string PictureFrame(std::string_view altText);

// True for a path inside gDataPath's Attachments folder (also as a file:// URL), without
// ".." components: the only local files that may be embedded into a letter made from a
// received message.
bool IsOwnAttachmentPath(std::string_view path);

}  // namespace vt
