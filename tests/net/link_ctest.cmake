# The record list is checked against the plain build's library: the sanitizers add symbols of their own
# (and -O1 keeps constants -O2 folds away), so the test command leaves label "plain" out of that run.
set_tests_properties("LinkHarness.KnowsEveryRecordOfTheCore" PROPERTIES LABELS plain)
# The start screen's round trips close and re-open a host on its port; alone, no other test's program takes
# that port between the two.
set_tests_properties("StartScreenDriver.EscLeavesTheLobbyAndAStartComesBackAtTheChosenSize" PROPERTIES RUN_SERIAL TRUE)
