# chromlet_module(<folder> [DEPS targets...] [GUI_DEPS targets...])
#
# One static library per subsystem folder: chromlet_<folder> from <folder>/*.cpp, and, when
# <folder>/gui/*.cpp exist, chromlet_<folder>_gui on Qt 6 Widgets. The engine part never links Qt.
set(CHROMLET_WARNINGS -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor)

function(chromlet_target_defaults target)
  target_compile_options(${target} PRIVATE ${CHROMLET_WARNINGS})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${target} PUBLIC CL_TARGET_OPENCL_VERSION=110)
endfunction()

function(chromlet_module folder)
  cmake_parse_arguments(ARG "" "" "DEPS;GUI_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB gui_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/gui/*.cpp)
  set(lib chromlet_${folder})
  if(NOT sources)
    # A folder whose first unit has not landed yet still gives a library to link against.
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/empty_${folder}.cpp)
    file(WRITE ${sources} "")
  endif()
  add_library(${lib} STATIC ${sources})
  chromlet_target_defaults(${lib})
  target_link_libraries(${lib} PUBLIC Threads::Threads ${ARG_DEPS})
  if(gui_sources)
    add_library(${lib}_gui STATIC ${gui_sources})
    chromlet_target_defaults(${lib}_gui)
    set_target_properties(${lib}_gui PROPERTIES AUTOMOC ON)
    target_link_libraries(${lib}_gui PUBLIC ${lib} Qt6::Widgets ${ARG_GUI_DEPS})
  endif()
endfunction()

# chromlet_tests(<folder> [DEPS targets...])
#
# tests/<folder>/*.cpp become test_<folder>; tests/<folder>/gui/*.cpp become test_<folder>_gui,
# run on Qt's offscreen platform. CHROMLET_TEST_DATA points at tests/data.
function(chromlet_tests folder)
  cmake_parse_arguments(ARG "" "" "DEPS;GUI_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB gui_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/gui/*.cpp)
  foreach(kind engine gui)
    if(kind STREQUAL "engine")
      set(srcs ${sources})
      set(exe test_${folder})
      set(deps ${ARG_DEPS})
    else()
      set(srcs ${gui_sources})
      set(exe test_${folder}_gui)
      set(deps ${ARG_DEPS} ${ARG_GUI_DEPS})
    endif()
    if(NOT srcs)
      continue()
    endif()
    add_executable(${exe} ${srcs})
    chromlet_target_defaults(${exe})
    target_compile_definitions(${exe} PRIVATE
      CHROMLET_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
      CHROMLET_BINARY_DIR="${CMAKE_BINARY_DIR}")
    target_link_libraries(${exe} PRIVATE ${deps} GTest::gtest GTest::gmock GTest::gtest_main)
    if(kind STREQUAL "gui")
      set_target_properties(${exe} PROPERTIES AUTOMOC ON)
      gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    else()
      gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60)
    endif()
  endforeach()
endfunction()
