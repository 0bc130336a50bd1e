# Turns the files of assets/ into string constants compiled into the program.
#
# As a script (cmake -P): writes OUTPUT, a C++ file defining embedded_asset()
# over the files listed in ASSETS (a ;-list of absolute paths), each stored as
# a byte array so that no character of a page needs escaping.
#
# As an include: velmorin_embed_assets(<target> <output.cpp> <files...>) adds
# the build step and the generated source to the target;
# velmorin_embed_assets_as(<target> <output.cpp> <function> <files...>) names
# the lookup function, so that two libraries of one program can embed files.

function(velmorin_embed_assets target output)
  velmorin_embed_assets_as(${target} ${output} find_embedded_asset ${ARGN})
endfunction()

function(velmorin_embed_assets_as target output function)
  set(files ${ARGN})
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} "-DOUTPUT=${output}" "-DASSETS=${files}" "-DFUNCTION=${function}"
            -P ${PROJECT_SOURCE_DIR}/cmake/embed_assets.cmake
    DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/embed_assets.cmake
    COMMENT "Embedding assets"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND OUTPUT)
  if(NOT FUNCTION)
    set(FUNCTION find_embedded_asset)
  endif()
  set(body "// Generated from assets/ by cmake/embed_assets.cmake; do not edit.\n")
  string(APPEND body "#include <array>\n#include <string_view>\n#include <utility>\n\n")
  string(APPEND body "namespace velmorin {\nnamespace {\n\n")
  set(entries "")
  set(index 0)
  foreach(path ${ASSETS})
    get_filename_component(name ${path} NAME)
    file(READ ${path} hex HEX)
    string(LENGTH "${hex}" hex_length)
    math(EXPR size "${hex_length} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "(([^,]*,){24})" "\\1\n" bytes "${bytes}")
    string(APPEND body "const unsigned char asset_${index}[] = {\n${bytes}0};\n\n")
    string(APPEND entries "    std::pair<std::string_view, std::string_view>{\"${name}\", std::string_view(reinterpret_cast<const char*>(asset_${index}), ${size})},\n")
    math(EXPR index "${index} + 1")
  endforeach()
  string(APPEND body "}  // namespace\n\n")
  string(APPEND body "std::string_view ${FUNCTION}(std::string_view name) {\n")
  string(APPEND body "  static const std::array<std::pair<std::string_view, std::string_view>, ${index}> assets = {{\n${entries}  }};\n")
  string(APPEND body "  for (const auto& [asset_name, text] : assets)\n    if (asset_name == name) return text;\n")
  string(APPEND body "  return {};\n}\n\n}  // namespace velmorin\n")
  file(WRITE ${OUTPUT}.tmp "${body}")
  file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
  file(REMOVE ${OUTPUT}.tmp)
endif()
