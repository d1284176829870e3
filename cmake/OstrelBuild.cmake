# Shared build settings and the helpers every subsystem folder uses.

option(OSTREL_WERROR "Treat compiler warnings as errors" OFF)
find_program(OSTREL_CCACHE ccache)
if(OSTREL_CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${OSTREL_CCACHE})
endif()
# GCC's precompiled headers are not reproducible, so every object built on one
# misses the cache in a fresh clone. With ccache present the cache wins.
if(OSTREL_CCACHE)
  option(OSTREL_PCH "Use precompiled headers" OFF)
else()
  option(OSTREL_PCH "Use precompiled headers" ON)
endif()

# Most of a translation unit's cost is parsing Qt's headers, so each target compiles its sources in
# batches: one unity file per batch. New files join a batch without edits; helpers in anonymous
# namespaces therefore need names unique within their library. A source that cannot join a batch
# sets SKIP_UNITY_BUILD_INCLUSION.
option(OSTREL_UNITY "Compile each target's sources in unity batches" ON)
# Libraries take larger batches (fewer parses of the same headers); test suites take smaller ones, so
# a one-line change in a test recompiles little more than its own file.
set(OSTREL_UNITY_BATCH 16 CACHE STRING "Sources per unity batch of a library")
set(OSTREL_UNITY_TEST_BATCH 8 CACHE STRING "Sources per unity batch of a test suite")

# Debug builds keep line tables only (-g1): sanitizer reports still name file and line, and
# objects and links are several times smaller. OSTREL_DEBUG_INFO=full gives the debugger locals.
set(OSTREL_DEBUG_INFO lines CACHE STRING "Debug information of Debug builds: lines or full")
set_property(CACHE OSTREL_DEBUG_INFO PROPERTY STRINGS lines full)
if(OSTREL_DEBUG_INFO STREQUAL "lines")
  string(REGEX REPLACE "(^| )-g( |$)" " " CMAKE_CXX_FLAGS_DEBUG "${CMAKE_CXX_FLAGS_DEBUG}")
  string(APPEND CMAKE_CXX_FLAGS_DEBUG " -g1")
endif()

# lld links the sanitized test executables in a fraction of the default linker's time.
find_program(OSTREL_LLD ld.lld)
if(OSTREL_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Release code is loaded at every start and most of it never runs: -O2 keeps it smaller than -O3,
# and sections per function let the linker drop what nothing calls.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  string(REPLACE "-O3" "-O2" CMAKE_CXX_FLAGS_RELEASE "${CMAKE_CXX_FLAGS_RELEASE}")
  string(REPLACE "-O3" "-O2" CMAKE_C_FLAGS_RELEASE "${CMAKE_C_FLAGS_RELEASE}")
  add_compile_options(-ffunction-sections -fdata-sections)
  add_link_options(-Wl,--gc-sections)
  if(OSTREL_LLD)
    # Static initialisers (.text.startup) and cold blocks (.text.unlikely) grouped, not spread
    # through the code: each start touches a few pages of them instead of one in every object.
    add_link_options(-Wl,-z,keep-text-section-prefix)
  endif()
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
# In a unity file every source is an included file, so GCC takes its anonymous-namespace types used
# in templates for a header's mistake.
if(OSTREL_UNITY)
  add_compile_options(-Wno-subobject-linkage)
endif()
# CI fails on a new warning; local builds only print it.
if(OSTREL_WERROR)
  add_compile_options(-Werror)
endif()
if(OSTREL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(OSTREL_DEV_LOGS)
  add_compile_definitions(OSTREL_DEV_LOGS=1)
endif()
# Relative paths in debug info and __FILE__ let ccache share results between clones.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)

set(OSTREL_PCH_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QByteArray> <QtCore/QList> <QtCore/QHash>
  <QtCore/QVariant> <QtCore/QDateTime> <QtCore/QTimer> <QtCore/QPointer>
  <functional> <memory> <optional> <string> <vector> <map> <utility>)

# AUTOMOC does not notice a header that a re-glob adds to an existing target (its new inputs
# reach the moc step only as order-only dependencies), so a change in the target's source list
# removes the moc step's stamp and the step runs again.
function(ostrel_autogen_tracks_sources target sources)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  string(REPLACE ";" "\n" content "${sources}")
  set(previous "")
  if(EXISTS ${list_file})
    file(READ ${list_file} previous)
  endif()
  if(NOT previous STREQUAL "${content}\n")
    file(WRITE ${list_file} "${content}\n")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()

# The unity files of `target`, written by us rather than by CMake's UNITY_BUILD: CMake's name
# every source by its absolute path, so a clone at another path would miss ccache on every batch.
# Ours include each source relative to the project root. Runs once the directory's CMakeLists.txt is
# done, so a folder may still edit the target's sources after creating it.
function(ostrel_unity_batches target batch_size)
  get_target_property(all ${target} SOURCES)
  set(cpp "")
  foreach(src IN LISTS all)
    get_filename_component(path ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_source_file_property(skip ${path} SKIP_UNITY_BUILD_INCLUSION)
    if(path MATCHES "\\.cpp$" AND path MATCHES "^${PROJECT_SOURCE_DIR}/" AND NOT skip)
      list(APPEND cpp ${path})
    endif()
  endforeach()
  list(LENGTH cpp count)
  if(count LESS 2)
    return()
  endif()
  list(SORT cpp)
  set(batch 0)
  set(in_batch 0)
  set(content "")
  set(unity_files "")
  foreach(path IN LISTS cpp)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
    string(APPEND content "#include \"${relative}\"\n")
    set_source_files_properties(${path} PROPERTIES HEADER_FILE_ONLY ON)
    math(EXPR in_batch "${in_batch} + 1")
    if(in_batch EQUAL batch_size)
      set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity/unity_${batch}.cpp)
      file(CONFIGURE OUTPUT ${file} CONTENT "// Generated: one unity batch of ${target}.\n${content}")
      list(APPEND unity_files ${file})
      math(EXPR batch "${batch} + 1")
      set(in_batch 0)
      set(content "")
    endif()
  endforeach()
  if(in_batch GREATER 0)
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity/unity_${batch}.cpp)
    file(CONFIGURE OUTPUT ${file} CONTENT "// Generated: one unity batch of ${target}.\n${content}")
    list(APPEND unity_files ${file})
  endif()
  target_sources(${target} PRIVATE ${unity_files})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

# Batches `target`'s sources when unity builds are on, `batch_size` sources per batch.
function(ostrel_unity target batch_size)
  if(OSTREL_UNITY)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL ostrel_unity_batches [[${target}]] ${batch_size})")
  endif()
