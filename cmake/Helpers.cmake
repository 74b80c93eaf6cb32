# add_system_library(<target> DIR <folder> [EXCLUDE_DIRS <folders>...] [DEPS <targets>...])
# One static library of all sources below a folder, except the program's main.cpp and
# the excluded subfolders. Its users see only its own headers: the include root it
# exports holds just its folder, under the folder's path in the source tree, so
# "#include "platform/IniFile.h"" works and a header of a library not linked does not.
function(add_system_library target)
  cmake_parse_arguments(ARG "" "DIR" "EXCLUDE_DIRS;DEPS" ${ARGN})
  file(GLOB_RECURSE found CONFIGURE_DEPENDS
       ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h ${ARG_DIR}/*.c)
  # Plain prefix tests, no regular expressions: source paths may hold "+" or ".".
  set(sources "")
  set(has_cpp FALSE)
  foreach(s IN LISTS found)
    if(s STREQUAL "${ARG_DIR}/main.cpp")
      continue()
    endif()
    set(excluded FALSE)
    foreach(x IN LISTS ARG_EXCLUDE_DIRS)
      string(FIND "${s}" "${x}/" pos)
      if(pos EQUAL 0)
        set(excluded TRUE)
      endif()
    endforeach()
    if(excluded)
      continue()
    endif()
    list(APPEND sources ${s})
    if(s MATCHES "\\.(cpp|c)$")
      set(has_cpp TRUE)
    endif()
  endforeach()

  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${ARG_DIR})
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  get_filename_component(link_parent ${root}/${rel} DIRECTORY)
  file(MAKE_DIRECTORY ${link_parent})
  file(CREATE_LINK ${ARG_DIR} ${root}/${rel} SYMBOLIC)

  if(has_cpp)
    add_library(${target} STATIC ${sources})
    # Ninja's moc step does not notice files that a new glob adds: when the list of
    # sources changes, drop its stamp so moc runs again.
    set(listfile ${CMAKE_CURRENT_BINARY_DIR}/${target}.sources)
    set(old_sources "")
    if(EXISTS ${listfile})
      file(READ ${listfile} old_sources)
    endif()
    if(NOT old_sources STREQUAL "${sources}")
      file(WRITE ${listfile} "${sources}")
      file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    endif()
    target_include_directories(${target} PUBLIC ${root})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${root})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# add_system_program(<name> DIR <folder> DEPS <targets>...)
# The program is built into the program folder once its main.cpp exists.
function(add_system_program name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  if(EXISTS ${ARG_DIR}/main.cpp)
    add_executable(${name} ${ARG_DIR}/main.cpp)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${DIST_DIR})
  endif()
endfunction()

# use_test_program(<program> <DEFINE> TESTS <tests>... [DEPENDS <targets>...])
# The tests that exist get the path of the helper program as the compile definition
# DEFINE and are built after it (and after DEPENDS).
function(use_test_program program define)
  cmake_parse_arguments(ARG "" "" "TESTS;DEPENDS" ${ARGN})
  foreach(t IN LISTS ARG_TESTS)
    if(TARGET ${t})
      target_compile_definitions(${t} PRIVATE ${define}="$<TARGET_FILE:${program}>")
      add_dependencies(${t} ${program} ${ARG_DEPENDS})
    endif()
  endforeach()
endfunction()

# add_qt_tests(LIBS <targets>... [SOURCES <extra sources>...])
# Every tst_*.cpp in the calling folder becomes one QtTest executable run by CTest.
function(add_qt_tests)
  cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  foreach(src IN LISTS tests)
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src} ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/TestTemp.cpp)
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
    target_compile_definitions(${name} PRIVATE
      TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
      SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      DIST_DIR="${DIST_DIR}")
    add_test(NAME ${name} COMMAND ${name})
    # Each test program keeps its settings (window placement, editor state) in a home
    # of its own, emptied before every run, so tests running at once do not meet; its
    # temporary files go to a folder there, removed when it ends (TestTemp.cpp).
    set(home ${CMAKE_BINARY_DIR}/testhome/${name})
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;HOME=${home};XDG_CONFIG_HOME=${home}/config;XDG_DATA_HOME=${home}/data;XDG_CACHE_HOME=${home}/cache;HEATSERVICE_TEST_TMPDIR=${home}/tmp"
      FIXTURES_REQUIRED testhome
      TIMEOUT 300)
  endforeach()
endfunction()

# Adds every direct subfolder that has a CMakeLists.txt.
function(add_all_subdirectories)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# forbid_link(<target> <forbidden>...): stops the configuration when the target links
# one of the forbidden targets, directly or through any library it links (e.g. a
# headless library that must not pull in Qt Widgets).
function(forbid_link target)
  set(pending ${target})
  set(seen "")
  while(pending)
    list(POP_FRONT pending t)
    if(t IN_LIST seen OR NOT TARGET ${t})
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(aliased ${t} ALIASED_TARGET)
    if(aliased)
      list(APPEND pending ${aliased})
    endif()
    foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(libs ${t} ${prop})
      if(NOT libs)
        continue()
      endif()
      foreach(lib IN LISTS libs)
        if(lib MATCHES "^\\$<" OR lib MATCHES "^-")
          continue()
        endif()
        if(lib IN_LIST ARGN)
          message(FATAL_ERROR "${target} must not link ${lib} (through ${t})")
        endif()
        list(APPEND pending ${lib})
      endforeach()
    endforeach()
  endwhile()
endfunction()
