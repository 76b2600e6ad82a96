# Makes a C++ source that defines one of the modern page's assets as a character array:
#   cmake -DINPUT=modern.css -DOUTPUT=modern_css.cpp -DSYMBOL=kModernStyleSheet -P embed.cmake
# The file's first comment (its purpose, for the reader of the source) is left out of the
# program; what follows it, from the line break after it to the end, is the asset as the page
# carries it, followed by the literal's terminating NUL. The page writes the text between <style> or
# <script> tags, so a closing tag or a comment opener inside it is refused here, at build time.
cmake_minimum_required(VERSION 3.25)
file(READ "${INPUT}" text)
string(FIND "${text}" "*/" end)
string(SUBSTRING "${text}" 0 2 start)
if(NOT start STREQUAL "/*" OR end EQUAL -1)
  message(FATAL_ERROR "${INPUT}: does not begin with a comment saying what it is")
endif()
math(EXPR offset "${end} + 2")
string(SUBSTRING "${text}" ${offset} -1 asset)
string(TOLOWER "${asset}" lower)
foreach(bad "</script" "</style" "<!--")
  string(FIND "${lower}" "${bad}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${INPUT}: holds \"${bad}\", which would end the page's element early")
  endif()
endforeach()
file(READ "${INPUT}" hex OFFSET ${offset} HEX)
# Sixteen bytes a line, each as a \xNN escape of a string literal (any byte, and no escape
# can run into the next character).
string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" bytes "${hex}")
string(REGEX REPLACE "([^\n]+)" "    \"\\1\"" bytes "${bytes}")
get_filename_component(name "${INPUT}" NAME)
set(source "// Made by the build from src/output/assets/${name} (embed.cmake); do not edit.\n")
string(APPEND source "#include \"output/modernstyle.h\"\n\nnamespace brindlemap {\n\n")
string(APPEND source "const char ${SYMBOL}[] =\n${bytes};\n\n}  // namespace brindlemap\n")
file(WRITE "${OUTPUT}" "${source}")
