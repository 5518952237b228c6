# Tests of this subsystem (zat_test from tests/CMakeLists.txt).
zat_test(test_firmware_file SOURCES test_firmware_file.cpp LIBS zatcore LABELS "core")
zat_test(test_firmware SOURCES test_firmware.cpp LIBS zatsim LABELS "link")

# zatctl flash against the demo's virtual reader: a 3000-byte file is six blocks.
add_test(NAME zatctl_flash COMMAND sh -c
  "d=$(mktemp -d); trap 'rm -rf $d' EXIT; head -c 3000 /dev/urandom > $d/fw.kfw; $0 --demo flash --run $d/fw.kfw > $d/out; r=$?; cat $d/out; test $r -eq 0 && grep -q '^100%  6/6 blocks  2.9/2.9 KiB' $d/out && grep -qx 'Firmware upgrade complited !' $d/out && grep -q '^sent 6 blocks (3000 bytes) of fw.kfw in .*, application started$' $d/out"
  $<TARGET_FILE:zatctl>)
set_tests_properties(zatctl_flash PROPERTIES LABELS "cli")
add_test(NAME zatctl_flash_missing_file COMMAND sh -c
  "out=$($0 --demo flash /nowhere/fw.kfw 2>&1); r=$?; echo \"$out\"; test $r -eq 11 && echo \"$out\" | grep -qx 'zatctl: ERROR OPEN INPUT FILE /nowhere/fw.kfw'"
  $<TARGET_FILE:zatctl>)
set_tests_properties(zatctl_flash_missing_file PROPERTIES LABELS "cli")
