# Writes the package's copyright file (the machine-readable Debian format) from LICENSE, so the
# licence text has one home: cmake -DLICENSE=... -DOUT=... -DCONTACT=... -DHOMEPAGE=... -P this.
file(READ "${LICENSE}" text)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" notice "${text}")
if(NOT notice)
  message(FATAL_ERROR "${LICENSE} holds no \"Copyright (c)\" line")
endif()
set(holder "${CMAKE_MATCH_1}")
# The licence body follows its copyright line; Debian's format indents it by one blank and
# marks each empty line with a lone dot.
string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n\n" "" body "${text}")
string(REGEX REPLACE "\n+$" "" body "${body}")
string(REPLACE "\n\n" "\n.\n" body "${body}")
string(REPLACE "\n" "\n " body "${body}")
file(WRITE "${OUT}" "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: brindlemap
Upstream-Contact: ${CONTACT}
Source: ${HOMEPAGE}

Files: *
Copyright: ${holder}
License: Expat
 ${body}
")
