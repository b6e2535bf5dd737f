# Helpers that keep the per-folder CMake files short.

include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)
option(BREV_LAYER_CHECK "Fail the configure when the folders' dependencies form a cycle" ON)

set(BREV_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
set(BREV_TSAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)

function(brev_apply_warnings_and_sanitizers target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  if(BREV_SANITIZE)
    target_compile_options(${target} PRIVATE ${BREV_SANITIZE_FLAGS})
  elseif(BREV_TSAN)
    target_compile_options(${target} PRIVATE ${BREV_TSAN_FLAGS})
  endif()
endfunction()

function(brev_link_sanitizers target)
  if(BREV_SANITIZE)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  elseif(BREV_TSAN)
    target_link_options(${target} PRIVATE -fsanitize=thread)
    # The checker's view of the system libraries' checked long jumps (see the
    # source): every program carries it and offers it to those libraries.
    get_target_property(_type ${target} TYPE)
    if(_type STREQUAL "EXECUTABLE")
      target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/TsanLongjmp.cpp)
      target_link_options(${target} PRIVATE -Wl,--export-dynamic-symbol=__longjmp_chk)
    endif()
  endif()
endfunction()

# brev_subsystem(<name> [DEPS <other subsystem names>] [LIBS <link libraries>])
# Makes the object library brev_<name> from every .cpp file of the calling folder.
# DEPS names the subsystems below this one whose headers it uses; LIBS names
# outside libraries (juce_static, PkgConfig targets, ...).
function(brev_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPS;LIBS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT _sources)
    set(_sources ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(brev_${name} OBJECT ${_sources})
  target_include_directories(brev_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  # The machine folders link JUCE's core and events modules only; the rest
  # the whole of JUCE. Each JUCE library is compiled once.
  if(name IN_LIST BREV_MACHINE_SUBSYSTEMS)
    target_link_libraries(brev_${name} PUBLIC juce_base Threads::Threads ${ARG_LIBS})
  else()
    target_link_libraries(brev_${name} PUBLIC juce_gui Threads::Threads ${ARG_LIBS})
  endif()
  # Subsystems share one include root, so a dependency on another subsystem is
  # only recorded here; brev_link_subsystems() follows it when it links a test,
  # and the layering checks (cmake/Layers.cmake) keep the graph free of cycles.
  brev_apply_warnings_and_sanitizers(brev_${name})
  set_property(GLOBAL APPEND PROPERTY BREV_SUBSYSTEM_TARGETS brev_${name})
  set_property(TARGET brev_${name} PROPERTY BREV_DEPS ${ARG_DEPS})
  file(RELATIVE_PATH _dir ${CMAKE_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(TARGET brev_${name} PROPERTY BREV_DIR ${_dir})
  set_property(GLOBAL APPEND PROPERTY BREV_SUBSYSTEM_NAMES ${name})
endfunction()

# Collects brev_<name> and, recursively, every subsystem it depends on.
function(_brev_collect out name)
  set(_seen ${${out}})
  if(TARGET brev_${name} AND NOT "brev_${name}" IN_LIST _seen)
    list(APPEND _seen brev_${name})
    get_target_property(_deps brev_${name} BREV_DEPS)
    if(_deps)
      foreach(d IN LISTS _deps)
        _brev_collect(_seen ${d})
      endforeach()
    endif()
  endif()
  set(${out} ${_seen} PARENT_SCOPE)
endfunction()

# brev_link_subsystems(<target> <subsystem names>): links the objects of those
# subsystems and of everything they depend on into target.
function(brev_link_subsystems target)
  set(_all "")
  foreach(n IN LISTS ARGN)
    _brev_collect(_all ${n})
  endforeach()
  foreach(t IN LISTS _all)
    # Linking an object library directly links its objects.
    target_link_libraries(${target} PRIVATE ${t})
  endforeach()
endfunction()

# Checks the folders' dependency graph and writes it for the include check
# of the test run (tests/layers).
function(brev_layers)
  get_property(_names GLOBAL PROPERTY BREV_SUBSYSTEM_NAMES)
  set(_text "set(BREV_LAYER_SRC \"${CMAKE_SOURCE_DIR}/src\")\nset(BREV_LAYER_NAMES ${_names})\n")
  foreach(n IN LISTS _names)
    get_target_property(_deps brev_${n} BREV_DEPS)
    get_target_property(_dir brev_${n} BREV_DIR)
    if(NOT _deps)
      set(_deps "")
    endif()
    set(BREV_DEPS_${n} ${_deps})
    string(APPEND _text "set(BREV_DEPS_${n} ${_deps})\nset(BREV_DIR_${n} ${_dir})\n")
  endforeach()
  if(BREV_LAYER_CHECK)
    brev_check_layer_graph(${_names})
  endif()
  file(WRITE ${CMAKE_BINARY_DIR}/layers.cmake "${_text}")
endfunction()

# The one product library.
function(brev_add_product_library)
  brev_layers()
  get_property(_targets GLOBAL PROPERTY BREV_SUBSYSTEM_TARGETS)
  add_library(brevantic SHARED ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  foreach(t IN LISTS _targets)
    target_link_libraries(brevantic PRIVATE ${t})
  endforeach()
  # Only the C interface, StartLib and the planner classes are exported
  # (cmake/brevantic.map): JUCE and the rest stay inside, so a host with a
  # JUCE of its own does not clash with ours. Tests link the object libraries.
  target_link_options(brevantic PRIVATE -Wl,--no-undefined -Wl,--exclude-libs,ALL
                      -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/brevantic.map)
  set_property(TARGET brevantic APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/brevantic.map)
  brev_link_sanitizers(brevantic)

  # The launcher "brevantic" beside the library.
  if(EXISTS ${CMAKE_SOURCE_DIR}/launcher/CMakeLists.txt)
    add_subdirectory(${CMAKE_SOURCE_DIR}/launcher ${CMAKE_BINARY_DIR}/launcher)
  endif()
endfunction()

# The sanitizers' options for every test run, with the suppression files.
set(BREV_SANITIZER_TEST_ENV
    "ASAN_OPTIONS=halt_on_error=1:abort_on_error=0:detect_leaks=1:strict_string_checks=1"
    "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=${CMAKE_SOURCE_DIR}/tests/ubsan.supp"
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp"
    "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${CMAKE_SOURCE_DIR}/tests/tsan.supp")

# The environment of every test that runs without an X server of its own.
# JUCE opens ":0.0" when DISPLAY is unset: a suite that builds a widget (its
# first use of the desktop connects) or uses the clipboard would draw on, take
# the selection of and die with ("XIO: fatal IO error") whatever X server runs
# at :0 on the machine. A DISPLAY without a display number names no server:
# every connection fails at once, as on a machine without any.
set(BREV_NO_DISPLAY_TEST_ENV "DISPLAY=no-display")

# brev_test(<name> [GUI] [SCREEN <width>x<height>] [SHARDS <n>] SUBSYSTEMS <subsystems> [LIBS <libraries>])
# Makes test_<name> from every .cpp file of the calling folder, linked against
# the objects of the named subsystems (and those below them), and registers it.
# GUI tests run under xvfb-run, one at a time, and carry the label "gui"; their
# screen is 1280x1024 unless SCREEN names another size. The others reach no
# X server (BREV_NO_DISPLAY_TEST_ENV). SHARDS registers the
# program as n tests <name>_1 .. <name>_n, each running its share of the
# test cases (GoogleTest's sharding), so that a long suite runs in parallel
# and each part stays well inside the time-out (not for GUI tests).
function(brev_test name)
  cmake_parse_arguments(ARG "GUI" "SCREEN;SHARDS" "SUBSYSTEMS;LIBS" ${ARGN})
  if(NOT ARG_SCREEN)
    set(ARG_SCREEN "1280x1024")
  endif()
  if(NOT ARG_SCREEN MATCHES "^[0-9]+x[0-9]+$")
    message(FATAL_ERROR "brev_test(${name}): SCREEN must be <width>x<height>, not \"${ARG_SCREEN}\"")
  endif()
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(test_${name} ${_sources})
  target_link_libraries(test_${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock ${ARG_LIBS})
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  brev_link_subsystems(test_${name} ${ARG_SUBSYSTEMS})
  brev_apply_warnings_and_sanitizers(test_${name})
  brev_link_sanitizers(test_${name})
  set(_env ${BREV_SANITIZER_TEST_ENV} "BREV_TEST_DATA=${CMAKE_SOURCE_DIR}/tests")
  if(NOT ARG_GUI)
    list(APPEND _env ${BREV_NO_DISPLAY_TEST_ENV})
  endif()
  if(ARG_GUI)
    # A virtual X server of its own with a fixed screen, and the packaged
    # DejaVu fonts, so text widths do not depend on the machine. The lock keeps
    # two servers from racing for one display number.
    add_test(NAME ${name} COMMAND xvfb-run -a -s "-screen 0 ${ARG_SCREEN}x24 -nolisten tcp"
             $<TARGET_FILE:test_${name}>)
    list(APPEND _env "JUCE_FONT_PATH=/usr/share/fonts/truetype/dejavu")
    # Labelled so that a run can leave them out (ctest -LE gui).
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK brev_xvfb LABELS gui)
  elseif(ARG_SHARDS AND ARG_SHARDS GREATER 1)
    math(EXPR _last "${ARG_SHARDS} - 1")
    foreach(_i RANGE ${_last})
      math(EXPR _n "${_i} + 1")
      add_test(NAME ${name}_${_n} COMMAND test_${name})
      set_tests_properties(${name}_${_n} PROPERTIES ENVIRONMENT
                           "${_env};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${_i}" TIMEOUT 900)
    endforeach()
    return()
  else()
    add_test(NAME ${name} COMMAND test_${name})
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${_env}" TIMEOUT 900)
endfunction()

# The executables of a tool or benchmark folder (given by its build folder)
# join the targets a user runs or links (see brev_add_user_build).
function(brev_user_targets_from dir)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS _targets)
    get_target_property(_type ${t} TYPE)
    if(_type STREQUAL "EXECUTABLE")
      set_property(GLOBAL APPEND PROPERTY BREV_USER_TARGETS ${t})
    endif()
  endforeach()
endfunction()

# user_build: what a user runs or links, without the test programs: the
# library, the launcher, the tools, the benchmarks and the host that loads the
# library as an outside program would. The test command builds it in the
# optimised configuration, so that what a user builds is known to link.
function(brev_add_user_build)
  get_property(_targets GLOBAL PROPERTY BREV_USER_TARGETS)
  add_custom_target(user_build)
  add_dependencies(user_build brevantic brevantic_launcher ${_targets})
  if(TARGET test_api_host)
    add_dependencies(user_build test_api_host)
  endif()
endfunction()
