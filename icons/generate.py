#!/usr/bin/env python3
"""Writes the program's icon set: one 16x16 SVG per icon key, and icons.qrc.

Run from anywhere: python3 icons/generate.py. The pictures are drawn from a few shapes
(envelope, folder, tray, person, document, shield, badges) so that they stay consistent.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
INK = "#3a3a3a"

def svg(body, size=16):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" '
            f'viewBox="0 0 16 16">{body}</svg>\n')

# ---------------------------------------------------------------- shapes
def envelope(fill="#fdf6d8", ink=INK, y=3.5, h=9):
    return (f'<rect x="1.5" y="{y}" width="13" height="{h}" rx="1" fill="{fill}" stroke="{ink}"/>'
            f'<path d="M1.8 {y+0.4} L8 {y+5} L14.2 {y+0.4}" fill="none" stroke="{ink}"/>')

def open_envelope(fill="#fdf6d8"):
    return (f'<path d="M1.5 7 L8 2.5 L14.5 7 V13.5 H1.5 Z" fill="{fill}" stroke="{INK}" stroke-linejoin="round"/>'
            f'<rect x="4" y="4.5" width="8" height="5" fill="#fff" stroke="#9a9a9a" stroke-width="0.8"/>'
            f'<path d="M1.8 7.2 L8 11 L14.2 7.2" fill="none" stroke="{INK}"/>')

def folder(fill="#f4c542", ink="#9a7310"):
    return (f'<path d="M1.5 4 V13 H14.5 V5.5 H7.5 L6 3.5 H2 Z" fill="{fill}" stroke="{ink}" stroke-linejoin="round"/>'
            f'<path d="M1.5 6.5 H14.5" stroke="{ink}" stroke-width="0.7"/>')

def folder_open(fill="#f6d36b", ink="#9a7310"):
    return (f'<path d="M1.5 4 V13 H13 L15 7 H4 L2 12" fill="none" stroke="{ink}" stroke-linejoin="round"/>'
            f'<path d="M1.5 3.5 H6 L7.5 5 H13 V7" fill="none" stroke="{ink}"/>'
            f'<path d="M4 7 H15 L13 13 H1.8 Z" fill="{fill}" stroke="{ink}" stroke-linejoin="round"/>')

def tray(fill="#cfe3f7", ink="#2d5f8f"):
    return (f'<path d="M1.5 9 L3.5 3.5 H12.5 L14.5 9 V13.5 H1.5 Z" fill="#fff" stroke="{ink}" stroke-linejoin="round"/>'
            f'<path d="M1.5 9 H5 L6 10.8 H10 L11 9 H14.5 V13.5 H1.5 Z" fill="{fill}" stroke="{ink}" stroke-linejoin="round"/>'
            f'<path d="M5 5.5 H11 M4.5 7.2 H11.5" stroke="{ink}" stroke-width="0.8"/>')

def person(fill="#5b8fd6", ink="#2f5a94", dx=0, scale=1.0):
    return (f'<g transform="translate({dx} 0)">'
            f'<circle cx="8" cy="5" r="2.8" fill="{fill}" stroke="{ink}"/>'
            f'<path d="M2.5 14.5 C2.5 10 5 8.6 8 8.6 C11 8.6 13.5 10 13.5 14.5 Z" fill="{fill}" stroke="{ink}" stroke-linejoin="round"/>'
            f'</g>')

def document(fill="#ffffff", ink=INK, lines=True, dashed=False):
    body = (f'<path d="M3.5 1.5 H10 L12.5 4 V14.5 H3.5 Z" fill="{fill}" stroke="{ink}" stroke-linejoin="round"/>'
            f'<path d="M10 1.5 V4 H12.5" fill="none" stroke="{ink}"/>')
    if lines:
        dash = ' stroke-dasharray="1.2 0.8"' if dashed else ''
        body += f'<path d="M5 6.5 H11 M5 8.5 H11 M5 10.5 H11 M5 12.5 H9" stroke="#8a8a8a" stroke-width="0.8"{dash}/>'
    return body

def shield(fill, ink="#3a3a3a", mark=""):
    return (f'<path d="M8 1.5 L13.5 3.5 V8 C13.5 11.2 11 13.5 8 14.7 C5 13.5 2.5 11.2 2.5 8 V3.5 Z" '
            f'fill="{fill}" stroke="{ink}" stroke-linejoin="round"/>{mark}')

def circle(fill, ink=None, r=6.5, cx=8, cy=8):
    ink = ink or fill
    return f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="{fill}" stroke="{ink}"/>'

def check(color="#fff", w=1.8, t=""):
    return f'<path d="M4.6 8.3 L7 10.6 L11.4 5.6" fill="none" stroke="{color}" stroke-width="{w}" stroke-linecap="round" stroke-linejoin="round"{t}/>'

def cross(color="#fff", w=1.8, a=5.2, b=10.8):
    return f'<path d="M{a} {a} L{b} {b} M{b} {a} L{a} {b}" stroke="{color}" stroke-width="{w}" stroke-linecap="round"/>'

def info_mark(color="#fff"):
    return (f'<circle cx="8" cy="4.9" r="1.05" fill="{color}"/>'
            f'<path d="M8 7.2 V11.6" stroke="{color}" stroke-width="1.9" stroke-linecap="round"/>')

def question_mark(color="#fff"):
    return (f'<path d="M5.9 6.1 C5.9 4.7 6.9 4 8.1 4 C9.4 4 10.2 4.8 10.2 5.9 C10.2 7.4 8.2 7.4 8.2 9.2" '
            f'fill="none" stroke="{color}" stroke-width="1.6" stroke-linecap="round"/>'
            f'<circle cx="8.2" cy="11.6" r="1" fill="{color}"/>')

def exclam(color="#3a3a3a", y1=5.8, y2=9.6, dot=11.9):
    return (f'<path d="M8 {y1} V{y2}" stroke="{color}" stroke-width="1.8" stroke-linecap="round"/>'
            f'<circle cx="8" cy="{dot}" r="1" fill="{color}"/>')

def badge(kind):
    """A small sign in the lower right corner, over another picture."""
    g = '<g transform="translate(7.2 7.2) scale(0.55)">'
    if kind == "error":
        inner = circle("#d93025", "#fff", 6.5) + cross()
    elif kind == "ok":
        inner = circle("#2e9d48", "#fff", 6.5) + check()
    elif kind == "warn":
        inner = ('<path d="M8 1.2 L15 14.2 H1 Z" fill="#f3b61f" stroke="#fff" stroke-linejoin="round"/>'
                 + exclam("#3a3a3a", 6, 10, 12.4))
    elif kind == "stop":
        inner = circle("#d93025", "#fff", 6.5) + '<path d="M4 8 H12" stroke="#fff" stroke-width="2.4" stroke-linecap="round"/>'
    elif kind == "moon":
        inner = circle("#34407a", "#fff", 6.5) + '<path d="M9.5 3.6 A4.6 4.6 0 1 0 12.6 10.5 A3.7 3.7 0 0 1 9.5 3.6 Z" fill="#f6e27a"/>'
    elif kind == "flag":
        inner = circle("#fff", "#fff", 6.5) + flag_shape()
    elif kind == "seal":
        inner = (circle("#e58a1f", "#fff", 6.5) + '<circle cx="8" cy="8" r="3" fill="none" stroke="#fff" stroke-width="1.3"/>')
    elif kind == "lock":
        inner = circle("#fff", "#fff", 7.5) + padlock_shape()
    elif kind == "pencil":
        inner = pencil_shape()
    elif kind == "clock":
        inner = (circle("#f3b61f", "#fff", 6.5) + '<path d="M8 4.5 V8 L10.5 9.5" fill="none" stroke="#3a3a3a" stroke-width="1.5" stroke-linecap="round"/>')
    else:
        raise ValueError(kind)
    return g + inner + '</g>'

def flag_shape(color="#d93025"):
    return (f'<path d="M4 14.5 V2" stroke="#5a5a5a" stroke-width="1.3" stroke-linecap="round"/>'
            f'<path d="M4.5 2.5 C7 1.2 8.5 4 12.5 2.6 V8.6 C8.5 10 7 7.2 4.5 8.5 Z" fill="{color}" stroke="#8f1d16" stroke-width="0.8" stroke-linejoin="round"/>')

def padlock_shape(body="#e8b931", ink="#7a5c0a"):
    return (f'<path d="M5 7.5 V5.2 C5 3.4 6.3 2.2 8 2.2 C9.7 2.2 11 3.4 11 5.2 V7.5" fill="none" stroke="#6a6a6a" stroke-width="1.5"/>'
            f'<rect x="3.5" y="7.5" width="9" height="7" rx="1.2" fill="{body}" stroke="{ink}"/>'
            f'<circle cx="8" cy="10.6" r="1" fill="{ink}"/><path d="M8 11 V12.8" stroke="{ink}" stroke-width="1"/>')

def pencil_shape():
    return ('<path d="M3 13 L4 9.5 L11.2 2.3 L13.7 4.8 L6.5 12 Z" fill="#f3b61f" stroke="#7a5c0a" stroke-linejoin="round"/>'
            '<path d="M3 13 L4 9.5 L6.5 12 Z" fill="#f7dcb0" stroke="#7a5c0a" stroke-linejoin="round"/>'
            '<path d="M10 3.5 L12.5 6" stroke="#7a5c0a"/>')

def arrow(direction, color="#2f7bd6", y=0):
    if direction == "left":   # curved reply arrow
        return (f'<path d="M13.5 13 C13.5 8.5 10.5 7 6.5 7" fill="none" stroke="{color}" stroke-width="2" stroke-linecap="round"/>'
                f'<path d="M7.5 3.5 L3 7 L7.5 10.5 Z" fill="{color}" stroke="{color}" stroke-linejoin="round"/>')
    if direction == "right":
        return (f'<path d="M2.5 13 C2.5 8.5 5.5 7 9.5 7" fill="none" stroke="{color}" stroke-width="2" stroke-linecap="round"/>'
                f'<path d="M8.5 3.5 L13 7 L8.5 10.5 Z" fill="{color}" stroke="{color}" stroke-linejoin="round"/>')
    if direction == "down":
        return (f'<path d="M8 1.5 V8" stroke="{color}" stroke-width="2.2" stroke-linecap="round"/>'
                f'<path d="M4.5 7 L8 11 L11.5 7 Z" fill="{color}" stroke="{color}" stroke-linejoin="round"/>')
    if direction == "up":
        return (f'<path d="M8 11 V4.5" stroke="{color}" stroke-width="2.2" stroke-linecap="round"/>'
                f'<path d="M4.5 5.5 L8 1.5 L11.5 5.5 Z" fill="{color}" stroke="{color}" stroke-linejoin="round"/>')
    raise ValueError(direction)

def small(body, dx=0, dy=0, s=0.62):
    return f'<g transform="translate({dx} {dy}) scale({s})">{body}</g>'

def trashcan(fill="#c8ccd2", ink="#4a4f57"):
    return (f'<path d="M3.5 4.5 H12.5 L11.6 14.5 H4.4 Z" fill="{fill}" stroke="{ink}" stroke-linejoin="round"/>'
            f'<path d="M2.5 4.5 H13.5" stroke="{ink}" stroke-width="1.3" stroke-linecap="round"/>'
            f'<path d="M6 2.5 H10 V4.5 H6 Z" fill="none" stroke="{ink}"/>'
            f'<path d="M6.3 6.5 V12.5 M8 6.5 V12.5 M9.7 6.5 V12.5" stroke="{ink}" stroke-width="0.8"/>')

def letter_glyph(ch, weight="bold", style="normal", deco="none", color=INK):
    return (f'<text x="8" y="12.6" font-family="DejaVu Sans, Arial, sans-serif" font-size="12" '
            f'font-weight="{weight}" font-style="{style}" text-decoration="{deco}" text-anchor="middle" fill="{color}">{ch}</text>')

def lines(ys, x1=2.5, x2=13.5, color=INK, w=1.3):
    return ''.join(f'<path d="M{a} {y} H{b}" stroke="{color}" stroke-width="{w}" stroke-linecap="round"/>'
                   for y, a, b in ys)

# ---------------------------------------------------------------- the set
ICONS = {}

# Message list: subject and address icons.
ICONS["mail"] = envelope()
ICONS["mail-error"] = envelope() + badge("error")
ICONS["read"] = open_envelope()
ICONS["reply"] = envelope() + small(arrow("left", "#7b3fb8"), 6.5, 6.5, 0.6)
ICONS["forward"] = envelope() + small(arrow("right", "#2f7bd6"), 6.5, 6.5, 0.6)
ICONS["signed"] = envelope() + badge("seal")
ICONS["encrypted"] = envelope() + badge("lock")
ICONS["spam"] = envelope("#e7ecd6") + badge("stop")
ICONS["flagged"] = flag_shape()
ICONS["paperclip"] = ('<path d="M10.5 5 V11 C10.5 13.3 9.4 14.5 8 14.5 C6.6 14.5 5.5 13.3 5.5 11 V4 '
                      'C5.5 2.5 6.3 1.5 7.5 1.5 C8.7 1.5 9.5 2.5 9.5 4 V10.5 C9.5 11.5 9 12 8.4 12 '
                      'C7.8 12 7.4 11.5 7.4 10.5 V5" fill="none" stroke="#5a5f66" stroke-width="1.1" stroke-linecap="round"/>')
ICONS["sorted"] = '<path d="M4 6 H12 L8 11 Z" fill="#5a5f66"/>'
ICONS["sorted-up"] = '<path d="M4 10.5 H12 L8 5.5 Z" fill="#5a5f66"/>'
ICONS["known"] = person("#49a35b", "#2c6e39")
ICONS["disabled"] = person("#d6d6d6", "#9a9a9a")
ICONS["contact"] = person()
ICONS["contact-new"] = person("#9cc3ef", "#2f5a94")
ICONS["user"] = person("#7a8fb0", "#3d4f6e")
ICONS["group"] = (small(person("#9cc3ef", "#2f5a94"), 5.5, 0, 0.7)
                  + small(person(), -0.5, 4.2, 0.75))
ICONS["information"] = circle("#2f7bd6") + info_mark()
ICONS["question"] = circle("#2f7bd6") + question_mark()
ICONS["unknown"] = circle("#a0a4aa") + question_mark()
ICONS["error"] = circle("#d93025") + cross()
ICONS["caution"] = ('<path d="M8 1.5 L15 14 H1 Z" fill="#f3b61f" stroke="#9a6c00" stroke-linejoin="round"/>'
                    + exclam("#3a3a3a", 6, 9.8, 12))
ICONS["verified"] = circle("#2e9d48") + check()
ICONS["banned"] = (circle("#fff", "#d93025", 6) +
                   '<circle cx="8" cy="8" r="5.6" fill="none" stroke="#d93025" stroke-width="2"/>'
                   '<path d="M4.2 11.8 L11.8 4.2" stroke="#d93025" stroke-width="2"/>')
ICONS["template"] = document("#eef4fc", "#2f5a94", dashed=True)
ICONS["draft"] = document() + small(pencil_shape(), 5, 5, 0.7)
ICONS["receipts-read"] = (document() + badge("ok"))
ICONS["receipts-partial"] = (document() + badge("clock"))
ICONS["receipts-deleted"] = (document() + badge("error"))
ICONS["deleted"] = trashcan()
ICONS["note"] = ('<path d="M2.5 2.5 H13.5 V10.5 L10.5 13.5 H2.5 Z" fill="#fbe77a" stroke="#a08a1c" stroke-linejoin="round"/>'
                 '<path d="M10.5 13.5 V10.5 H13.5" fill="#e9d35a" stroke="#a08a1c" stroke-linejoin="round"/>'
                 '<path d="M4.5 5.5 H11.5 M4.5 7.5 H11.5 M4.5 9.5 H8.5" stroke="#a08a1c" stroke-width="0.8"/>')
ICONS["padlock"] = padlock_shape()
ICONS["key"] = ('<circle cx="5" cy="6" r="3.3" fill="#e8b931" stroke="#7a5c0a"/>'
                '<circle cx="4.3" cy="5.3" r="1" fill="#fff" stroke="#7a5c0a" stroke-width="0.6"/>'
                '<path d="M7.3 8.3 L13.5 14.5 M10.5 11.5 L12 10 M12 13 L13.5 11.5" stroke="#7a5c0a" stroke-width="1.5" stroke-linecap="round"/>')
ICONS["virus"] = ('<g stroke="#2c6e39" stroke-width="1.2" stroke-linecap="round">'
                  '<path d="M8 1.5 V3.5 M8 12.5 V14.5 M1.5 8 H3.5 M12.5 8 H14.5 M3.4 3.4 L4.8 4.8 M11.2 11.2 L12.6 12.6 M12.6 3.4 L11.2 4.8 M4.8 11.2 L3.4 12.6"/></g>'
                  + circle("#6cc27b", "#2c6e39", 4.6) +
                  '<circle cx="6.6" cy="7" r="0.9" fill="#2c6e39"/><circle cx="9.4" cy="9.2" r="1.1" fill="#2c6e39"/>')
# Security levels (status bar and buttons).
ICONS["securityhigh"] = shield("#d93025", "#8f1d16", check("#fff", 1.6))
ICONS["securitynormal"] = shield("#2e9d48", "#1d6b30", check("#fff", 1.6))
ICONS["securitylow"] = shield("#f3b61f", "#9a6c00", exclam("#3a3a3a", 5, 8.6, 11))
ICONS["securitynone"] = shield("#eceff2", "#8a8f96")
ICONS["security"] = shield("#2f7bd6", "#1d4f8f", check("#fff", 1.6))
# Folder tree.
ICONS["folder"] = folder()
ICONS["folder-open"] = folder_open()
ICONS["folder-alert"] = folder() + badge("warn")
ICONS["folder-flagged"] = folder() + badge("flag")
ICONS["mailbox"] = tray()
ICONS["mailbox-away"] = tray() + badge("moon")
ICONS["mailbox-disabled"] = tray("#e6e6e6", "#9a9a9a")
ICONS["mailbox-error"] = tray() + badge("error")
ICONS["mailbox-default"] = tray() + badge("ok")
ICONS["trash"] = trashcan()
ICONS["drafts"] = folder("#cfe3f7", "#2d5f8f") + small(pencil_shape(), 6, 6, 0.62)
ICONS["sent"] = folder("#d8efd9", "#2c6e39") + small(arrow("right", "#2c6e39"), 6, 6.5, 0.6)
# Dialog tabs and small windows.
ICONS["general"] = ('<path d="M8 1.5 L9.3 3.2 L11.4 2.6 L11.6 4.7 L13.6 5.4 L12.8 7.4 L14.2 9 L12.3 10 L12.4 12.2 L10.3 12 '
                    'L9.2 13.9 L8 12.8 L6.8 13.9 L5.7 12 L3.6 12.2 L3.7 10 L1.8 9 L3.2 7.4 L2.4 5.4 L4.4 4.7 L4.6 2.6 '
                    'L6.7 3.2 Z" fill="#a7b4c6" stroke="#4a5a70" stroke-linejoin="round"/>'
                    '<circle cx="8" cy="8" r="2.2" fill="#fff" stroke="#4a5a70"/>')
ICONS["forwarding"] = envelope("#e8f1fb") + small(arrow("right", "#2f7bd6"), 5.5, 6.5, 0.65)
ICONS["away"] = ('<path d="M10 1.8 A6.3 6.3 0 1 0 14.4 11 A5 5 0 0 1 10 1.8 Z" fill="#f6e27a" stroke="#a08a1c" stroke-linejoin="round"/>')
ICONS["send"] = envelope() + small(arrow("up", "#2e9d48"), 7, 6.5, 0.58)
ICONS["receive"] = envelope() + small(arrow("down", "#2f7bd6"), 7, 6.5, 0.58)
ICONS["style"] = ('<path d="M8 1.5 C3.8 1.5 1.5 4.5 1.5 7.8 C1.5 11.5 4.5 14.5 8 14.5 C9.2 14.5 9.5 13.5 9 12.6 '
                  'C8.4 11.6 9 10.5 10.2 10.5 H12 C13.6 10.5 14.5 9.4 14.5 7.6 C14.5 4.2 11.5 1.5 8 1.5 Z" '
                  'fill="#f1e6d0" stroke="#7a6244" stroke-linejoin="round"/>'
                  '<circle cx="5" cy="7" r="1.3" fill="#d93025"/><circle cx="7.5" cy="4.5" r="1.3" fill="#2f7bd6"/>'
                  '<circle cx="10.8" cy="5.5" r="1.3" fill="#2e9d48"/><circle cx="5.2" cy="10.5" r="1.3" fill="#f3b61f"/>')
ICONS["filters"] = ('<path d="M1.5 2.5 H14.5 L9.5 8.5 V13.5 L6.5 12 V8.5 Z" fill="#cfe3f7" stroke="#2d5f8f" stroke-linejoin="round"/>')
ICONS["replies"] = ('<path d="M1.5 3 H10.5 V8.5 H5 L2.5 10.5 V8.5 H1.5 Z" fill="#cfe3f7" stroke="#2d5f8f" stroke-linejoin="round"/>'
                    '<path d="M6.5 9.5 V10.5 H11 L13.5 12.5 V10.5 H14.5 V5.5 H11.5" fill="#fdf6d8" stroke="#9a7310" stroke-linejoin="round"/>')
ICONS["system"] = ('<rect x="1.5" y="2.5" width="13" height="9" rx="1" fill="#cfe3f7" stroke="#3a4a5f"/>'
                   '<path d="M6 14.5 H10 M8 11.5 V14.5" stroke="#3a4a5f" stroke-width="1.2"/>')
ICONS["next"] = ('<path d="M3 8 H11.5" stroke="#2f7bd6" stroke-width="2.2" stroke-linecap="round"/>'
                 '<path d="M9 4 L13.5 8 L9 12 Z" fill="#2f7bd6" stroke="#2f7bd6" stroke-linejoin="round"/>')
ICONS["previous"] = ('<path d="M13 8 H4.5" stroke="#2f7bd6" stroke-width="2.2" stroke-linecap="round"/>'
                     '<path d="M7 4 L2.5 8 L7 12 Z" fill="#2f7bd6" stroke="#2f7bd6" stroke-linejoin="round"/>')
# Main window buttons.
ICONS["new"] = document() + '<path d="M11.5 0.8 V5.2 M9.3 3 H13.7" stroke="#2e9d48" stroke-width="1.6" stroke-linecap="round"/>'
ICONS["replyall"] = envelope() + small(arrow("left", "#7b3fb8"), 3.5, 6.5, 0.6) + small(arrow("left", "#7b3fb8"), 7, 6.5, 0.6)
ICONS["addcontact"] = person() + '<path d="M12.5 1 V6 M10 3.5 H15" stroke="#2e9d48" stroke-width="1.7" stroke-linecap="round"/>'
ICONS["find"] = ('<circle cx="6.5" cy="6.5" r="4.3" fill="#e8f1fb" stroke="#3a4a5f" stroke-width="1.4"/>'
                 '<path d="M9.7 9.7 L14 14" stroke="#3a4a5f" stroke-width="2.2" stroke-linecap="round"/>')
ICONS["delete"] = cross("#d93025", 2.4, 3.5, 12.5)
ICONS["readall"] = open_envelope() + badge("ok")
ICONS["deletereceipts"] = document() + badge("stop")
ICONS["organize"] = folder() + small(arrow("down", "#2f7bd6"), 6, 6, 0.6)
ICONS["quarantine"] = ('<rect x="2" y="4.5" width="12" height="10" rx="1" fill="#eceff2" stroke="#4a4f57"/>'
                       '<path d="M5 4.5 V1.8 H11 V4.5" fill="none" stroke="#4a4f57"/>'
                       '<path d="M5 4.5 V14.5 M8 4.5 V14.5 M11 4.5 V14.5" stroke="#4a4f57" stroke-width="1.1"/>')
ICONS["emptytrash"] = trashcan("#eceff2")
ICONS["print"] = ('<rect x="4" y="1.5" width="8" height="4" fill="#fff" stroke="#3a3a3a"/>'
                  '<rect x="1.5" y="5.5" width="13" height="6" rx="1" fill="#a7b4c6" stroke="#3a3a3a"/>'
                  '<rect x="4" y="9.5" width="8" height="5" fill="#fff" stroke="#3a3a3a"/>')
ICONS["save"] = ('<path d="M1.5 1.5 H12 L14.5 4 V14.5 H1.5 Z" fill="#5b8fd6" stroke="#2f5a94" stroke-linejoin="round"/>'
                 '<rect x="4" y="1.5" width="7" height="4.5" fill="#fff" stroke="#2f5a94"/>'
                 '<rect x="3.5" y="8.5" width="9" height="6" fill="#eef4fc" stroke="#2f5a94"/>')
ICONS["attach"] = ICONS["paperclip"]
ICONS["addressbook"] = ('<rect x="2.5" y="1.5" width="11" height="13" rx="1" fill="#c9794a" stroke="#7a4424"/>'
                        '<rect x="4.5" y="3" width="7.5" height="10" fill="#fff" stroke="#7a4424" stroke-width="0.7"/>'
                        + small(person(), 4.7, 4.5, 0.45))
ICONS["signature"] = ('<path d="M1.5 12 C3 8 4.5 5 5.5 5 C6.8 5 4.5 11.5 6 11.5 C7.2 11.5 8 8.5 9 8.5 C10 8.5 9.5 11 10.6 11 '
                      'C11.6 11 12.5 9.5 14.5 9.5" fill="none" stroke="#2f5a94" stroke-width="1.3" stroke-linecap="round"/>'
                      '<path d="M1.5 14 H14.5" stroke="#8a8a8a"/>')
ICONS["spelling"] = (letter_glyph("abc", "bold").replace('font-size="12"', 'font-size="6.5"').replace('y="12.6"', 'y="7"')
                     + check("#2e9d48", 1.8, ' transform="translate(0 3)"'))
ICONS["html"] = ('<path d="M5 4 L1.8 8 L5 12 M11 4 L14.2 8 L11 12" fill="none" stroke="#d9661f" stroke-width="1.6" '
                 'stroke-linecap="round" stroke-linejoin="round"/><path d="M9.2 3 L6.8 13" stroke="#3a3a3a" stroke-width="1.3"/>')
# Letter formatting bar.
ICONS["bold"] = letter_glyph("B")
ICONS["italic"] = letter_glyph("I", "normal", "italic").replace('font-family="DejaVu Sans', 'font-family="DejaVu Serif')
ICONS["underline"] = letter_glyph("U", "normal") + '<path d="M3.5 14.5 H12.5" stroke="#3a3a3a"/>'
ICONS["textcolor"] = (letter_glyph("A").replace('y="12.6"', 'y="11"').replace('font-size="12"', 'font-size="11"')
                      + '<rect x="2" y="12.5" width="12" height="2.5" fill="#d93025"/>')
ICONS["backcolor"] = ('<rect x="1.5" y="1.5" width="13" height="13" rx="1" fill="#f6e27a" stroke="#a08a1c"/>'
                      + letter_glyph("A").replace('font-size="12"', 'font-size="10"').replace('y="12.6"', 'y="11.8"'))
ICONS["backpicture"] = ('<rect x="1.5" y="2.5" width="13" height="11" rx="1" fill="#cfe3f7" stroke="#2d5f8f"/>'
                        '<path d="M1.8 12.5 L6 7.5 L9 10.5 L11 8.5 L14.2 12" fill="#6cc27b" stroke="#2c6e39" stroke-linejoin="round"/>'
                        '<circle cx="11" cy="5.5" r="1.5" fill="#f3b61f"/>')
ICONS["picture"] = ICONS["backpicture"]
ICONS["left"] = lines([(3, 2, 14), (6, 2, 10), (9, 2, 14), (12, 2, 9)])
ICONS["center"] = lines([(3, 2, 14), (6, 4, 12), (9, 2, 14), (12, 5, 11)])
ICONS["right"] = lines([(3, 2, 14), (6, 6, 14), (9, 2, 14), (12, 7, 14)])
ICONS["indent"] = (lines([(3, 2, 14), (6, 7, 14), (9, 7, 14), (12, 2, 14)])
                   + '<path d="M2 5 L5 7.5 L2 10 Z" fill="#2f7bd6"/>')
ICONS["outdent"] = (lines([(3, 2, 14), (6, 7, 14), (9, 7, 14), (12, 2, 14)])
                    + '<path d="M5 5 L2 7.5 L5 10 Z" fill="#2f7bd6"/>')
ICONS["orderedlist"] = (lines([(4, 6.5, 14), (8, 6.5, 14), (12, 6.5, 14)])
                        + '<text x="1.2" y="6" font-family="DejaVu Sans, sans-serif" font-size="4.5" fill="#2f7bd6">1</text>'
                        '<text x="1.2" y="10" font-family="DejaVu Sans, sans-serif" font-size="4.5" fill="#2f7bd6">2</text>'
                        '<text x="1.2" y="14" font-family="DejaVu Sans, sans-serif" font-size="4.5" fill="#2f7bd6">3</text>')
ICONS["unorderedlist"] = (lines([(4, 6.5, 14), (8, 6.5, 14), (12, 6.5, 14)])
                          + ''.join(f'<circle cx="3" cy="{y}" r="1.3" fill="#2f7bd6"/>' for y in (4, 8, 12)))
ICONS["rule"] = ('<path d="M1.5 8 H14.5" stroke="#3a3a3a" stroke-width="1.6"/>'
                 + lines([(3.5, 2, 14), (12.5, 2, 14)], color="#a0a0a0", w=1))
ICONS["removeformat"] = letter_glyph("T", "bold") + small(cross("#d93025", 2.4), 7, 7, 0.55)
ICONS["priority"] = ('<path d="M8 1.5 V10" stroke="#d93025" stroke-width="2.6" stroke-linecap="round"/>'
                     '<circle cx="8" cy="13.3" r="1.5" fill="#d93025"/>')

# The tray: resting icon, two frames of the new-mail animation, a polling problem and
# waiting instant messages.
def tray_frame(env_fill, extra=""):
    return envelope(env_fill, INK, 4, 9) + extra

ICONS["tray-1"] = tray_frame("#fdf6d8")
ICONS["tray-2"] = tray_frame("#fff0a8", '<circle cx="12.5" cy="3.5" r="3" fill="#2e9d48" stroke="#fff"/>')
ICONS["tray-3"] = tray_frame("#fdf6d8") + badge("error")
ICONS["tray-4"] = tray_frame("#ffe36e", '<circle cx="12.5" cy="3.5" r="3" fill="#f3b61f" stroke="#fff"/>')
ICONS["tray-5"] = tray_frame("#fdf6d8", '<path d="M9 1 H15 V5.5 H12 L10.5 7 V5.5 H9 Z" fill="#2f7bd6" stroke="#fff" stroke-width="0.6"/>')

# The program's own picture (window icon).
APP = ('<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">'
       '<stop offset="0" stop-color="#4f8fe0"/><stop offset="1" stop-color="#22579c"/></linearGradient></defs>'
       '<rect x="1" y="1" width="14" height="14" rx="3" fill="url(#g)"/>'
       '<rect x="3" y="4.5" width="10" height="7" rx="0.8" fill="#fff"/>'
       '<path d="M3.3 5 L8 8.6 L12.7 5" fill="none" stroke="#22579c" stroke-width="1.1"/>')
ICONS["veltrane"] = APP


def main():
    names = sorted(ICONS)
    for name in names:
        with open(os.path.join(HERE, name + ".svg"), "w", encoding="utf-8") as f:
            f.write(svg(ICONS[name]))
    # Remove pictures of keys that left the set.
    for f in os.listdir(HERE):
        if f.endswith(".svg") and f[:-4] not in ICONS:
            os.remove(os.path.join(HERE, f))
    with open(os.path.join(HERE, "icons.qrc"), "w", encoding="utf-8") as f:
        f.write('<!DOCTYPE RCC>\n<RCC version="1.0">\n  <qresource prefix="/icons">\n')
        for name in names:
            f.write(f'    <file>{name}.svg</file>\n')
        f.write('  </qresource>\n</RCC>\n')
    print(f"{len(names)} icons")


if __name__ == "__main__":
    main()
