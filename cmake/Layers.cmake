# The layering rule of the source folders, in two checks:
# - when CMake configures: the subsystems' declared dependencies (DEPS of
#   brev_subsystem) form a graph without cycles, and the machine folders
#   depend only on machine folders (brev_check_layer_graph);
# - in the test run (cmake -P cmake/Layers.cmake, see tests/layers): every
#   include from one folder into another goes to a folder the first declares
#   it depends on, and the machine folders include no JUCE GUI header.
# Both read the graph from variables BREV_DEPS_<name> and the folder of each
# subsystem from BREV_DIR_<name>, so that the test can plant a small tree.

cmake_policy(SET CMP0057 NEW)   # if(... IN_LIST ...), also when run as a script

# The folders below the window and the command table: they use JUCE's core
# and events modules only.
set(BREV_MACHINE_SUBSYSTEMS core settings expr kinematics interp script controller motion preview import)

# Sets <out> to the first cycle found among <names> ("a -> b -> a"), or to
# "" when there is none.
function(brev_find_dep_cycle out)
  set(_names ${ARGN})
  foreach(n IN LISTS _names)
    set(_state_${n} 0)   # 0 unvisited, 1 on the path, 2 done
  endforeach()
  set(_cycle "")
  foreach(start IN LISTS _names)
    if(NOT _state_${start} EQUAL 0 OR _cycle)
      continue()
    endif()
    # Iterative depth-first search: a stack of nodes and of the index of the
    # next dependency to look at.
    set(_stack ${start})
    set(_next 0)
    set(_state_${start} 1)
    while(_stack AND NOT _cycle)
      list(GET _stack -1 _top)
      list(GET _next -1 _i)
      set(_deps ${BREV_DEPS_${_top}})
      list(LENGTH _deps _count)
      if(_i LESS _count)
        list(GET _deps ${_i} _d)
        math(EXPR _i "${_i} + 1")
        list(POP_BACK _next)
        list(APPEND _next ${_i})
        if(NOT DEFINED _state_${_d})
          continue()   # not one of ours
        endif()
        if(_state_${_d} EQUAL 1)
          list(FIND _stack ${_d} _at)
          list(SUBLIST _stack ${_at} -1 _loop)
          list(APPEND _loop ${_d})
          string(REPLACE ";" " -> " _cycle "${_loop}")
        elseif(_state_${_d} EQUAL 0)
          set(_state_${_d} 1)
          list(APPEND _stack ${_d})
          list(APPEND _next 0)
        endif()
      else()
        set(_state_${_top} 2)
        list(POP_BACK _stack)
        list(POP_BACK _next)
      endif()
    endwhile()
  endforeach()
  set(${out} "${_cycle}" PARENT_SCOPE)
endfunction()

# Fails the configure on a cycle, or on a machine folder that depends on one
# above the machine.
function(brev_check_layer_graph)
  set(_names ${ARGN})
  brev_find_dep_cycle(_cycle ${_names})
  if(_cycle)
    message(FATAL_ERROR "The source folders' dependencies form a cycle: ${_cycle}\n"
                        "A folder may depend only on folders below it (src/README.md).")
  endif()
  foreach(n IN LISTS _names)
    if(n IN_LIST BREV_MACHINE_SUBSYSTEMS)
      foreach(d IN LISTS BREV_DEPS_${n})
        if(d IN_LIST _names AND NOT d IN_LIST BREV_MACHINE_SUBSYSTEMS)
          message(FATAL_ERROR "The machine folder '${n}' depends on '${d}', which sits above the machine "
                              "(src/README.md): report through core/Report.h or an event or seam instead.")
        endif()
      endforeach()
    endif()
  endforeach()
endfunction()

# <out>: every subsystem <name> depends on, directly or not.
function(brev_dep_closure out name)
  set(_seen "")
  set(_todo ${BREV_DEPS_${name}})
  while(_todo)
    list(POP_FRONT _todo _d)
    if(NOT _d IN_LIST _seen)
      list(APPEND _seen ${_d})
      list(APPEND _todo ${BREV_DEPS_${_d}})
    endif()
  endwhile()
  set(${out} ${_seen} PARENT_SCOPE)
