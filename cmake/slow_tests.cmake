# Tests that run on the real clock, or move much data, for a minute or more carry the label "slow"
# (ctest -L slow, or -LE slow to leave them out). They run with the rest, in parallel; their high cost
# makes ctest start them first, so that they do not finish last on a machine with few cores. Their
# time limit is wider than the others': on a busy machine they take several times their usual time.
set(VAM_SLOW_TESTS
  "ShutdownFixture.OneMinuteCountdownOnTheRealClock"
  "PageServerMemory.FiftyLargeCallsGiveTheirMemoryBack"
  "BanApp.ABanOnAllServersReachesEachOnlineServerOnceOldEnoughAndItsListedPlayerIsKicked"
  "BanApp.InterruptedRowsGoOutAtStartAndWithoutAHoldingBanNobodyIsKicked"
  "BanApp.OpenEndedBansHoldTimedOnesEndAndUnbansGoOut"
  "AutomatedRestartsApp.AScheduledRestartRunsAfterTheApplicationStartsAgain"
  "PlayerBackupServiceApp.JoinAndLeaveLinesOfTheGameLogBackUpTheirPlayer"
  "PlayerBackupServiceApp.PeriodicCyclesBackUpEveryCachedPlayer"
  "AutomatedBackupApp.ACronScheduleBacksUpTheProfileNotExcludedWithItsCountdown"
  "ManualUpdateApp.AGameUpdateShutsTheServerDownCopiesTheCacheAndStartsItAgain"
  "AutoUpdateApp.TheLoopChecksTheOnlineServerAndUpdatesItsGameAndMods"
  "AutoUpdateApp.AGracefulShutdownAskedToCheckAppliesTheUpdate"
)
string(REPLACE ";" ":" VAM_SLOW_FILTER "${VAM_SLOW_TESTS}")
gtest_discover_tests(vam_test_program TEST_LIST vam_slow_tests TEST_FILTER "${VAM_SLOW_FILTER}"
  DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 900 LABELS slow COST 10000)
