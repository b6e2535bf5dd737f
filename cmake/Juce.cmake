# JUCE is compiled once, into one static position-independent library that
# every other target links. JUCE's own juce:: targets are INTERFACE libraries
# that carry the module sources; they are linked PRIVATE here so that only the
# compile definitions, include directories and system libraries travel on.

# The package only accepts an exact version request.
find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(FREETYPE2 REQUIRED IMPORTED_TARGET freetype2)
find_package(OpenGL REQUIRED)
find_package(X11 REQUIRED)


set(BREV_JUCE_DEFINITIONS
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=0
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_STANDALONE_APPLICATION=1
  # One instance per user is kept by the application itself (src/app).
  JUCE_HANDLE_MULTIPLE_INSTANCES=0
  JUCE_USE_XRANDR=1
  JUCE_USE_XINERAMA=1
  JUCE_USE_XSHM=1
  JUCE_USE_XCURSOR=1
  JUCE_CHECK_MEMORY_LEAKS=0
  JUCE_DONT_DECLARE_PROJECTINFO=1
  JUCE_MODULE_AVAILABLE_juce_core=1
  JUCE_MODULE_AVAILABLE_juce_data_structures=1
  JUCE_MODULE_AVAILABLE_juce_events=1
  JUCE_MODULE_AVAILABLE_juce_graphics=1
  JUCE_MODULE_AVAILABLE_juce_gui_basics=1
  JUCE_MODULE_AVAILABLE_juce_gui_extra=1
  JUCE_MODULE_AVAILABLE_juce_opengl=1
  $<$<CONFIG:Debug>:DEBUG=1>
  $<$<CONFIG:Debug>:_DEBUG=1>)

# Two libraries: juce_base (core, events), all the machine folders may use,
# and juce_gui (data structures, graphics, the GUI and OpenGL), for the
# window and what sits above the machine. JUCE's own juce:: targets each
# carry the sources of the modules they depend on, so juce_gui compiles its
# modules' sources itself, with the same settings.
add_library(juce_base STATIC ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
target_link_libraries(juce_base PRIVATE juce::juce_core juce::juce_events)
get_target_property(_juce_defs juce::juce_core INTERFACE_COMPILE_DEFINITIONS)
add_library(juce_gui STATIC
  ${JUCE_MODULES_DIR}/juce_data_structures/juce_data_structures.cpp
  ${JUCE_MODULES_DIR}/juce_graphics/juce_graphics.cpp
  ${JUCE_MODULES_DIR}/juce_gui_basics/juce_gui_basics.cpp
  ${JUCE_MODULES_DIR}/juce_gui_extra/juce_gui_extra.cpp
  ${JUCE_MODULES_DIR}/juce_opengl/juce_opengl.cpp)
if(_juce_defs)
  target_compile_definitions(juce_gui PRIVATE ${_juce_defs})
endif()
target_link_libraries(juce_gui PUBLIC juce_base
  PkgConfig::FREETYPE2 OpenGL::GL ${X11_LIBRARIES} png jpeg)
foreach(_lib juce_base juce_gui)
  set_target_properties(${_lib} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_compile_definitions(${_lib} PUBLIC ${BREV_JUCE_DEFINITIONS})
  target_include_directories(${_lib} SYSTEM PUBLIC ${JUCE_MODULES_DIR})
  # JUCE's sources are not ours: no warnings, and no address or undefined-
  # behaviour checks. The thread checker is the exception: it sees only the
  # synchronisation of code it instruments, and JUCE's threads hand over
  # through atomics (Thread::stopThread waits for the thread's end on one), so
  # uninstrumented JUCE would make every read after a thread's end look racy.
  target_compile_options(${_lib} PRIVATE -w)
  if(BREV_TSAN)
    target_compile_options(${_lib} PRIVATE ${BREV_TSAN_FLAGS})
  endif()
endforeach()
target_link_libraries(juce_base PUBLIC z Threads::Threads ${CMAKE_DL_LIBS} rt)
# The whole of JUCE, for code above the machine.
add_library(juce_static INTERFACE)
target_link_libraries(juce_static INTERFACE juce_gui)
