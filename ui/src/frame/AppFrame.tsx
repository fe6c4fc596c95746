import * as Tooltip from "@radix-ui/react-tooltip";
import { useEffect, type ComponentType, type ReactNode } from "react";
import { Toaster } from "sonner";
import { getCurrentWindow } from "../shell";
import { InPageDialogs } from "../controls/InPageDialogs";
import { AdminElevationProvider } from "../services/AdminElevationProvider";
import { AdminListServerProvider } from "../services/AdminListServerProvider";
import { AutomatedBackupProvider } from "../services/AutomatedBackupProvider";
import { BanProvider } from "../services/BanProvider";
import { DiscordProvider } from "../services/DiscordProvider";
import { GlobalArkApiStatusProvider } from "../services/GlobalArkApiStatusProvider";
import { GlobalPlayerDataProvider } from "../services/GlobalPlayerDataProvider";
import { GlobalRconConnectivityProvider } from "../services/GlobalRconConnectivityProvider";
import { GlobalServerResourceProvider } from "../services/GlobalServerResourceProvider";
import { GlobalServerStatusProvider } from "../services/GlobalServerStatusProvider";
import { GlobalServerVersionProvider } from "../services/GlobalServerVersionProvider";
import { PortConflictProvider } from "../services/PortConflictProvider";
import { ProfileMetadataProvider } from "../services/ProfileMetadataProvider";
import { PlayerProvider } from "../services/PlayerProvider";
import { ProfileProvider } from "../services/ProfileProvider";
import { PublicIpProvider } from "../services/PublicIpProvider";
import { RconGameLogsProvider } from "../services/RconGameLogsProvider";
import { AutoUpdateProvider } from "../services/AutoUpdateProvider";
import { ServerWipeProvider } from "../services/ServerWipeProvider";
import { InterruptedWorkProvider } from "../services/InterruptedWorkProvider";
import { SettingsProvider } from "../services/SettingsProvider";
import { ShutdownProvider } from "../services/ShutdownProvider";
import { SupportersProvider } from "../services/SupportersProvider";
import { UnsavedChangesProvider } from "../services/UnsavedChangesProvider";
import { VersionProvider } from "../services/VersionProvider";
import { AppRoutes } from "./AppRoutes";
import { AutoStartTrigger } from "./auto-start/AutoStartTrigger";
import { CertificateCheckDialog } from "./certificate/CertificateCheckDialog";
import { CloseRequestHandler } from "./close/CloseRequestHandler";
import { ContextMenuHost } from "./ContextMenu";
import { ElevationPrompt } from "./ElevationPrompt";
import { FirstTimeSetupGate } from "./first-run/FirstTimeSetupGate";
import { FirstTimeSetupProvider } from "./first-run/FirstTimeSetupProvider";
import { MonitoringInitializer } from "./MonitoringInitializer";
import { OldTokenNotice, useTokenRefused } from "./OldTokenNotice";
import { SplashScreen } from "./SplashScreen";
import { Titlebar } from "./Titlebar";

type Provider = ComponentType<{ children: ReactNode }>;

function TooltipProvider({ children }: { children: ReactNode }) {
  return <Tooltip.Provider delayDuration={300}>{children}</Tooltip.Provider>;
}

// The page services, outermost first: inner ones read outer ones. Adding one is one line here.
const PROVIDERS: readonly Provider[] = [
  TooltipProvider,
  SupportersProvider,
  PublicIpProvider,
  ProfileProvider,
  ProfileMetadataProvider,
  GlobalArkApiStatusProvider,
  PortConflictProvider,
  GlobalServerStatusProvider,
  GlobalServerResourceProvider,
  GlobalRconConnectivityProvider,
  RconGameLogsProvider,
  GlobalServerVersionProvider,
  GlobalPlayerDataProvider,
  ShutdownProvider,
  AutoUpdateProvider,
  DiscordProvider,
  VersionProvider,
  AdminListServerProvider,
  AdminElevationProvider,
  SettingsProvider,
  FirstTimeSetupProvider,
  UnsavedChangesProvider,
  AutomatedBackupProvider,
  PlayerProvider,
  BanProvider,
  ServerWipeProvider,
  InterruptedWorkProvider,
];

function Providers({ children }: { children: ReactNode }) {
  return PROVIDERS.reduceRight<ReactNode>((inner, P) => <P>{inner}</P>, children);
}

function PageArea() {
  return (
    <main className="page-area">
      <AppRoutes />
    </main>
  );
}

function ToastArea() {
  return <Toaster position="bottom-right" theme="dark" richColors closeButton />;
}

// The column under the splash, top to bottom: the title bar, the start-up checks and monitors, the
// page area, then the global dialogs and handlers that render nothing until needed, and the toast
// area. Adding one is one line here.
const COLUMN: readonly { key: string; Component: ComponentType }[] = [
  { key: "titlebar", Component: Titlebar },
  { key: "monitoring", Component: MonitoringInitializer },
  { key: "page", Component: PageArea },
  { key: "first-run", Component: FirstTimeSetupGate },
  { key: "close-request", Component: CloseRequestHandler },
  { key: "auto-start", Component: AutoStartTrigger },
  { key: "certificate-check", Component: CertificateCheckDialog },
  { key: "toasts", Component: ToastArea },
];

export function AppFrame() {
  useEffect(() => {
    getCurrentWindow()
      .show()
      .catch((e) => console.error("Failed to show window:", e));
  }, []);
  // Without the pages and their services, nothing else asks the back end and fails again.
  if (useTokenRefused()) return <OldTokenNotice />;

  return (
    <Providers>
      <ContextMenuHost>
        {/* Beside the splash: the elevation question comes before the splash ends, and asks in
            the page where the desktop has no dialog. */}
        <ElevationPrompt />
        <InPageDialogs />
        <SplashScreen>
          <div className="frame-column">
            {COLUMN.map(({ key, Component }) => (
              <Component key={key} />
            ))}
          </div>
        </SplashScreen>
      </ContextMenuHost>
    </Providers>
  );
}
