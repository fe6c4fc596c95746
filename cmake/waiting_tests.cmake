# The test suites that spend most of their time waiting, not computing: on the application they
# start, on fake game servers and other child processes, on sockets and on clocks. Each of their
# tests takes one slot of the "cpus" resource instead of a whole core's (VAM_CORE_SLOTS,
# cmake/slow_tests.cmake), so several of them run per core beside the busy ones.
#
# A suite that mostly computes stays out even if it starts a process now and then; ctest's
# output shows each test's time, and a suite whose tests take far more time than processor
# belongs here. Included from the top-level CMakeLists.txt; gives VAM_WAITING_FILTER, a gtest
# filter of those suites.
set(VAM_WAITING_SUITES
  # The application, started as a process of its own (every suite named ...App starts it).
  *App Startup Exit HeadlessWindow Elevation NativeWindow WindowModule StatusHeadless
  PathArguments ShellOpen SetupHook LogTargets RestartInPlace
  # Fake game servers, RCON peers and other child processes.
  AlertsForFakeServer BanServiceTest ListedPlayers CrashWatch PlayerService RconPoolPlayerCache
  ProcessControl RconConsole Connectivity GameLogLines GameLogPoller RconPools RconHistory
  RconManager RconFakeServer RconPoolFake RconScheduler StatusWithFakeServer StatusWithPluginServer
  GracefulShutdownTest LocalBridgeClient LocalBridgeCommands ChildProcessLifetime
  ChildProcessStreaming ForceKill LaunchLine LaunchRunCmd SteamCmdVerify Installation
  InstallPackagesScript
  CommandChannel BlockingDeadline ResourceMonitor LogReader CrashCommands ConfigApplyRcon
  # Downloads and countdowns that wait on their time limits.
  SteamCmdBootstrap RconSchedulerCountdown UpdaterCommands CommunityLists)
# Each suite plain and with a parameter's prefix (Prefix/Suite.Test).
set(VAM_WAITING_FILTER "")
foreach(suite ${VAM_WAITING_SUITES})
  list(APPEND VAM_WAITING_FILTER "${suite}.*" "*/${suite}.*")
endforeach()
string(REPLACE ";" ":" VAM_WAITING_FILTER "${VAM_WAITING_FILTER}")
