#!/usr/bin/env python3
"""Writes a libFuzzer dictionary of the RTF reader's control words: every lower-case string
literal of the reader's source, as a control word, and the RTF punctuation around them."""
import re
import sys

source, out = sys.argv[1], sys.argv[2]
words = sorted(set(re.findall(r'"([a-z]{1,32})"', open(source, encoding="utf-8").read())))
with open(out, "w", encoding="ascii") as dict_file:
    for token in ["{\\\\rtf1", "{\\\\*\\\\", "\\\\'", "\\\\u", "\\\\bin", "\\\\par", "}", "{"]:
        dict_file.write('"%s"\n' % token)
    for word in words:
        dict_file.write('"\\\\%s"\n' % word)
