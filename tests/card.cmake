# Tests of this subsystem (zat_test from tests/CMakeLists.txt).

# Stand-ins for the desktop reader's driver library, loaded by path: one with all ten entry
# points, one without MfcWriteBlock and HaltA.
add_library(dtk40_fake SHARED fake_dtk40.cpp)
add_library(dtk40_partial SHARED fake_dtk40.cpp)
target_compile_definitions(dtk40_partial PRIVATE FAKE_DTK40_PARTIAL)
foreach(lib dtk40_fake dtk40_partial)
  target_include_directories(${lib} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  set_target_properties(${lib} PROPERTIES CXX_VISIBILITY_PRESET hidden)
endforeach()

zat_test(test_dtk40 SOURCES test_dtk40.cpp LIBS zatcore ${CMAKE_DL_LIBS} LABELS "core")
target_compile_definitions(test_dtk40 PRIVATE DTK40_FAKE="$<TARGET_FILE:dtk40_fake>"
                                              DTK40_PARTIAL="$<TARGET_FILE:dtk40_partial>")
add_dependencies(test_dtk40 dtk40_fake dtk40_partial)
zat_test(test_sim_mifare SOURCES test_sim_mifare.cpp LIBS zatsim LABELS "core")
zat_test(test_create_card SOURCES test_create_card.cpp LIBS zatsim LABELS "core")

# zatctl card, end to end: the simulated desktop reader in the demo mode, the stand-in libraries
# otherwise.
set(ZATCTL $<TARGET_FILE:zatctl>)
add_test(NAME zatctl_card_demo COMMAND ${ZATCTL} --demo card --count 1)
set_tests_properties(zatctl_card_demo PROPERTIES LABELS "cli" TIMEOUT 20 PASS_REGULAR_EXPRESSION
  "^DT-K40 No\\.8107204321\nConfiguration from ZAT-10 virtual S/N 0721-23-12345\n.*\ncard C3 00 00 01: Technological card created successfully !\n$")
add_test(NAME zatctl_card_foreign COMMAND ${ZATCTL} --demo card --count 2 --demo-card foreign)
set_tests_properties(zatctl_card_foreign PROPERTIES LABELS "cli" TIMEOUT 20 PASS_REGULAR_EXPRESSION
  "card C3 00 00 01: ERROR\\. Need clear or old technological card !\ncard C3 00 00 02: ERROR\\. Need clear")
add_test(NAME zatctl_card_written_before COMMAND ${ZATCTL} --demo card --count 1 --demo-card written)
set_tests_properties(zatctl_card_written_before PROPERTIES LABELS "cli" TIMEOUT 20 PASS_REGULAR_EXPRESSION
  "card C3 00 00 01: Technological card created successfully !")
# Ctrl-C ends the waiting; the exit code is 0.
add_test(NAME zatctl_card_interrupt COMMAND sh -c
  "d=$(mktemp -d); trap 'rm -rf $d' EXIT; $0 --demo card > $d/out & p=$!; sleep 2; kill -INT $p; wait $p; r=$?; cat $d/out; test $r -eq 0 && grep -q 'created successfully' $d/out"
  ${ZATCTL})
set_tests_properties(zatctl_card_interrupt PROPERTIES LABELS "cli" TIMEOUT 20)
# A configuration file in place of the reader, with the stand-in library.
add_test(NAME zatctl_card_file_and_library COMMAND sh -c
  "d=$(mktemp -d); trap 'rm -rf $d' EXIT; $0 --demo read --json -o $d/c.json && $0 card --config $d/c.json --library $1 --count 1"
  ${ZATCTL} $<TARGET_FILE:dtk40_fake>)
set_tests_properties(zatctl_card_file_and_library PROPERTIES LABELS "cli" TIMEOUT 20 PASS_REGULAR_EXPRESSION
  "DT-K41 No\\.8412345678\nConfiguration from .*c\\.json\n.*card 04 11 22 33 44 55 66: Technological card created successfully !")
add_test(NAME zatctl_card_library_incomplete COMMAND sh -c
  "d=$(mktemp -d); trap 'rm -rf $d' EXIT; $0 --demo read --json -o $d/c.json; $0 card --config $d/c.json --library $1 2>$d/err; r=$?; cat $d/err; test $r -eq 10 && grep -q 'lacks MfcWriteBlock, HaltA' $d/err && grep -qx 'zatctl: No Desktop found' $d/err"
  ${ZATCTL} $<TARGET_FILE:dtk40_partial>)
set_tests_properties(zatctl_card_library_incomplete PROPERTIES LABELS "cli" TIMEOUT 20)
add_test(NAME zatctl_card_bad_file COMMAND sh -c
  "d=$(mktemp -d); trap 'rm -rf $d' EXIT; $0 --demo read --json -o $d/c.json; sed -i 's/\"FirstBit\": 0/\"FirstBit\": 99/' $d/c.json; $0 --demo card --config $d/c.json --count 1; test $? -eq 11"
  ${ZATCTL})
set_tests_properties(zatctl_card_bad_file PROPERTIES LABELS "cli" TIMEOUT 20)
