# Batched compilation: the sources of one folder are compiled a few at a time in one translation
# unit, so the Qt, JSON and coroutine headers and their templates are parsed and instantiated once
# per batch instead of once per file.
#
# The batch files include their sources by a path relative to the batch file. Together with the
# compiler cache's base folder (see the top CMakeLists.txt) this gives two checkouts in different
# folders the same preprocessed text, so a clean checkout reuses what another one compiled.
#
# A source that cannot share a unit (it includes its own .moc file) is compiled on its own.

option(ZELVORA_UNITY "Compile sources in batches" ON)
set(ZELVORA_UNITY_BATCH 8 CACHE STRING "Sources per batch")
set(ZELVORA_UNITY_TEST_BATCH 12 CACHE STRING "Sources per batch of test code")
# A folder (or a test program) can take a size of its own: ZELVORA_UNITY_BATCH_<stem>, where <stem>
# is the folder's path below the source folder (or the program's name) as a C identifier, set
# before its sources are batched.
if(ZELVORA_UNITY)
  # GCC takes every included .cpp of a batch for a header shared between units and warns that its
  # types use a file-local namespace; in a batch nothing is shared, so the warning says nothing.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-subobject-linkage)
  endif()
endif()

# zelvora_batch_sources(<out_var> <name> <source>... [ACROSS_FOLDERS])
# Sets <out_var> to the list to compile: the batch files and the sources kept on their own, with
# the batched originals listed as headers so that editors still see them. ACROSS_FOLDERS cuts the
# sources of all folders into one run of batches, for a target whose folders share one namespace.
function(zelvora_batch_sources out_var name)
  cmake_parse_arguments(PARSE_ARGV 2 arg "ACROSS_FOLDERS" "" "")
  set(sources ${arg_UNPARSED_ARGUMENTS})
  list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
  if(NOT ZELVORA_UNITY)
    set(${out_var} ${sources} PARENT_SCOPE)
    return()
  endif()
  list(SORT sources)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/batches_${name})
  set(alone)
  set(batched)
  set(stems)
  foreach(src ${sources})
    file(STRINGS ${src} own_moc REGEX "^#include \".*\\.moc\"")
    if(own_moc)
      list(APPEND alone ${src})
      continue()
    endif()
    get_filename_component(dir ${src} DIRECTORY)
    file(RELATIVE_PATH dir_rel ${CMAKE_SOURCE_DIR} ${dir})
    if(arg_ACROSS_FOLDERS)
      string(MAKE_C_IDENTIFIER "${name}" stem)
    else()
      string(MAKE_C_IDENTIFIER "${dir_rel}" stem)
    endif()
    list(APPEND stems ${stem})
    list(APPEND in_${stem} ${src})
    list(APPEND batched ${src})
  endforeach()
  list(REMOVE_DUPLICATES stems)
  # Each folder is cut into batches of its own, so a file added to one folder moves no other
  # folder's batches (but across folders, where one file moves the batches of the whole target).
  set(units)
  foreach(stem ${stems})
    set(size ${ZELVORA_UNITY_BATCH})
    if(DEFINED ZELVORA_UNITY_BATCH_${stem})
      set(size ${ZELVORA_UNITY_BATCH_${stem}})
    endif()
    set(index 0)
    set(count 0)
    set(text "")
    foreach(src ${in_${stem}})
      # The fuzz build's coverage is chosen per translation unit (cmake/fuzz_coverage.cmake): a
      # covered source is compiled alone but keeps its place, so that the batches hold the same
      # neighbours as in every other build.
      if(src IN_LIST ZELVORA_FUZZ_COVERED)
        list(APPEND alone ${src})
        list(REMOVE_ITEM batched ${src})
      else()
        file(RELATIVE_PATH rel ${out_dir} ${src})
        string(APPEND text "#include \"${rel}\"\n")
      endif()
      math(EXPR count "${count} + 1")
      if(count EQUAL size)
        file(CONFIGURE OUTPUT ${out_dir}/${stem}_${index}.cpp CONTENT "${text}" @ONLY)
        list(APPEND units ${out_dir}/${stem}_${index}.cpp)
        math(EXPR index "${index} + 1")
        set(count 0)
        set(text "")
      endif()
    endforeach()
    if(count GREATER 0)
      file(CONFIGURE OUTPUT ${out_dir}/${stem}_${index}.cpp CONTENT "${text}" @ONLY)
      list(APPEND units ${out_dir}/${stem}_${index}.cpp)
    endif()
  endforeach()
  if(batched)
    set_source_files_properties(${batched} PROPERTIES HEADER_FILE_ONLY ON SKIP_AUTOGEN ON)
  endif()
  set(${out_var} ${units} ${alone} ${batched} PARENT_SCOPE)
endfunction()

# zelvora_moc_where_needed(<target> <file>...)
# Leaves moc off for a target none of whose files declares a class for it: its empty moc unit would
# still be compiled, loading the precompiled header for nothing. A file that adds Q_OBJECT takes
# effect at the next configure (the folder's glob, or `cmake .`).
function(zelvora_moc_where_needed target)
  foreach(file ${ARGN})
    file(STRINGS ${file} declares REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
    if(declares)
      return()
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()
