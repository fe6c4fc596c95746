# Tests that run on the real clock, or move much data, for a minute or more carry the label "slow"
# (ctest -L slow, or -LE slow to leave them out). Their high cost makes ctest start them first, so
# that they do not finish last on a machine with few cores. Their time limit is wider than the
# others': on a busy machine they take several times their usual time.
#
# Most of them spend that time waiting on clocks and time-outs, not on the processor: those carry
# the label "slow_waits" instead (which -L slow matches too) and need no processor slot.
#
# Every other test takes slots of the "cpus" resource, of which scripts/test's resource file gives
# VAM_CORE_SLOTS per core: a test that keeps the processor busy takes a whole core's, one that
# mostly waits on child processes, sockets and clocks (cmake/waiting_tests.cmake) one slot, so the
# busy tests run one per core and the waiting ones several per core beside them.
set(VAM_CORE_SLOTS 4)
set(VAM_WAITING_SLOW_TESTS
  "ShutdownFixture.OneMinuteCountdownOnTheRealClock"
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
set(VAM_BUSY_SLOW_TESTS
  "PageServerMemory.FiftyLargeCallsGiveTheirMemoryBack"
  "UpdaterInstallApp.TheApplicationComesBackUpAsTheSignedRelease"
)
set(VAM_SLOW_TESTS ${VAM_WAITING_SLOW_TESTS} ${VAM_BUSY_SLOW_TESTS})
string(REPLACE ";" ":" VAM_SLOW_FILTER "${VAM_SLOW_TESTS}")
string(REPLACE ";" ":" VAM_WAITING_SLOW_FILTER "${VAM_WAITING_SLOW_TESTS}")
string(REPLACE ";" ":" VAM_BUSY_SLOW_FILTER "${VAM_BUSY_SLOW_TESTS}")
gtest_discover_tests(vam_test_program TEST_LIST vam_waiting_slow_tests TEST_FILTER "${VAM_WAITING_SLOW_FILTER}"
  DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 900 LABELS slow_waits COST 10000)
gtest_discover_tests(vam_test_program TEST_LIST vam_busy_slow_tests TEST_FILTER "${VAM_BUSY_SLOW_FILTER}"
  DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 900 LABELS slow COST 10000 RESOURCE_GROUPS cpus:${VAM_CORE_SLOTS})
