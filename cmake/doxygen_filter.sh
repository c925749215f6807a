#!/bin/sh
# Doxygen's input filter for include/qlcs/: the headers' comments, each of
# which precedes what it describes, are read as documentation comments, and
# a placeholder such as <libdir> in one is text, not an HTML tag.
exec sed -e 's,^\([ ]*\)/\* ,\1/** ,' -e 's,^\([ ]*\)// ,\1/// ,' \
  -e '/^[ ]*\(\/\/\|\/\*\|\*\)/s,<\([A-Za-z_]*\)>,\\<\1\\>,g' "$1"
