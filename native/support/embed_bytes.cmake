# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DSYMBOL=<name> -P embed_bytes.cmake
# Writes a source file that defines `extern const std::string_view <name>` over the input's bytes.
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(SIZE ${INPUT} size)
file(WRITE ${OUTPUT}
  "#include <string_view>\n"
  "namespace orvi::support {\n"
  "namespace {\n"
  "constexpr unsigned char kBytes[] = {\n${bytes}};\n"
  "}  // namespace\n"
  "extern const std::string_view ${SYMBOL}(reinterpret_cast<const char*>(kBytes), ${size});\n"
  "}  // namespace orvi::support\n")
