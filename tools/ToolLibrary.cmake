# brev_tool_library(<name> <source> ...): one of the object libraries the
# tests, the tools and the benchmarks share (not part of the product library),
# from sources in the calling folder, which also holds its headers. Made once:
# bench/ adds a tool folder itself when the tools are not built, and a folder
# added again leaves the library as it is.
include_guard(GLOBAL)
function(brev_tool_library name)
  if(TARGET ${name})
    return()
  endif()
  list(TRANSFORM ARGN PREPEND ${CMAKE_CURRENT_LIST_DIR}/ OUTPUT_VARIABLE sources)
  add_library(${name} OBJECT ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC juce_base Threads::Threads)
  brev_apply_warnings_and_sanitizers(${name})
endfunction()
