# GoogleTest built from Debian's sources (libgtest-dev puts them in
# /usr/src/googletest) with this project's compiler and C++ library. Debian's
# prebuilt libgtest.a is compiled against libstdc++ and can't link into a
# libc++ build; this gives the same GTest:: targets that find_package(GTest)
# does (newer GoogleTest sources define them themselves).
set(SLX_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources to build the tests against")
if(NOT EXISTS ${SLX_GTEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${SLX_GTEST_SOURCE_DIR} (Debian: apt-get install libgtest-dev)")
endif()

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${SLX_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

foreach(target gtest gtest_main gmock gmock_main)
  # Third-party code: this project's warning flags (-Werror among them) are
  # not meant for it, and its headers are included as system headers so that
  # they don't trip those flags in the tests either.
  set_property(TARGET ${target} PROPERTY COMPILE_OPTIONS "")
  get_target_property(includes ${target} INTERFACE_INCLUDE_DIRECTORIES)
  set_property(TARGET ${target} APPEND PROPERTY INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${includes})
  if(NOT TARGET GTest::${target})
    add_library(GTest::${target} ALIAS ${target})
  endif()
endforeach()
