# The record list is checked against the plain build's library: the sanitizers add symbols of their own
# (and -O1 keeps constants -O2 folds away), so the test command leaves label "plain" out of that run.
set_tests_properties("LinkHarness.KnowsEveryRecordOfTheCore" PROPERTIES LABELS plain)
