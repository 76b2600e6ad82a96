# Makes the installed manual: doc/brindlemap.1 with the build's date in its title line,
# compressed as manual pages are shipped: cmake -DIN=... -DOUT=... -DDATE=... -P this.
file(READ "${IN}" page)
string(REGEX REPLACE "(\n\\.TH [A-Z]+ [0-9]+ )\"[^\"]*\"" "\\1\"${DATE}\"" page "${page}")
get_filename_component(dir "${OUT}" DIRECTORY)
get_filename_component(name "${OUT}" NAME_WLE)
file(WRITE "${dir}/${name}" "${page}")
# -n: no name or time stamp in the archive, so the same page gives the same bytes.
execute_process(COMMAND gzip -9n -c "${dir}/${name}" OUTPUT_FILE "${OUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed: ${status}")
endif()
