# cmake -DOUTPUT=file -DMODULES="a.lua;b.lua" -DSOURCE_DIR=dir -P concatenate.cmake
#
# Joins the engine script's modules into one Lua file, each inside a do ...
# end block so that its locals stay its own. Error messages name this file;
# the marker line above each module says where it begins.
set(text "-- The demo engine script, joined from examples/demo/script by the build.\n")
foreach(module IN LISTS MODULES)
  file(READ "${SOURCE_DIR}/${module}" body)
  string(APPEND text "do -- ${module}\n${body}\nend -- ${module}\n")
endforeach()
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
