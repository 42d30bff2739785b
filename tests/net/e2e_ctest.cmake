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
# The four-machine match reads its lobby at fixed times of its scripts, so a slowed build misses them.
set_tests_properties("E2eMatch.FourMachinesFromLobbyToShutdown" PROPERTIES RUN_SERIAL TRUE LABELS "e2e;timing")
# The link tests with real processes. The lobby flood measures a join's answer time under 50,000
# datagrams a second: it runs alone and is left out of sanitizer builds by its labels; so is the early
# client's one-second bound. The ten lossy matches start thirty processes and run alone too.
set_tests_properties("LinkLobby.OneSlotPerSocketAndAFullLobbyRefusesTheNext" PROPERTIES TIMEOUT 60 LABELS e2e)
set_tests_properties("LinkLobby.JoinIsAnsweredWithinASecondUnderAFlood"
                     PROPERTIES TIMEOUT 60 RUN_SERIAL TRUE LABELS "e2e;serial;timing")
set_tests_properties("LinkLobby.ClientStartedBeforeItsHostGetsInWithinASecond"
                     PROPERTIES TIMEOUT 60 LABELS "e2e;timing")
set_tests_properties("LinkLossy.TenMatchesStartAndEndOnBothSides" PROPERTIES TIMEOUT 90 RUN_SERIAL TRUE LABELS "e2e;serial")
# A dead client's timers and a rejoin measure seconds: alone, and not in the sanitizer run. The forged
# datagrams need a raw socket (root, as in CI).
set_tests_properties("LinkDead.KilledClientsKeysGoWithinTwoAndAHalfSecondsAndItLeavesAfterTen"
                     "LinkRejoin.KilledClientStartedAgainIsBackInItsSlotWithinTwoSeconds"
                     "LinkRejoin.KilledClientStartedAgainShowsItsTokenFromTheFileAndIsBackAtOnce"
                     PROPERTIES TIMEOUT 60 RUN_SERIAL TRUE LABELS "e2e;serial;timing")
set_tests_properties("LinkTokens.ForgedSourceWithoutTheTokenChangesNothingEitherWay" PROPERTIES TIMEOUT 60 LABELS e2e)
