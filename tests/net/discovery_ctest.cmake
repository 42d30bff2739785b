# CTest properties of the discovery tests: these measure time (answers within a second, a host forgotten after
# its silence, a listing that lasts two seconds), so they run alone and only in the plain build.
set_tests_properties("DiscoveryHost.FloodFromOneSenderGetsFourAnswers"
                     "DiscoveryHost.FinderListsTheHostOnceAndDropsAnswersToOtherQueries"
                     "DiscoveryHost.FinderAsksItsPortAndTheNineAboveIt"
                     "LanFind.ListsLoopbackHostsOnItsPortAndTheNineAboveWithinTwoSecondsAndExits"
                     PROPERTIES RUN_SERIAL TRUE LABELS timing)
# The LAN of network namespaces: made and removed by each test, with timed answers and a flood.
set_tests_properties("LanNamespaces.FindListsTheHostAcrossTheBridgeWithinTwoSeconds"
                     "LanNamespaces.JoinWithoutAHostJoinsTheOneFound"
                     "LanNamespaces.QueryFloodFromOneSenderGetsFourAnswersASecond"
                     PROPERTIES RUN_SERIAL TRUE LABELS "e2e;timing" TIMEOUT 120)
