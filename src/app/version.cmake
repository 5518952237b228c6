# Our programs' own version block, generated at build time from the project's version and linked
# into zatcore: TVersionInfo reads it for the running program (ProgramVersionBlock()), and it
# stays readable in the program file as the ".zatver" section.
set(ZAT_BUILD_NUMBER 0 CACHE STRING "Fourth number of the programs' version (the build number)")

add_executable(zat_mkversion ${CMAKE_CURRENT_LIST_DIR}/mkversion.cpp
                             ${CMAKE_CURRENT_LIST_DIR}/../platform/VersionResourceWriter.cpp)
target_include_directories(zat_mkversion PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)

# major.minor.release from the project, then the build number. Cached (internal) so that the
# tests can check the block against them.
set(zat_numbers ${PROJECT_VERSION_MAJOR})
foreach(part MINOR PATCH)
  if("${PROJECT_VERSION_${part}}" STREQUAL "")
    string(APPEND zat_numbers .0)
  else()
    string(APPEND zat_numbers .${PROJECT_VERSION_${part}})
  endif()
endforeach()
set(ZAT_VERSION_NUMBERS ${zat_numbers}.${ZAT_BUILD_NUMBER} CACHE INTERNAL "The programs' fixed version")
if(ZAT_BUILD_NUMBER EQUAL 0)
  set(ZAT_VERSION_TEXT ${zat_numbers} CACHE INTERNAL "The programs' FileVersion and ProductVersion text")
else()
  set(ZAT_VERSION_TEXT ${ZAT_VERSION_NUMBERS} CACHE INTERNAL "The programs' FileVersion and ProductVersion text")
endif()
unset(zat_numbers)

# The generated files: .cpp (linked), .bin (the block), .rc (the same for llvm-rc to check).
set(ZAT_VERSION_BLOCK ${CMAKE_BINARY_DIR}/generated/zatversion CACHE INTERNAL "Base name of the generated version block")
add_custom_command(
  OUTPUT ${ZAT_VERSION_BLOCK}.cpp ${ZAT_VERSION_BLOCK}.bin ${ZAT_VERSION_BLOCK}.rc
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND zat_mkversion ${ZAT_VERSION_BLOCK} ${ZAT_VERSION_NUMBERS}
    "CompanyName=zatconfig developers"
    "FileDescription=Configuration utility for ZAT-xx access-control card readers"
    "FileVersion=${ZAT_VERSION_TEXT}"
    "InternalName=zatconfig"
    "LegalCopyright=Copyright (C) 2026 zatconfig developers"
    "OriginalFilename=zatconfig"
    "ProductName=ZAT-xx reader configuration utility"
    "ProductVersion=${ZAT_VERSION_TEXT}"
    "Comments=Reads, edits and writes the configuration of ZAT-xx card readers, upgrades their firmware and writes technological cards."
  DEPENDS zat_mkversion
  COMMENT "Generating the programs' version block ${ZAT_VERSION_TEXT}"
  VERBATIM)
target_sources(zatcore PRIVATE ${ZAT_VERSION_BLOCK}.cpp)
