# Version information: the version-block reader and writer, TVersionInfo on PE fixtures made by
# llvm-rc + lld-link, and our programs' own block.
set(ZAT_VERSION_FIXTURES ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/version)
zat_test(test_version_info SOURCES test_version_info.cpp LIBS zatcore LABELS "core")
string(REPLACE "." ";" zat_parts ${ZAT_VERSION_NUMBERS})
list(GET zat_parts 0 zat_major)
list(GET zat_parts 1 zat_minor)
list(GET zat_parts 2 zat_release)
list(GET zat_parts 3 zat_build)
target_compile_definitions(test_version_info PRIVATE
  ZAT_VERSION_FIXTURES="${ZAT_VERSION_FIXTURES}"
  ZAT_VERSION_TEXT="${ZAT_VERSION_TEXT}"
  ZAT_VERSION_WORDS=${zat_major},${zat_minor},${zat_release},${zat_build})

# The generated block (and blocks with awkward texts) against llvm-rc's for the same statement.
find_package(Python3 COMPONENTS Interpreter)
find_program(ZAT_LLVM_RC NAMES llvm-rc llvm-rc-14)
if(Python3_FOUND AND ZAT_LLVM_RC)
  add_test(NAME version_block_matches_llvm_rc
           COMMAND Python3::Interpreter ${ZAT_VERSION_FIXTURES}/oracle_llvm_rc.py
                   $<TARGET_FILE:zat_mkversion> ${ZAT_VERSION_BLOCK})
  set_tests_properties(version_block_matches_llvm_rc PROPERTIES LABELS "cli")
endif()
