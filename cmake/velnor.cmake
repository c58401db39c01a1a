# Build helpers shared by every folder.
#
# A module is one folder of sources built into one static library:
#   vl_module(NAME [DIRS dir ...] [DEPS lib ...])
#                                         every *.cpp in the current folder
#                                         and in the named folders (paths
#                                         from the project's root)
# A test suite is one folder under tests/ built into one GoogleTest binary:
#   vl_test(NAME [DEPS lib ...])          every *.cpp in the current folder
# A program is one executable in build/bin:
#   vl_program(NAME SOURCES a.cpp ... [DEPS lib ...])
# Subsystem folders pick up every child folder that has a CMakeLists.txt:
#   vl_add_subdirs()

function(vl_add_subdirs)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

function(vl_module name)
  cmake_parse_arguments(M "" "" "DIRS;DEPS" ${ARGN})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(dir ${M_DIRS})
    list(APPEND globs ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
  endforeach()
  file(GLOB srcs CONFIGURE_DEPENDS ${globs})
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${M_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${M_DEPS})
  endif()
endfunction()

function(vl_test name)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${srcs})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  # GCC 12 at -O3 reports std::string and std::vector internals inlined into
  # test bodies as overlapping or out-of-bounds copies; they stay warnings.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-error=restrict -Wno-error=array-bounds
      -Wno-error=stringop-overflow -Wno-error=stringop-overread)
  endif()
  # The GoogleTest comparisons bind references to the fields of the packed
  # records they check; the alignment check stays on for all the code under
  # test and is off only in the test bodies.
  if(VL_SANITIZE)
    target_compile_options(${name} PRIVATE -fno-sanitize=alignment)
  endif()
  target_compile_definitions(${name} PRIVATE
    VL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VL_BINARY_DIR="${CMAKE_BINARY_DIR}"
    VL_TESTDATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/testdata")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES TIMEOUT 120)
endfunction()

function(vl_program name)
  cmake_parse_arguments(P "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${P_DEPS})
endfunction()
