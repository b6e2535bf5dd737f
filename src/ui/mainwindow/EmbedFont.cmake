# Turns a font file into a C++ source holding its bytes:
#   cmake -DINPUT=<font file> -DOUTPUT=<source> -DSYMBOL=<name> -P EmbedFont.cmake
# The source defines `const unsigned char <SYMBOL>[]` and `const int <SYMBOL>Size`.
if(NOT EXISTS "${INPUT}")
  message(FATAL_ERROR "The font file ${INPUT} is missing (Debian package fonts-dejavu-core).")
endif()
file(READ "${INPUT}" _hex HEX)
string(LENGTH "${_hex}" _len)
math(EXPR _bytes "${_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _list "${_hex}")
# Line breaks every 32 bytes keep the source readable for tools.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" _list "${_list}")
file(WRITE "${OUTPUT}.tmp"
     "// Generated from ${INPUT}; do not edit.\n"
     "extern const unsigned char ${SYMBOL}[];\n"
     "extern const int ${SYMBOL}Size;\n"
     "const unsigned char ${SYMBOL}[] = {\n${_list}\n};\n"
     "const int ${SYMBOL}Size = ${_bytes};\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
