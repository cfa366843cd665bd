# ke_embed(<target> <qualified symbol> <file>): compiles <file> into <target> as a
# byte array. The accessor `std::string_view <symbol>()` is declared in the
# generated header "embedded/<last part of symbol>.hpp", e.g.
#   ke_embed(ke_i18n ke::assets::lang_en ${CMAKE_SOURCE_DIR}/assets/lang/en.json)
#   #include "embedded/lang_en.hpp"   ->   ke::assets::lang_en()
# The bytes are regenerated whenever the file changes. The last part of the symbol
# names the generated files, so it must be unique in the project.
include_guard(GLOBAL)

set(KE_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/KelvaneEmbedWrite.cmake)

function(ke_embed target symbol file)
  if(NOT symbol MATCHES "^([A-Za-z_][A-Za-z0-9_]*::)*[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "ke_embed: '${symbol}' is not a C++ name")
  endif()
  string(REGEX REPLACE "^.*::" "" name "${symbol}")
  set(namespace "")
  if(symbol MATCHES "::")
    string(REGEX REPLACE "::[A-Za-z0-9_]*$" "" namespace "${symbol}")
  endif()

  get_property(taken GLOBAL PROPERTY KE_EMBEDDED_NAMES)
  if(name IN_LIST taken)
    message(FATAL_ERROR "ke_embed: the name '${name}' is already embedded elsewhere")
  endif()
  set_property(GLOBAL APPEND PROPERTY KE_EMBEDDED_NAMES ${name})

  set(out_dir ${CMAKE_BINARY_DIR}/embedded)
  set(header ${out_dir}/include/embedded/${name}.hpp)
  set(source ${out_dir}/src/${name}.cpp)

  add_custom_command(
    OUTPUT ${header} ${source}
    COMMAND ${CMAKE_COMMAND} -DKE_EMBED_FILE=${file} -DKE_EMBED_NAME=${name}
            -DKE_EMBED_NAMESPACE=${namespace} -DKE_EMBED_HEADER=${header}
            -DKE_EMBED_SOURCE=${source} -P ${KE_EMBED_SCRIPT}
    DEPENDS ${file} ${KE_EMBED_SCRIPT}
    COMMENT "Embedding ${file}"
    VERBATIM)
  target_sources(${target} PRIVATE ${source} ${header})
  target_include_directories(${target} PUBLIC ${out_dir}/include)
endfunction()