endfunction()

# The include check, run as a script: cmake -DLAYERS_FILE=<file> -P Layers.cmake
# LAYERS_FILE sets BREV_LAYER_SRC (the source root), BREV_LAYER_NAMES, and
# BREV_DEPS_<name>, BREV_DIR_<name> (relative to the source root) for each.
if(CMAKE_SCRIPT_MODE_FILE AND CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT LAYERS_FILE)
    message(FATAL_ERROR "usage: cmake -DLAYERS_FILE=<file> -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  include(${LAYERS_FILE})
  if(DEFINED BREV_LAYER_MACHINE)
    set(BREV_MACHINE_SUBSYSTEMS ${BREV_LAYER_MACHINE})
  endif()
  brev_check_layer_graph(${BREV_LAYER_NAMES})
  set(_gui_modules juce_gui_basics juce_gui_extra juce_graphics juce_opengl juce_data_structures)
  set(_faults "")
  set(_count 0)
  foreach(n IN LISTS BREV_LAYER_NAMES)
    brev_dep_closure(_allowed ${n})
    file(GLOB _files ${BREV_LAYER_SRC}/${BREV_DIR_${n}}/*.h ${BREV_LAYER_SRC}/${BREV_DIR_${n}}/*.cpp
                     ${BREV_LAYER_SRC}/${BREV_DIR_${n}}/*.c)
    foreach(f IN LISTS _files)
      file(STRINGS ${f} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
      file(RELATIVE_PATH _rel ${BREV_LAYER_SRC} ${f})
      foreach(l IN LISTS _lines)
        math(EXPR _count "${_count} + 1")
        if(l MATCHES "#[ \t]*include[ \t]*<([A-Za-z_]+)/")
          set(_mod ${CMAKE_MATCH_1})
          if(n IN_LIST BREV_MACHINE_SUBSYSTEMS AND _mod IN_LIST _gui_modules)
            string(APPEND _faults "  ${_rel}: <${_mod}/...>: a machine folder uses JUCE's core and events only\n")
          endif()
          continue()
        endif()
        if(l MATCHES "#[ \t]*include[ \t]*<JuceHeader.h>")
          if(n IN_LIST BREV_MACHINE_SUBSYSTEMS)
            string(APPEND _faults "  ${_rel}: <JuceHeader.h>: a machine folder uses JUCE's core and events only\n")
          endif()
          continue()
        endif()
        if(NOT l MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
          continue()
        endif()
        set(_inc ${CMAKE_MATCH_1})
        get_filename_component(_here ${f} DIRECTORY)
        if(EXISTS ${_here}/${_inc} OR NOT EXISTS ${BREV_LAYER_SRC}/${_inc})
          continue()   # beside the file, or not one of ours
        endif()
        # The subsystem whose folder holds the header: the longest match.
        set(_owner "")
        set(_best 0)
        foreach(m IN LISTS BREV_LAYER_NAMES)
          string(LENGTH "${BREV_DIR_${m}}/" _len)
          string(SUBSTRING "${_inc}" 0 ${_len} _head)
          if(_head STREQUAL "${BREV_DIR_${m}}/" AND _len GREATER _best)
            set(_owner ${m})
            set(_best ${_len})
          endif()
        endforeach()
        if(_owner STREQUAL "" OR _owner STREQUAL n OR _owner IN_LIST _allowed)
          continue()
        endif()
        string(APPEND _faults "  ${_rel}: \"${_inc}\": '${n}' does not depend on '${_owner}'\n")
      endforeach()
    endforeach()
  endforeach()
  if(_faults)
    message(FATAL_ERROR "Includes against the layering of the source folders (src/README.md):\n${_faults}")
  endif()
  message(STATUS "Layering kept: ${_count} include lines checked")
endif()
