# Helpers shared by every engine folder and game package.

# trov_engine_library(NAME DEPENDS lib...): the library engine_NAME from engine/NAME/*.cpp,
# and, when engine/NAME/tests/ holds sources, the test binary NAME_tests.
function(trov_engine_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LIBS;TEST_LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(engine_${name} STATIC ${sources})
    target_include_directories(engine_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(engine_${name} PUBLIC ${ARG_DEPENDS} ${ARG_LIBS})
  else()
    # A folder whose sources are still to come: headers only.
    add_library(engine_${name} INTERFACE)
    target_include_directories(engine_${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(engine_${name} INTERFACE ${ARG_DEPENDS} ${ARG_LIBS})
  endif()
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(test_sources)
    trov_test(${name}_tests SOURCES ${test_sources} LIBS engine_${name} ${ARG_TEST_LIBS})
  endif()
endfunction()

# trov_test(NAME SOURCES ... LIBS ...): a GoogleTest binary whose cases CTest discovers.
function(trov_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE TROV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
