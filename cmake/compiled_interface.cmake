# zan_compiled_interface(<library> <interface root>)
# A library holding every QML and JavaScript file under the root compiled to
# bytecode by qmlcachegen, and the table of their units that
# launcher/compiled_interface.cpp looks them up in. Each file is compiled
# again when it changes; the table is written when files come or go.
function(zan_compiled_interface library interface_root)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${interface_root} ${interface_root}/*.qml ${interface_root}/*.js)
  list(SORT files)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/compiled_interface)
  set(sources)
  set(declarations)
  set(entries)
  foreach(file IN LISTS files)
    # qmlcachegen names a unit after its resource path, every character
    # outside [A-Za-z0-9] made '_': the same as CMake's C identifier here.
    string(MAKE_C_IDENTIFIER ${file} name)
    set(unit ${out_dir}/${name}.cpp)
    add_custom_command(OUTPUT ${unit}
      COMMAND Qt6::qmlcachegen --only-bytecode --resource-path ${file} -o ${out_dir}/${name}.generated.cpp ${interface_root}/${file}
      COMMAND ${CMAKE_COMMAND} -DSOURCE=${interface_root}/${file} -DCOMPILED=${out_dir}/${name}.generated.cpp -DNAME=${name}
              -DOUTPUT=${unit} -P ${PROJECT_SOURCE_DIR}/cmake/interface_unit.cmake
      DEPENDS ${interface_root}/${file} ${PROJECT_SOURCE_DIR}/cmake/interface_unit.cmake
      COMMENT "Compiling ${file}"
      VERBATIM)
    list(APPEND sources ${unit})
    string(APPEND declarations
      "namespace ${name} {\n"
      "extern const unsigned char qmlData alignas(16) [];\n"
      "extern const QQmlPrivate::AOTCompiledFunction aotBuiltFunctions[];\n"
      "extern const char sourceSha1[];\n"
      "}\n")
    string(APPEND entries
      "    { \"${file}\",\n"
      "      { reinterpret_cast<QV4::CompiledData::Unit const*>(QmlCacheGeneratedCode::${name}::qmlData),\n"
      "        QmlCacheGeneratedCode::${name}::aotBuiltFunctions, nullptr },\n"
      "      QmlCacheGeneratedCode::${name}::sourceSha1 },\n")
  endforeach()
  set(table ${out_dir}/compiled_units.cpp)
  file(CONFIGURE OUTPUT ${table} CONTENT
"// Written by the build: the interface files compiled into this library.
#include \"launcher/compiled_interface_units.hpp\"

namespace QmlCacheGeneratedCode {
${declarations}}

namespace zan::launcher::detail {

std::span<compiled_unit const> compiled_units()
{
    static compiled_unit const units[] = {
${entries}    };
    return units;
}

} // namespace zan::launcher::detail
" @ONLY)
  add_library(${library} STATIC ${sources} ${table})
  # One compile for all: each file is mostly Qt's headers, parsed once so.
  set_target_properties(${library} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
  target_include_directories(${library} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${library} PUBLIC Qt6::Qml)
endfunction()
