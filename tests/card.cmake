# Tests of this subsystem (zat_test from tests/CMakeLists.txt).
