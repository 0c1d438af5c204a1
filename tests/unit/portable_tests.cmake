# The unit tests that include no POSIX header and run nothing of POSIX, by
# their paths in tests/unit/: built into unit_tests here and into
# windows_unit_tests by tests/windows for the Windows build. A new unit test
# goes here when it is portable, into tests/unit/CMakeLists.txt when not.
set(KELVOMA_PORTABLE_UNIT_TESTS
  common/cmd_operators_test.cc
  common/key_framing_test.cc
  common/path_text_test.cc
  common/visible_bytes_test.cc
  picker/arguments_test.cc
  picker/byte_watch_test.cc
  picker/chunk_scan_test.cc
  picker/copy_command_test.cc
  picker/count_field_test.cc
  picker/day_of_runs_test.cc
  picker/list_channel_test.cc
  picker/check_faults_test.cc
  picker/list_check_test.cc
  picker/main_sequence_test.cc
  picker/random_choice_test.cc
  picker/report_test.cc
  picker/text_test.cc
  runtime/channel_table_test.cc
  runtime/errors_test.cc
  runtime/interpreter_call_test.cc
  runtime/keyboard_watch_test.cc
  runtime/runtime_test.cc
  runtime/print_echo_test.cc
  runtime/redirected_text_test.cc
  runtime/screen_grid_test.cc
  runtime/screen_writer_test.cc
  runtime/text_console_test.cc
  platform/cp437_test.cc
  fault_injection_test.cc
)
