# The record list is checked against the plain build's library: the sanitizers add symbols of their own
# (and -O1 keeps constants -O2 folds away), so the test command leaves label "plain" out of that run.
set_tests_properties("LinkHarness.KnowsEveryRecordOfTheCore" PROPERTIES LABELS plain)
# The start screen's round trips close and re-open a host on its port; alone, no other test's program takes
# that port between the two.
set_tests_properties("StartScreenDriver.EscLeavesTheLobbyAndAStartComesBackAtTheChosenSize" PROPERTIES RUN_SERIAL TRUE)
# Raw sockets that flood a real host for a second or two, bounded in count: alone, and not in the sanitizer run.
set_tests_properties("LinkGuard.PlainSlotsAreNoAmplifier" PROPERTIES TIMEOUT 60 RUN_SERIAL TRUE LABELS "e2e;timing")
set_tests_properties("LinkGuard.SquattersAreRemovedWithKAndStayOutAndOursIsTold" PROPERTIES TIMEOUT 60 LABELS "e2e;timing")
set_tests_properties("LinkLobby.TenJoinsAreSeatedWithinASecondUnderAFloodAtSixtyFrames"
                     PROPERTIES TIMEOUT 60 RUN_SERIAL TRUE LABELS "e2e;serial;timing")
set_tests_properties("LinkGuard.FinderIsAnsweredUnderAQueryFloodFromThreeHundredAddresses"
                     PROPERTIES TIMEOUT 60 RUN_SERIAL TRUE LABELS "e2e;timing")
# Chat among three processes of ours and a plain socket: a match of about ten seconds.
set_tests_properties("ChatE2e.LinesReachOursOnlyTeamsStayApartAndRatesAndMutesHold" PROPERTIES TIMEOUT 60 LABELS e2e)
set_tests_properties("PauseE2e.HostsPauseStopsEveryClockAndPlainClientsKeepTheirSnapshots" PROPERTIES TIMEOUT 60 LABELS e2e)
