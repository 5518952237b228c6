# Tests of this subsystem (zat_test from tests/CMakeLists.txt).
set(ZAT_I18N_FIXTURES ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/i18n)

zat_test(test_pe_resources SOURCES test_pe_resources.cpp LIBS zatcore LABELS "core")
zat_test(test_language_file SOURCES test_language_file.cpp LIBS zatcore LABELS "core")
zat_test(test_translation SOURCES test_translation.cpp LIBS zatcore LABELS "core")
set(ZAT_LC3TOOL_DIR ${PROJECT_SOURCE_DIR}/tools/lc3tool)
zat_test(test_lc3tool SOURCES test_lc3tool.cpp ${ZAT_LC3TOOL_DIR}/LcSource.cpp ${ZAT_LC3TOOL_DIR}/LcBuild.cpp
         ${ZAT_LC3TOOL_DIR}/LcCheck.cpp ${ZAT_LC3TOOL_DIR}/ComponentList.cpp LIBS zatcore LABELS "core")
target_include_directories(test_lc3tool PRIVATE ${ZAT_LC3TOOL_DIR})
foreach(t test_pe_resources test_language_file test_translation)
  target_compile_definitions(${t} PRIVATE ZAT_I18N_FIXTURES="${ZAT_I18N_FIXTURES}")
endforeach()

# lc3tool from the command line; its output checked against lld-link by llvm-readobj.
set(LC3TOOL $<TARGET_FILE:lc3tool>)
add_test(NAME lc3tool_version COMMAND ${LC3TOOL} --version)
set_tests_properties(lc3tool_version PROPERTIES LABELS "cli" PASS_REGULAR_EXPRESSION "^lc3tool ${PROJECT_VERSION}")
find_package(Python3 COMPONENTS Interpreter)
find_program(ZAT_LLD_LINK NAMES lld-link lld-link-14)
find_program(ZAT_LLVM_READOBJ NAMES llvm-readobj llvm-readobj-14)
if(Python3_FOUND AND ZAT_LLD_LINK AND ZAT_LLVM_READOBJ)
  add_test(NAME lc3tool_matches_lld_link COMMAND Python3::Interpreter ${ZAT_I18N_FIXTURES}/oracle_lc3tool.py ${LC3TOOL})
  set_tests_properties(lc3tool_matches_lld_link PROPERTIES LABELS "cli")
endif()
# The shipped sources build without a warning, and a dump builds back to the same bytes.
add_test(NAME lc3tool_shipped_round_trip COMMAND sh -c
  "set -e; d=$(mktemp -d); $0 build \"$@\" -o $d/a.lc3 2>$d/err; test ! -s $d/err; $0 dump $d/a.lc3 >$d/all.lang; $0 build $d/all.lang -o $d/b.lc3; cmp $d/a.lc3 $d/b.lc3; rm -r $d"
  ${LC3TOOL} ${PROJECT_SOURCE_DIR}/lang/en.lang ${PROJECT_SOURCE_DIR}/lang/ru.lang ${PROJECT_SOURCE_DIR}/lang/uk.lang)
set_tests_properties(lc3tool_shipped_round_trip PROPERTIES LABELS "cli")
add_test(NAME lc3tool_dump_one_language COMMAND ${LC3TOOL} dump ${ZAT_I18N_FIXTURES}/opts1.lc3 --language 1049)
set_tests_properties(lc3tool_dump_one_language PROPERTIES LABELS "cli"
  PASS_REGULAR_EXPRESSION "lead entry \\(option bit 0\\)\n\nlanguage 1049   # Russian \\(Russia\\)\n\n\\[messages\\]\n65139 = Code \\(ru\\)\n\n\\[class TfrmMain\\]\nfrmMain-Caption = Main \\(ru\\)\n$")
add_test(NAME lc3tool_not_a_language_file COMMAND sh -c "$0 dump $1; test $? -eq 2" ${LC3TOOL} ${ZAT_I18N_FIXTURES}/bad-sign.lc3)
set_tests_properties(lc3tool_not_a_language_file PROPERTIES LABELS "cli")
