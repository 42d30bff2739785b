# CTest properties of the end-to-end tests, read when ctest loads the discovered tests.
# The sixteen-machine match runs alone, so that parallel runs do not starve its 16 processes.
set_tests_properties("E2eFullLobby.SixteenMachinesPlay" PROPERTIES RUN_SERIAL TRUE)
set_tests_properties("E2eMatch.FourMachinesFromLobbyToShutdown" "E2eFullLobby.SixteenMachinesPlay"
                     "E2eHostLoss.ClientEndsWhenHostIsKilled" "E2eFlood.HostKeepsPlayingAndIgnoresStrangers"
                     PROPERTIES TIMEOUT 60 LABELS e2e)
# These measure time: a flood held for seconds, a silence timer. They run alone, and only in the plain
# build (the test command leaves label "timing" out of the sanitizer run).
set_tests_properties("E2eHostLoss.ClientEndsWhenHostIsKilled" "E2eFlood.HostKeepsPlayingAndIgnoresStrangers"
                     PROPERTIES RUN_SERIAL TRUE LABELS "e2e;timing")
