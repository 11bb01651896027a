# Turns the icon font's SCSS codepoint map into "name hex" lines, the form the
# toolkit's icon lookup reads at run time.
file(STRINGS ${IN} lines REGEX "^[ \t]*\"[a-z0-9_]+\": [0-9a-f]+,?$")
set(out "")
foreach(line ${lines})
  string(REGEX REPLACE "^[ \t]*\"([a-z0-9_]+)\": ([0-9a-f]+),?$" "\\1 \\2" pair "${line}")
  string(APPEND out "${pair}\n")
endforeach()
file(WRITE ${OUT} "${out}")
