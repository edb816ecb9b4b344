# The fuzz build counts coverage only in the code that reads the fuzzers' input: libFuzzer scans
# every counter of the process after each input and the comparison hooks fire in every
# instrumented function, so coverage of the whole application (the screens, the database glue)
# cost a quarter of each run and told the fuzzer nothing about the parsers. The sanitizers still
# check all code.
#
# What counts as a parser is read from the targets: the source of every application header a
# target includes, the files of its folder that implement the same header (text_import_pdf.cpp
# beside text_import_service.cpp), and the readers listed in fuzz/coverage.txt, which a target
# reaches only through another file. Those sources are compiled alone, outside the batches: the
# coverage allowlist selects whole translation units.
set(fuzz_root ${CMAKE_SOURCE_DIR}/fuzz)
file(GLOB fuzz_target_files ${fuzz_root}/targets/*.cpp ${fuzz_root}/targets/*.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${fuzz_target_files} ${fuzz_root}/coverage.txt)

set(fuzz_stems)
foreach(target_file ${fuzz_target_files})
  file(STRINGS ${target_file} lines REGEX "^#include \"[^\"]+\\.h\"")
  foreach(line ${lines})
    string(REGEX REPLACE "^#include \"([^\"]+)\\.h\".*" "\\1" stem "${line}")
    if(EXISTS ${CMAKE_SOURCE_DIR}/app/${stem}.cpp)
      list(APPEND fuzz_stems ${stem})
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES fuzz_stems)

set(ZELVORA_FUZZ_COVERED)
foreach(stem ${fuzz_stems})
  list(APPEND ZELVORA_FUZZ_COVERED ${CMAKE_SOURCE_DIR}/app/${stem}.cpp)
  get_filename_component(dir ${stem} DIRECTORY)
  get_filename_component(base ${stem} NAME)
  string(REGEX REPLACE "_[^_]*$" "_" prefix "${base}")
  file(GLOB siblings ${CMAKE_SOURCE_DIR}/app/${dir}/${prefix}*.cpp)
  foreach(sibling ${siblings})
    file(STRINGS ${sibling} implements REGEX "^#include \"${stem}\\.h\"")
    if(implements)
      list(APPEND ZELVORA_FUZZ_COVERED ${sibling})
    endif()
  endforeach()
endforeach()
file(STRINGS ${fuzz_root}/coverage.txt extra_globs REGEX "^[^#]")
foreach(extra ${extra_globs})
  file(GLOB extra_files ${CMAKE_SOURCE_DIR}/app/${extra})
  if(NOT extra_files)
    message(FATAL_ERROR "fuzz/coverage.txt: ${extra} names no source under app/")
  endif()
  list(APPEND ZELVORA_FUZZ_COVERED ${extra_files})
endforeach()
list(REMOVE_DUPLICATES ZELVORA_FUZZ_COVERED)
list(SORT ZELVORA_FUZZ_COVERED)

# The application's units are compiled with an allowlist that names nothing, and the covered
# sources with a second one that names everything (clang takes the union): a source that joins or
# leaves the set changes its own command line only (fuzz/CMakeLists.txt sets both). The targets'
# own code, small beside the application, keeps its coverage.
set(ZELVORA_FUZZ_COVER_NONE ${CMAKE_BINARY_DIR}/fuzz_coverage_none.txt)
set(ZELVORA_FUZZ_COVER_ALL ${CMAKE_BINARY_DIR}/fuzz_coverage_all.txt)
file(CONFIGURE OUTPUT ${ZELVORA_FUZZ_COVER_NONE} CONTENT "# no unit is instrumented for coverage\n")
file(CONFIGURE OUTPUT ${ZELVORA_FUZZ_COVER_ALL} CONTENT "src:*\nfun:*\n")
list(LENGTH ZELVORA_FUZZ_COVERED covered_count)
message(STATUS "Fuzz coverage: ${covered_count} sources")
