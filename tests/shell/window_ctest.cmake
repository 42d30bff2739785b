# The window test waits for each picture against a deadline: it runs alone, and only in the plain build.
set_tests_properties("Window.OnePlayerHostPlaysAMatchAndClosesCleanly" PROPERTIES RUN_SERIAL TRUE LABELS timing)
