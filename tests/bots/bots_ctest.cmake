# CTest properties of the whole-period matches: each runs four skarvel-sim processes at once, so CTest counts them
# as four, and parallel runs neither starve them nor the timed loopback tests.
set_tests_properties("BotMatch.FiveSkatersAndAKeeperScoreOnATeamStandingStill"
                     "BotMatch.TwoFullTeamsScoreKeepThePuckMovingAndShareTheWins" "BotMatch.HardBeatsEasy"
                     PROPERTIES PROCESSORS 4 TIMEOUT 300)
