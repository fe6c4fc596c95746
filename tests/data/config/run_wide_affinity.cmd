@echo off
REM Processor group-aware CPU affinity for systems with >64 logical processors
REM Selected cores: 1,64,1 (affinity applied by application after startup via SetThreadGroupAffinity)
start "Island Server" /belownormal /min "C:\Servers\Island\ShooterGame\Binaries\Win64\ArkAscendedServer.exe" TheIsland_WP?listen?Port=7777 -WinLiveMaxPlayers=70 -as0123456789abcdef0123456789abcdef