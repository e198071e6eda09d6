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

# scrivora_test(NAME name [GUI|GUARDED] SOURCES a.cpp ... LIBS target ... [PROPERTIES name value ...])
# One GoogleTest executable; its cases become CTest tests, run headless. GUI gives it a
# main that creates the QApplication widget tests need; GUARDED one that creates the programs'
# own application object, whose event dispatch catches what a handler lets escape. PROPERTIES are further test properties
# of every case (for example RESOURCE_LOCK for an outside program the cases share).
function(scrivora_test)
  cmake_parse_arguments(T "GUI;GUARDED;PGSERVER" "NAME" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  if(T_GUARDED)
    add_executable(${T_NAME} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/guarded_test_main.cpp)
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} platform_widgets GTest::gtest Qt6::Widgets Qt6::Test)
  elseif(T_GUI)
    add_executable(${T_NAME} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/gui_test_main.cpp)
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest Qt6::Widgets Qt6::Test)
  else()
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Qt6::Core)
  endif()
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${T_NAME} PRIVATE
    SCRIVORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    SCRIVORA_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    SCRIVORA_BIN_DIR="${SCRIVORA_BIN_DIR}"
    SCRIVORA_PG_DIR="${SCRIVORA_PG_DIR}")
  # Tests that make widgets are labelled gui (a test with a main of its own that makes them
  # says so in its PROPERTIES): `ctest -L gui` runs them alone.
  set(labels)
  if(T_GUI OR T_GUARDED)
    set(labels LABELS gui)
  endif()
  if(T_PGSERVER)
    target_link_libraries(${T_NAME} PRIVATE Qt6::Network)
    list(APPEND T_PROPERTIES FIXTURES_REQUIRED skw_pg)
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    # One value per property: a list value would be split into further property names.
    PROPERTIES TIMEOUT 120 ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${labels} ${T_PROPERTIES})
endfunction()

# scrivora_fuzz_target(NAME name SOURCE fuzz.cpp LIBS target ... CORPUS dir)
# SOURCE defines LLVMFuzzerTestOneInput. Every build runs the corpus through it as
# a regression test (with the sanitizers of the build); with SCRIVORA_FUZZ and
# clang a libFuzzer executable NAME_fuzz is built as well.
function(scrivora_fuzz_target)
  cmake_parse_arguments(F "" "NAME;SOURCE;CORPUS" "LIBS" ${ARGN})
  add_executable(${F_NAME}_corpus ${F_SOURCE} ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus_driver.cpp)
  set_target_properties(${F_NAME}_corpus PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${F_NAME}_corpus PRIVATE ${F_LIBS})
  add_test(NAME fuzz_corpus.${F_NAME} COMMAND ${F_NAME}_corpus ${F_CORPUS})
  set_tests_properties(fuzz_corpus.${F_NAME} PROPERTIES TIMEOUT 120)
  if(SCRIVORA_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_executable(${F_NAME}_fuzz ${F_SOURCE})
    set_target_properties(${F_NAME}_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    target_compile_options(${F_NAME}_fuzz PRIVATE -fsanitize=fuzzer)
    target_link_options(${F_NAME}_fuzz PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${F_NAME}_fuzz PRIVATE ${F_LIBS})
  endif()
endfunction()
