# The qv program: main.cpp plus the other files at the root of src/ (the root
# command and the product-word expansion), and every command package.
file(GLOB QV_ROOT_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
set(QV_ROOT_LIB_SOURCES)
set(QV_ROOT_TESTS)
foreach(f ${QV_ROOT_SOURCES})
  if(f MATCHES "_test\\.cpp$")
    list(APPEND QV_ROOT_TESTS ${f})
  elseif(NOT f MATCHES "/main\\.cpp$" AND NOT f MATCHES "_fuzzer\\.cpp$")
    list(APPEND QV_ROOT_LIB_SOURCES ${f})
  endif()
endforeach()

# Command packages linked into qv; add a group's target here when it is mounted
# in kCommands of main.cpp.
set(QV_COMMAND_TARGETS qv_cmd_kafka qv_cmd_platform qv_cmd_config qv_cmd_auth qv_cmd_skills qv_cmd_tui)

qv_library(qv_main SOURCES ${QV_ROOT_LIB_SOURCES}
  PUBLIC rtcore style qv_cli qv_config qv_client qv_session qv_prompt qv_banner qv_version qv_output jsonv
         ${QV_COMMAND_TARGETS}
  PRIVATE nlohmann_json::nlohmann_json CLI11::CLI11)
add_executable(qv ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
target_compile_options(qv PRIVATE ${QV_WARNINGS})
target_link_libraries(qv PRIVATE qv_main)
# Every shared library the loader maps costs each start: link only those used.
target_link_options(qv PRIVATE -Wl,--as-needed)
if(QV_ROOT_TESTS)
  qv_test(qv_main_test SOURCES ${QV_ROOT_TESTS} DEPS qv_main)
endif()
