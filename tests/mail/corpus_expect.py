# Prints, for every NNN.eml of the mail-parser corpus that has an NNN.json, the subject and the
# first sender address that the corpus' own parser extracted: path, tab, base64 subject (or
# "-" when none), tab, base64 address (or "-").
import base64
import json
import os
import sys


def b64(s):
    return "-" if s is None else base64.b64encode(s.encode("utf-8", "surrogateescape")).decode()


def first_addr(v):
    if not isinstance(v, dict):
        return None
    a = v.get("Address")
    if isinstance(a, dict):
        lst = a.get("List")
        if lst:
            return lst[0].get("address")
        grp = a.get("Group")
        if grp and grp[0].get("addresses"):
            return grp[0]["addresses"][0].get("address")
    return None


root = sys.argv[1]
for dirpath, _, files in sorted(os.walk(root)):
    for f in sorted(files):
        if not f.endswith(".eml"):
            continue
        path = os.path.join(dirpath, f)
        js = path[:-4] + ".json"
        subject = addr = None
        if os.path.exists(js):
            try:
                with open(js, encoding="utf-8") as fh:
                    d = json.load(fh)
                for h in d["parts"][0]["headers"]:
                    if h["name"] == "subject" and subject is None:
                        v = h["value"]
                        subject = v.get("Text") if isinstance(v, dict) else None
                    if h["name"] == "from" and addr is None:
                        addr = first_addr(h["value"])
            except (KeyError, IndexError, ValueError, TypeError):
                pass
        print(path + "\t" + b64(subject) + "\t" + b64(addr))
