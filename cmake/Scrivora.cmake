# Adds the folder (when it has a CMakeLists.txt) and then, recursively through
# that file's own calls, its subfolders. A layer's CMakeLists.txt usually just
# calls scrivora_add_children().
function(scrivora_add_subdirs dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()

# Adds every immediate subfolder of the current source folder that has a
# CMakeLists.txt, in name order.
function(scrivora_add_children)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# scrivora_test(NAME name SOURCES a.cpp ... LIBS target ...)
# One GoogleTest executable; its cases become CTest tests, run headless.
function(scrivora_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Qt6::Core)
  target_compile_definitions(${T_NAME} PRIVATE
    SCRIVORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    SCRIVORA_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    SCRIVORA_BIN_DIR="${SCRIVORA_BIN_DIR}")
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0"
               TIMEOUT 300)
endfunction()
