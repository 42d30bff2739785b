# The window test waits for each picture against a deadline: it runs alone, and only in the plain build.
set_tests_properties("Window.OnePlayerHostPlaysAMatchAndClosesCleanly" PROPERTIES RUN_SERIAL TRUE LABELS timing)
# The start screen's window tests wait for pictures too, with two games on one display.
set_tests_properties("StartWindow.OpensWithoutSettingsListsALoopbackHostAndJoinsItOnAClick"
                     "StartWindow.EscFromTheLobbyAndBackTenTimesOnHostAndClientThenAMatch"
                     PROPERTIES RUN_SERIAL TRUE LABELS timing TIMEOUT 240)
# The first hour's window tests wait for pictures and for a message box to close.
set_tests_properties("FirstHour.TheShippedSettingsAloneOpenTheStartScreen"
                     "FirstHour.MissingDataSaysWhyInABoxAndEndsWhenItIsClosed"
                     "FirstHour.TheLobbyLineAndTheBHint"
                     "FirstHour.ScreenshotMessagesNameTheFolderAndStayInsideTheFrame"
                     PROPERTIES RUN_SERIAL TRUE LABELS timing TIMEOUT 240)
