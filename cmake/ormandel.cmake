# One test program per *_test.cpp in a folder, each registered with CTest.
# Usage: ormandel_add_tests(LIBS lib1 lib2 ... [LABELS l1 l2] [ENV VAR=value ...])
function(ormandel_add_tests)
  cmake_parse_arguments(T "" "" "LIBS;LABELS;ENV" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(src ${sources})
    get_filename_component(name ${src} NAME_WE)
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(target ${folder}_${name})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
    target_compile_definitions(${target} PRIVATE
      ORMANDEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      ORMANDEL_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${target}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES LABELS "${folder};${T_LABELS}" ENVIRONMENT "${T_ENV}"
      DISCOVERY_TIMEOUT 60)
  endforeach()
endfunction()

# Links only the targets that exist; a layer not yet in the tree is skipped.
function(ormandel_link_existing target)
  foreach(lib ${ARGN})
    if(TARGET ${lib})
      target_link_libraries(${target} PUBLIC ${lib})
    endif()
  endforeach()
endfunction()