endfunction()

# Precompiled headers shared by every target of the project.
function(ostrel_use_pch target)
  if(OSTREL_PCH)
    target_precompile_headers(${target} PRIVATE ${OSTREL_PCH_HEADERS} ${ARGN})
  endif()
endfunction()

# ostrel_message_keys(<target> <table> <header>): the Msg constants of one English table ("kit" or
# "app"), written by scripts/gen_messages.py into the build tree as `header` (the path callers
# include) and put on <target>'s public include path. The header is rewritten only when a table or
# the script changed and its text did too, so editing a text recompiles nothing.
# The header alone is also the interface library `<target>_keys`: a later library that shows the
# table's texts without using <target>'s code links that instead of <target>.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
function(ostrel_message_keys target table header)
  set(root ${CMAKE_CURRENT_BINARY_DIR}/message_keys)
  set(script ${PROJECT_SOURCE_DIR}/scripts/gen_messages.py)
  add_custom_command(OUTPUT ${root}/${header}
    COMMAND ${Python3_EXECUTABLE} ${script} --table ${table} --header ${root}/${header}
    DEPENDS ${script} ${PROJECT_SOURCE_DIR}/src/kit/assets/translations/en.json
      ${PROJECT_SOURCE_DIR}/assets/translations/en.json
    COMMENT "Generating ${header}" VERBATIM)
  add_custom_target(${target}_message_keys DEPENDS ${root}/${header})
  add_library(${target}_keys INTERFACE)
  add_dependencies(${target}_keys ${target}_message_keys)
  target_include_directories(${target}_keys INTERFACE ${root})
  target_link_libraries(${target} PUBLIC ${target}_keys)
endfunction()

# ostrel_add_subsystem(<name> DEPS <targets...>): a static library `ostrel_<name>`
# from every source below src/<name>. DEPS name exactly the project libraries whose symbols it uses,
# all of them earlier in the layer order (the "layers" test checks both), and the packages it uses
# beyond those its project DEPS already bring.
function(ostrel_add_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  list(FILTER sources INCLUDE REGEX "\\.cpp$|\\.h$|\\.qrc$")
  set(cpp ${sources})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  if(NOT cpp)
    # Headers only (or nothing yet): an interface library still carries the dependencies.
    add_library(ostrel_${name} INTERFACE)
    target_include_directories(ostrel_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(ostrel_${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(ostrel_${name} STATIC ${sources})
  target_include_directories(ostrel_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(ostrel_${name} PUBLIC ${ARG_DEPS})
  ostrel_use_pch(ostrel_${name})
  ostrel_unity(ostrel_${name} ${OSTREL_UNITY_BATCH})
  ostrel_autogen_tracks_sources(ostrel_${name} "${sources}")
endfunction()

# ostrel_add_module(<name> <owner> SOURCES <files...> LIBS <targets...>): `libostrel_<name>.so`,
# a part of <owner> that the application loads on first use (platform/w_module.h): what it links
# stays out of every start that does not use it. Its sources leave <owner>'s; wherever <owner> is
# linked (the App library, tests, benchmarks), the module is built beside it.
function(ostrel_add_module name owner)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set(module_sources "")
  foreach(src IN LISTS ARG_SOURCES)
    get_filename_component(path ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND module_sources ${path})
  endforeach()
  get_target_property(owner_sources ${owner} SOURCES)
  list(REMOVE_ITEM owner_sources ${module_sources})
  set_target_properties(${owner} PROPERTIES SOURCES "${owner_sources}")
  add_library(ostrel_${name} MODULE ${module_sources})
  target_include_directories(ostrel_${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(ostrel_${name} PRIVATE ${ARG_LIBS})
  set_target_properties(ostrel_${name} PROPERTIES CXX_VISIBILITY_PRESET hidden)
  add_dependencies(${owner} ostrel_${name})
endfunction()

# ostrel_add_test_suite(<name> DEPS <targets...>): one GoogleTest executable
# `test_<name>` from every source in tests/<name>, registered with CTest.
function(ostrel_add_test_suite name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE ostrel_test_support ${ARG_DEPS})
  ostrel_use_pch(test_${name} <gtest/gtest.h>)
  ostrel_unity(test_${name} ${OSTREL_UNITY_TEST_BATCH})
  ostrel_autogen_tracks_sources(test_${name} "${sources}")
  add_test(NAME ${name} COMMAND test_${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0;OSTREL_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures"
    TIMEOUT 900)
endfunction()
