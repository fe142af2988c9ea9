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

# The program under Wine, as a command of the build machine's.
file(WRITE ${CMAKE_BINARY_DIR}/velmora-under-wine
     "#!/bin/sh\nexec '${CMAKE_SOURCE_DIR}/scripts/wine-run' '${VELMORA_WINEPREFIX}' "
     "'${CMAKE_BINARY_DIR}/velmora.exe' \"$@\"\n")
file(CHMOD ${CMAKE_BINARY_DIR}/velmora-under-wine PERMISSIONS OWNER_READ OWNER_WRITE
     OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The whole show headless under Wine against the native program: the screenshots at 20 moments
# (and after each stage's start), the sound file, the trace and the status, byte for byte.
add_test(NAME windows.SameShowAsLinux
         COMMAND bash ${CMAKE_SOURCE_DIR}/bench/same_outputs.sh
                 ${VELMORA_NATIVE_BUILD_DIR}/velmora ${CMAKE_BINARY_DIR}/velmora-under-wine)
set_tests_properties(windows.SameShowAsLinux PROPERTIES ENVIRONMENT MOMENTS=20
                     FIXTURES_REQUIRED wine)

# The outputs table's cases that apply on Windows: refusals (devices by their reserved names,
# directories, one file by two spellings), a name beyond ASCII, a file replaced whole. (A stop in
# the middle of a run and a full disk are not among them: Wine gives a window program started from
# a shell no console to send Ctrl+C to, and no file system of a limited size.)
add_test(NAME windows.OutputsAsOnLinux
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows_outputs.sh
                 ${CMAKE_BINARY_DIR}/velmora-under-wine)
set_tests_properties(windows.OutputsAsOnLinux PROPERTIES FIXTURES_REQUIRED wine)

# (tests/windows_window.sh checks the window under Wine on an X server of its own; not yet in the
# suite: under load Wine's first window sometimes never comes, and its size depends on the
# settings in the prefix.)

add_test(NAME windows.wine_server_end
         COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${VELMORA_WINEPREFIX} wineserver -k)
set_tests_properties(windows.wine_server_end PROPERTIES FIXTURES_CLEANUP wine)
