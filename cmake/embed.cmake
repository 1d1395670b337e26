# Turns a binary file into a C++ array: cmake -DIN=file -DOUT=file.cpp -DNAME=symbol -P embed.cmake
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" len)
math(EXPR size "${len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n" body "${body}")
file(WRITE ${OUT} "#include <cstddef>\nextern const unsigned char ${NAME}[] = {\n${body}\n};\nextern const std::size_t ${NAME}_size = ${size};\n")
