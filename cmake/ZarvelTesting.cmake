# zarvel_add_test(NAME <binary> LABEL unit|integration|e2e SOURCES ... LIBS ...)
# One GoogleTest binary per subsystem and level; every test case becomes a CTest test
# carrying the label, so `ctest -L unit` runs exactly the unit level.
include(GoogleTest)
find_package(GTest REQUIRED)

function(zarvel_add_test)
  cmake_parse_arguments(T "" "NAME;LABEL" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  gtest_discover_tests(${T_NAME}
    PROPERTIES LABELS ${T_LABEL} ENVIRONMENT "${T_ENVIRONMENT}"
    DISCOVERY_TIMEOUT 60)
endfunction()
