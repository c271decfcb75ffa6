# The qv program: main.cpp with the root command (cmd/root) and every command
# package.

# Command packages linked into qv; add a group's target here when it is mounted
# in kCommands of main.cpp.
set(QV_COMMAND_TARGETS qv_cmd_kafka qv_cmd_platform qv_cmd_config qv_cmd_auth qv_cmd_skills qv_cmd_tui)

add_executable(qv ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
target_compile_options(qv PRIVATE ${QV_WARNINGS})
target_link_libraries(qv PRIVATE qv_cmd_root rtcore style qv_cli qv_banner qv_version fmt::fmt ${QV_COMMAND_TARGETS})
# Every shared library the loader maps costs each start: link only those used.
target_link_options(qv PRIVATE -Wl,--as-needed)
