import * as Menu from "@radix-ui/react-dropdown-menu";
import { ChevronRight, MoreVertical } from "lucide-react";
import { useState } from "react";
import { useProfileActions } from "./use-profile-actions";
import type { ServerCardModel } from "./use-server-card";
import { Spinner } from "./card-parts";
import { CpuAffinityDialog } from "./dialogs/CpuAffinityDialog";
import { CrashDetectionSettingsDialog } from "./dialogs/CrashDetectionSettingsDialog";
import { FirewallSettingsDialog } from "./dialogs/FirewallSettingsDialog";
import { ProfileAlertSettingsDialog } from "./dialogs/ProfileAlertSettingsDialog";
import { StartupSettingsDialog } from "./dialogs/StartupSettingsDialog";
import { WipeScheduleDialog } from "../../controls/wipe-schedule/WipeScheduleDialog";

interface Props {
  card: ServerCardModel;
  onViewShutdown: () => void;
}

const FOLDERS: [string, string | undefined][] = [
  ["Win64 Binaries", "ShooterGame\\Binaries\\Win64"],
];
const LATER_FOLDERS: [string, string][] = [
  ["CommandLineArgs.json", "ShooterGame\\Saved\\Config"],
  ["Saved Arks", "ShooterGame\\Saved\\SavedArks"],
  ["Game Logs", "ShooterGame\\Saved\\Logs"],
  ["Mods", "ShooterGame\\Binaries\\Win64\\ShooterGame"],
];

type ServerDialog = "crash" | "startup" | "alerts" | "cpu" | "firewall" | "wipe";

// Verify Files, with the verification's own words beneath while it runs.
function VerifyFilesItem({ card }: { card: ServerCardModel }) {
  const v = card.verification;
  return (
    <Menu.Item className="menu-item verify-item" disabled={!card.canVerify} onSelect={() => void card.verifyFiles()}>
      <span className="verify-caption">
        {card.verifying && <Spinner />}
        Verify Files
      </span>
      {v && (
        <span className="muted small">
          {v.message} ({v.progress.toFixed(2)}%)
        </span>
      )}
    </Menu.Item>
  );
}

// The per-server menu; the items whose dialogs do not exist yet are shown disabled.
export function ServerActionsMenu({ card, onViewShutdown }: Props) {
  const item = (label: string, onSelect?: () => void, disabled = false, extra = "") => (
    <Menu.Item key={label} className={`menu-item ${extra}`} disabled={disabled || !onSelect} onSelect={onSelect}>
      {label}
    </Menu.Item>
  );
  const folder = (label: string, sub?: string) => item(label, () => void card.openFolder(sub));
  const showVerify = (card.installed === true || card.verifying) && !card.shuttingDown && !card.updating;
  const profileActions = useProfileActions(card);
  const locked = !card.canModify;
  const [dialog, setDialog] = useState<ServerDialog | null>(null);
  const openDialog = (d: ServerDialog) => () => setDialog(d);
  const dialogProps = (d: ServerDialog) => ({ profile: card.profile, open: dialog === d, onOpenChange: (o: boolean) => setDialog(o ? d : null) });
  return (
    // Not modal: a modal menu makes the whole page inert and back, which costs a long list dearly.
    <Menu.Root modal={false}>
      <Menu.Trigger className="icon-button" aria-label={`Actions for ${card.profile.name}`}>
        <MoreVertical size={16} aria-hidden />
      </Menu.Trigger>
      <Menu.Portal>
        <Menu.Content className="menu-content" align="end" sideOffset={4}>
          {item("Configure", card.configure, card.verifying)}
          {item("Rename Profile", profileActions.rename, locked)}
          {item("Change Install Path", profileActions.changePath, locked)}
          <Menu.Sub>
            <Menu.SubTrigger className="menu-item menu-sub-trigger">
              Open Folder <ChevronRight size={14} aria-hidden />
            </Menu.SubTrigger>
            <Menu.Portal>
              <Menu.SubContent className="menu-content" sideOffset={4}>
                {folder("Root Folder")}
                <Menu.Sub>
                  <Menu.SubTrigger className="menu-item menu-sub-trigger">
                    Config Folders <ChevronRight size={14} aria-hidden />
                  </Menu.SubTrigger>
                  <Menu.Portal>
                    <Menu.SubContent className="menu-content" sideOffset={4}>
                      {folder("Live Configs", "ShooterGame\\Saved\\Config\\WindowsServer")}
                      {folder("Staging Configs", "ShooterGame\\Saved\\Config\\WindowsServer\\staging_configs")}
                    </Menu.SubContent>
                  </Menu.Portal>
                </Menu.Sub>
                {FOLDERS.map(([label, sub]) => folder(label, sub))}
                {card.pluginFramework && folder("ArkAPI", "ShooterGame\\Binaries\\Win64\\ArkApi")}
                {LATER_FOLDERS.map(([label, sub]) => (
                  <Menu.Item key={label} className="menu-item" onSelect={() => void card.openFolder(sub)}>
                    {label}
                  </Menu.Item>
                ))}
              </Menu.SubContent>
            </Menu.Portal>
          </Menu.Sub>
          {item("Set CPU Affinity", openDialog("cpu"), card.verifying)}
          {item("Alert Settings", openDialog("alerts"), card.verifying)}
          {item("Crash Detection", openDialog("crash"), card.verifying)}
          {item("Firewall Settings", openDialog("firewall"), card.verifying)}
          {item("Startup Settings", openDialog("startup"), card.verifying)}
          {item("Schedule Server Wipe", openDialog("wipe"), card.verifying)}
          {card.shuttingDown && item("View Shutdown Progress", onViewShutdown)}
          {showVerify && <VerifyFilesItem card={card} />}
          <Menu.Separator className="menu-separator" />
          {item("Delete Profile", profileActions.remove, locked, "menu-item-destructive")}
        </Menu.Content>
      </Menu.Portal>
      {/* The dialogs outlive the menu, which closes when one of them opens. */}
      {profileActions.dialogs}
      {dialog === "crash" && <CrashDetectionSettingsDialog {...dialogProps("crash")} />}
      {dialog === "startup" && <StartupSettingsDialog {...dialogProps("startup")} />}
      {dialog === "alerts" && <ProfileAlertSettingsDialog {...dialogProps("alerts")} />}
      {dialog === "cpu" && <CpuAffinityDialog {...dialogProps("cpu")} />}
      {dialog === "firewall" && <FirewallSettingsDialog {...dialogProps("firewall")} />}
      {dialog === "wipe" && <WipeScheduleDialog profileUuid={card.profile.uuid} open onOpenChange={(o) => setDialog(o ? "wipe" : null)} />}
    </Menu.Root>
  );
}
