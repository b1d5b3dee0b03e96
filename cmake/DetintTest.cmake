# detint_add_test(NAME SOURCES... LIBS... [PROPERTIES NAME VALUE...]): one GoogleTest executable,
# registered with CTest test by test, with the test properties given beside its own.
find_package(GTest REQUIRED)
include(GoogleTest)

function(detint_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  # Tests that read the BMP corpus kept in tests/data find it through this path.
  target_compile_definitions(${name} PRIVATE DETINT_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${ARG_PROPERTIES})
endfunction()
