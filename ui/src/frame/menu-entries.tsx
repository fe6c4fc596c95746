import type { ComponentType } from "react";
import { AboutDialog } from "./AboutDialog";
import { CertificateNoticeDialog } from "./certificate/CertificateNoticeDialog";
import { AlertMessagesDialog } from "./dialogs/AlertMessagesDialog";
import { FileHostingServerDialog } from "./dialogs/FileHostingServerDialog";
import { ShutdownTimerSettingsDialog } from "./dialogs/ShutdownTimerSettingsDialog";
import { DiscordBotSettingsDialog } from "./discord/DiscordBotSettingsDialog";
import { MapDatabaseDialog } from "./map-database/MapDatabaseDialog";
import { PluginInstallerDialog } from "./plugins/PluginInstallerDialog";
import { PluginRemoverDialog } from "./plugins/PluginRemoverDialog";
import { PluginUpdateHelperDialog } from "./plugins/PluginUpdateHelperDialog";
import { ServerManagerSettingsDialog } from "./server-manager/ServerManagerSettingsDialog";
import { AutoUpdateSettingsDialog } from "./settings/AutoUpdateSettingsDialog";
import { BackupSettingsDialog } from "./settings/BackupSettingsDialog";
import { CurseForgeKeyDialog } from "./settings/CurseForgeKeyDialog";
import { PlayerProfileBackupSettingsDialog } from "./settings/PlayerProfileBackupSettingsDialog";
import { SteamCmdCacheDialog } from "./settings/SteamCmdCacheDialog";
import type { MenuDialogProps } from "./menu-dialog";

export interface MenuDialogEntry {
  label: string;
  // Left out while the dialog is not part of the application yet; the entry then stays disabled.
  Dialog?: ComponentType<MenuDialogProps>;
}

// Adding a dialog to the menu is one line here (or setting `Dialog` on its line).
export const SETTINGS_ENTRIES: readonly MenuDialogEntry[] = [
  { label: "SteamCMD Cache", Dialog: SteamCmdCacheDialog },
  { label: "CurseForge API Key", Dialog: CurseForgeKeyDialog },
  { label: "Backup Settings", Dialog: BackupSettingsDialog },
  { label: "Server Shutdown", Dialog: ShutdownTimerSettingsDialog },
  { label: "Auto-Update", Dialog: AutoUpdateSettingsDialog },
  { label: "Server Manager", Dialog: ServerManagerSettingsDialog },
  { label: "Alert Messages", Dialog: AlertMessagesDialog },
  { label: "Discord Bot", Dialog: DiscordBotSettingsDialog },
  { label: "File Hosting Server", Dialog: FileHostingServerDialog },
  { label: "Player Profile Backups", Dialog: PlayerProfileBackupSettingsDialog },
  { label: "Server Maps", Dialog: MapDatabaseDialog },
];

export const ARKAPI_ENTRIES: readonly MenuDialogEntry[] = [
  { label: "Plugin Installer", Dialog: PluginInstallerDialog },
  { label: "Plugin Update Helper", Dialog: PluginUpdateHelperDialog },
  { label: "Plugin Remover", Dialog: PluginRemoverDialog },
];

export const CERTIFICATE_NOTICE = "Certificate Notice";

// Entries after "Open Install Folder" and "Documentation".
export const INFO_ENTRIES: readonly MenuDialogEntry[] = [{ label: CERTIFICATE_NOTICE, Dialog: CertificateNoticeDialog }, { label: "About", Dialog: AboutDialog }];
