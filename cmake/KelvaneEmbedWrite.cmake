# Build-time half of ke_embed: writes the header and the byte array for one file.
file(READ "${KE_EMBED_FILE}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# A line break every 32 bytes keeps the generated file readable for compilers and editors.
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")

if(KE_EMBED_NAMESPACE)
  set(open "namespace ${KE_EMBED_NAMESPACE} {\n")
  set(close "} // namespace ${KE_EMBED_NAMESPACE}\n")
else()
  set(open "")
  set(close "")
endif()

set(header_text "#pragma once\n// Generated from ${KE_EMBED_FILE}; do not edit.\n#include <string_view>\n\n${open}std::string_view ${KE_EMBED_NAME}();\n${close}")
# One trailing zero keeps the array non-empty for an empty file; it is not part of the view.
set(source_text "// Generated from ${KE_EMBED_FILE}; do not edit.\n#include \"embedded/${KE_EMBED_NAME}.hpp\"\n\n${open}namespace {\nconstexpr unsigned char ${KE_EMBED_NAME}_bytes[] = {\n${bytes}0x00};\n}\n\nstd::string_view ${KE_EMBED_NAME}() {\n  return {reinterpret_cast<const char *>(${KE_EMBED_NAME}_bytes), ${size}};\n}\n${close}")

file(WRITE "${KE_EMBED_HEADER}" "${header_text}")
file(WRITE "${KE_EMBED_SOURCE}" "${source_text}")
