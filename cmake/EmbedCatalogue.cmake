# cmake -DMO=catalogue.mo -DOUT=file.cpp -P EmbedCatalogue.cmake: the compiled catalogue as the
# bytes of kJapaneseCatalogue.
file(READ ${MO} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT} "// Generated from po/ja.po by cmake/EmbedCatalogue.cmake; do not edit.\n"
                  "#include \"base/japanese_catalogue.h\"\n\n"
                  "namespace detint {\n\n"
                  "const unsigned char kJapaneseCatalogue[] = {\n${bytes}};\n"
                  "const std::size_t kJapaneseCatalogueSize = ${size};\n\n"
                  "}  // namespace detint\n")
