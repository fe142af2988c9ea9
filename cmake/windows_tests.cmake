# The Windows program's tests, under Wine (the cross-compiling emulator, scripts/wine-run): the
# test suite, listed when ctest runs (the first start makes the build's Wine prefix), and the
# program itself against the native one; all with one wineserver, which the last test ends.
#
# Once in some thousands of runs under load (twice in CI so far; not once in about 5,000 runs
# here), a test under Wine has ended at once with a failure and no output at all, not even
# GoogleTest's first line. The test preset runs a failed test once more (until-pass, 2); wine-run
# reports each failing run's status and time on stderr (VELMORA_WINE_REPORT), so that such an end
# shows in the log beside the run that passed. A test that fails for a reason of its own fails
# both times.
gtest_discover_tests(velmora_tests DISCOVERY_TIMEOUT 300 DISCOVERY_MODE PRE_TEST
                     PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT VELMORA_WINE_REPORT=1)

# A Windows program of the build's under Wine, as a command of the build machine's.
function(velmora_wine_command name exe)
  file(WRITE ${CMAKE_BINARY_DIR}/${name}
       "#!/bin/sh\nexec '${CMAKE_SOURCE_DIR}/scripts/wine-run' '${VELMORA_WINEPREFIX}' "
       "'${CMAKE_BINARY_DIR}/${exe}' \"$@\"\n")
  file(CHMOD ${CMAKE_BINARY_DIR}/${name} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
       GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endfunction()
velmora_wine_command(velmora-under-wine velmora.exe)

# The whole show headless under Wine against the native program: the screenshots at 20 moments
# (and after each stage's start), the sound file, the trace and the status, byte for byte.
add_test(NAME windows.SameShowAsLinux
         COMMAND bash ${CMAKE_SOURCE_DIR}/bench/same_outputs.sh
                 ${VELMORA_NATIVE_BUILD_DIR}/velmora ${CMAKE_BINARY_DIR}/velmora-under-wine)
set_tests_properties(windows.SameShowAsLinux PROPERTIES ENVIRONMENT MOMENTS=20
                     FIXTURES_REQUIRED wine)

# The tests' starter (tests/windows/start_helper.cpp): the program on a desktop of its own, or
# sent a console control event the way Windows sends one; under Wine, as a command of the build
# machine's.
add_executable(velmora_test_start ${CMAKE_SOURCE_DIR}/tests/windows/start_helper.cpp)
target_compile_options(velmora_test_start PRIVATE ${VELMORA_WARNINGS})
add_dependencies(velmora_tests velmora_test_start)
velmora_wine_command(start-under-wine velmora_test_start.exe)

# The outputs table's cases that apply on Windows (tests/windows_outputs.sh): refusals (devices by
# their reserved names, directories, one file by two spellings), a name beyond ASCII, a file
# replaced whole; each console control event in the middle of a run; a full disk, where a tmpfs
# can be mounted (skipped elsewhere).
foreach(part refusals stops full-disk)
  add_test(NAME windows.OutputsAsOnLinux.${part}
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows_outputs.sh ${part}
                   ${CMAKE_BINARY_DIR}/velmora-under-wine ${CMAKE_BINARY_DIR}/start-under-wine
                   ${CMAKE_BINARY_DIR}/velmora.exe)
  set_tests_properties(windows.OutputsAsOnLinux.${part} PROPERTIES FIXTURES_REQUIRED wine
                       SKIP_RETURN_CODE 77)
endforeach()

# The window under Wine, on an X server, a window manager and a sound server of its own: the
# start-up log's picture against the headless one, Y, Ctrl+Q and its status.
add_test(NAME windows.WindowAsOnLinux
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows_window.sh ${CMAKE_BINARY_DIR}/start-under-wine
                 ${CMAKE_BINARY_DIR}/velmora.exe ${VELMORA_NATIVE_BUILD_DIR}/velmora)
set_tests_properties(windows.WindowAsOnLinux PROPERTIES FIXTURES_REQUIRED wine)

add_test(NAME windows.wine_server_end
         COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${VELMORA_WINEPREFIX} wineserver -k)
set_tests_properties(windows.wine_server_end PROPERTIES FIXTURES_CLEANUP wine)
