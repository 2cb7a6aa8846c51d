# Box2D's own unit tests (doctest), from its source package, built against our Box2D
# build with its throwing assertions: a change to how we build Box2D is checked by
# its authors' tests. Its sources include <doctest/doctest.h>, which the package
# ships beside them, so the header is copied under that name.
set(lk_box2d_tests "${LK_BOX2D_SOURCE_DIR}/unit-test")
set(lk_box2d_test_include "${CMAKE_BINARY_DIR}/third_party/box2d-unit-test")
file(COPY "${lk_box2d_tests}/doctest.h" DESTINATION "${lk_box2d_test_include}/doctest")
file(GLOB lk_box2d_test_sources "${lk_box2d_tests}/*.cpp")
add_executable(box2d_unit_test ${lk_box2d_test_sources})
target_include_directories(box2d_unit_test SYSTEM PRIVATE "${lk_box2d_test_include}")
# Signal handlers of doctest's own would stand in the sanitizers' way.
target_compile_definitions(box2d_unit_test PRIVATE DOCTEST_CONFIG_NO_POSIX_SIGNALS)
target_compile_options(box2d_unit_test PRIVATE -w)
target_link_libraries(box2d_unit_test PRIVATE lk_box2d)
add_test(NAME box2d_unit_test COMMAND box2d_unit_test --no-colors)
