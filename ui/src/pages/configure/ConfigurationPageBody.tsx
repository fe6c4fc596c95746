import * as Tooltip from "@radix-ui/react-tooltip";
import { AlertTriangle, ArrowLeft, FileText, ListChecks, Loader2, RefreshCw } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState, type ComponentType } from "react";
import { useNavigate } from "react-router";
import { toast } from "sonner";
import { ConfirmDialog } from "../../controls/ConfirmDialog";
import { TabPanel, Tabs } from "../../controls/Tabs";
import { useServerResourceUsage } from "../../services/GlobalServerResourceProvider";
import { useServerStatus } from "../../services/GlobalServerStatusProvider";
import { useServerVersionEntry } from "../../services/GlobalServerVersionProvider";
import { useProfileConnectivity } from "../../services/GlobalRconConnectivityProvider";
import { useProfilePlayerData } from "../../services/GlobalPlayerDataProvider";
import { useProfileContext } from "../../services/ProfileProvider";
import { useProfileMetadata } from "../../services/ProfileMetadataProvider";
import type { PageProfile } from "../../services/profile-record";
import { useServerResourceMonitor } from "../../services/system-monitor";
import { useUnsavedChanges } from "../../services/UnsavedChangesProvider";
import { call, errorText } from "../../shell";
import { BackupPanel } from "./backups/BackupPanel";
import { ConfigFilesSheet } from "./ConfigFilesSheet";
import { useConfigurationServices } from "./ConfigurationProviders";
import { PageMessage } from "./PageMessage";
import { useIni } from "./IniProvider";
import { serverFlags } from "./ini-model";
import { OverrideSettingsTab } from "./overrides/OverrideSettingsTab";
import { PendingChangesDialog } from "./PendingChangesDialog";
import { pendingGroups, saveNotice, type Notice } from "./pending-changes";
import { reloadAll, saveAll } from "./save-cycle";
import {
  ClusterSettingsTab,
  DinoSettingsTab,
  EnvironmentSettingsTab,
  GeneralSettingsTab,
  PlayerSettingsTab,
  RulesSettingsTab,
  StructureSettingsTab,
} from "./tabs/SettingsTabs";
import { ModsPanel } from "./mods/ModsPanel";
import { ArkApiPanel } from "./arkapi/ArkApiPanel";
import { ImportSyncMenu } from "./import-sync/ImportSyncMenu";
import { navigateToSetting } from "./search/navigate";
import { SearchPalette } from "./search/SearchPalette";
import { CustomIniSearchRegistrar, RegistrySearchRegistrar } from "./search/SearchRegistrars";
import type { NavigationTarget } from "./search/search-model";
import { SearchSettingsButton } from "./search/SearchSettingsButton";
import { cpuText, memoryText, playersText, rconText, statusDotColour, versionText } from "./status-line";

// The in-page event other editors send after writing a profile's files from outside this page.
export const CONFIG_SETTING_UPDATED = "configSettingUpdated";

export interface ConfigurationTab {
  value: string;
  label: string;
  // Absent until the tab's editors are part of the page.
  Content?: ComponentType<{ profile: PageProfile; reloadAll: () => Promise<void> }>;
}

// Every tab in bar order; a tab's editors join by naming their component here.
export const CONFIGURATION_TABS: readonly ConfigurationTab[] = [
  { value: "general", label: "General", Content: GeneralSettingsTab },
  { value: "rules", label: "Rules", Content: RulesSettingsTab },
  { value: "player", label: "Player", Content: PlayerSettingsTab },
  { value: "dino", label: "Dino", Content: DinoSettingsTab },
  { value: "environment", label: "Environment", Content: EnvironmentSettingsTab },
  { value: "structures", label: "Structures", Content: StructureSettingsTab },
  { value: "cluster", label: "Cluster", Content: ClusterSettingsTab },
  { value: "overrides", label: "Overrides", Content: OverrideSettingsTab },
  { value: "mods", label: "Mods", Content: ModsPanel },
  { value: "arkapi", label: "ArkAPI", Content: ArkApiPanel },
  { value: "backup", label: "Backup", Content: BackupPanel },
];

export function notify(n: Notice, duration?: number): void {
  toast[n.kind](n.title, { description: n.description, duration });
}

const RETRY_VERSION_MS = 2_000;

// The server's version from the shared service; asks for it at once and once more a little
// later when the service knows none for this server.
export function useServerVersionGlobal(trackingId: string | undefined): string | null {
  const { version, isInitialized, refreshVersion } = useServerVersionEntry(trackingId);
  const retry = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => {
    if (!trackingId || !isInitialized || version) return;
    void refreshVersion(trackingId);
    if (!retry.current)
      retry.current = setTimeout(() => {
        retry.current = null;
        void refreshVersion(trackingId);
      }, RETRY_VERSION_MS);
  }, [trackingId, isInitialized, version, refreshVersion]);
  useEffect(
    () => () => {
      if (retry.current) clearTimeout(retry.current);
      retry.current = null;
    },
    [trackingId],
  );
  return version;
}

function StatusLine({ profile }: { profile: PageProfile }) {
  const trackingId = profile.trackingId ?? profile.tracking_id;
  const { status } = useServerStatus(trackingId);
  const version = useServerVersionGlobal(trackingId);
  const usage = useServerResourceUsage(trackingId);
  const connected = useProfileConnectivity(profile.uuid);
  const players = useProfilePlayerData(profile.uuid);
  const { iniContent } = useIni();
  const flags = serverFlags(iniContent);
  return (
    <div className="configure-status" data-testid="configure-status">
      <span className="status-item" data-testid="configure-server-status">
        <span className={`status-dot dot-${statusDotColour(status)}`} aria-hidden="true" />
        {status}
      </span>
      <span className="status-item">{versionText(version)}</span>
      <span className="status-item">{cpuText(status, usage)}</span>
      <span className="status-item">{memoryText(status, usage)}</span>
      <span className="status-item" data-testid="configure-rcon">
        {rconText(status, connected)}
      </span>
      <span className="status-item">{playersText(status, players)}</span>
      <span className="status-item" data-testid="configure-mode">
        {flags.pve ? "PvE" : "PvP"}
      </span>
      {flags.rconWarning && (
        <Tooltip.Root>
          <Tooltip.Trigger asChild>
            <span className="rcon-warning" tabIndex={0} role="img" aria-label="RCON must be enabled and admin password must be set for server management" data-testid="rcon-warning">
              <AlertTriangle size={14} />
            </span>
          </Tooltip.Trigger>
          <Tooltip.Portal>
            <Tooltip.Content className="tooltip" sideOffset={4}>
              RCON must be enabled and admin password must be set for server management
            </Tooltip.Content>
          </Tooltip.Portal>
        </Tooltip.Root>
      )}
    </div>
  );
}

function usePageChecks(profile: PageProfile, installPath: string) {
  const { selectProfile } = useProfileContext();
  const { refreshServerMonitoring } = useServerResourceMonitor();
  const trackingId = profile.trackingId ?? profile.tracking_id;

  const checkPluginFramework = useCallback(async () => {
    try {
      const status = await call("check_arkapi_status", { installPath });
      if (status?.is_installed) await call("check_and_configure_arkapi", { installPath });
    } catch (e) {
      console.error("[CONFIG] plugin framework check failed:", e);
    }
  }, [installPath]);

  useEffect(() => {
    selectProfile(profile);
    call("register_server_with_whitelist", { serverUuid: profile.uuid, installPath }).catch((e: unknown) =>
      console.error("[CONFIG] whitelist registration failed:", e),
    );
    if (trackingId)
      Promise.resolve(refreshServerMonitoring(trackingId, profile.name)).catch((e: unknown) => console.error("[CONFIG] monitoring refresh failed:", e));
    void checkPluginFramework();
    // Once per profile: the profile record changes on every list refresh.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [profile.uuid]);

  return checkPluginFramework;
}

export function ConfigurationPageBody({ profile }: { profile: PageProfile }) {
  const navigate = useNavigate();
  const installPath = profile.installPath ?? profile.install_path ?? "";
  const services = useConfigurationServices();
  const ini = useIni();
  const { setUnsavedChangesState } = useUnsavedChanges();
  const { refreshProfile } = useProfileMetadata();
  const checkPluginFramework = usePageChecks(profile, installPath);

  const [tab, setTab] = useState("general");
  const [pendingOpen, setPendingOpen] = useState(false);
  const [reloadOpen, setReloadOpen] = useState(false);
  const [viewerOpen, setViewerOpen] = useState(false);
  const [savingAll, setSavingAll] = useState(false);
  const content = useRef<HTMLDivElement>(null);

  const anyUnsaved = services.some((s) => s.face.hasUnsavedChanges);
  const anyBusy = savingAll || services.some((s) => s.entry.busy(s.face));
  const reportBusy = services.some((s) => s.entry.reportsBusy(s.face));
  const gates = services.filter((s) => s.entry.gatesLoading);
  const initialLoading = gates.some((s) => s.face.isLoading) && !gates.some((s) => s.face.hasContent);

  useEffect(() => {
    setUnsavedChangesState(anyUnsaved, reportBusy);
  }, [anyUnsaved, reportBusy, setUnsavedChangesState]);
  useEffect(() => () => setUnsavedChangesState(false, false), [setUnsavedChangesState]);

  const latest = useRef(services);
  latest.current = services;

  const runReloadAll = useCallback(async () => {
    await reloadAll(latest.current.map((s) => s.face.load));
  }, []);

  const reloadWithNotice = useCallback(async () => {
    try {
      await runReloadAll();
      toast.success("All configuration files reloaded successfully");
    } catch (e) {
      toast.error("Failed to reload configuration", { description: errorText(e) });
    }
  }, [runReloadAll]);

  useEffect(() => {
    const onUpdated = (e: Event) => {
      const target = (e as CustomEvent<{ targetProfile?: { uuid?: string } }>).detail?.targetProfile;
      if (target?.uuid !== profile.uuid) return;
      void reloadWithNotice();
      void checkPluginFramework();
    };
    window.addEventListener(CONFIG_SETTING_UPDATED, onUpdated);
    return () => window.removeEventListener(CONFIG_SETTING_UPDATED, onUpdated);
  }, [profile.uuid, reloadWithNotice, checkPluginFramework]);

  const saveEverything = async () => {
    setSavingAll(true);
    try {
      const outcome = await saveAll(
        latest.current.map((s) => ({ name: s.entry.saveName, hasUnsavedChanges: s.face.hasUnsavedChanges, save: s.face.save })),
        {
          regenerateRunCmd: () => call("regenerate_run_cmd_by_profile_uuid", { profileUuid: profile.uuid }),
          refreshMetadata: () => refreshProfile(profile.uuid, installPath),
        },
      );
      if (outcome === null) toast.info("No changes to save");
      else notify(saveNotice(outcome));
    } catch (e) {
      toast.error("Failed to save configuration", { description: errorText(e) });
    } finally {
      setSavingAll(false);
      setPendingOpen(false);
    }
  };

  const discardEverything = async () => {
    try {
      await runReloadAll();
      toast.success("All unsaved changes discarded");
    } catch (e) {
      toast.error("Failed to discard changes", { description: errorText(e) });
    }
    setPendingOpen(false);
  };

  // Built only while the review is open: with long lists every keystroke would otherwise
  // format all pending lines again.
  const groups = useMemo(
    () => (pendingOpen ? pendingGroups(services.map((s) => ({ id: s.entry.id, title: s.entry.title, changes: s.face.getPendingChanges() })), anyUnsaved) : []),
    [services, anyUnsaved, pendingOpen],
  );

  const changeTab = (v: string) => {
    setTab(v);
    content.current?.scrollTo?.({ top: 0 });
  };

  const currentTab = useRef(tab);
  currentTab.current = tab;
  const goToSetting = useCallback(
    (target: NavigationTarget) => navigateToSetting(target, { currentTab: currentTab.current, setTab, root: document, contentArea: () => content.current }),
    [],
  );

  if (!installPath) return <PageMessage heading="Configuration Error" text="Failed to load server configuration" />;
  if (initialLoading)
    return (
      <div className="configure-message" role="status">
        <Loader2 className="spin" size={28} />
        <p>Loading server configuration files...</p>
        <ul className="muted configure-loading-files">
          <li>• GameUserSettings.ini</li>
          <li>• Game.ini</li>
          <li>• CommandLineArgs.json</li>
        </ul>
      </div>
    );

  const iniLoadingWithContent = ini.isLoading && ini.isLoaded;
  const current = CONFIGURATION_TABS.find((t) => t.value === tab) ?? CONFIGURATION_TABS[0];
  return (
    <div className="configure-page" data-testid="configure-page">
      <header className="configure-header">
        <button className="button button-ghost" disabled={anyBusy || anyUnsaved} onClick={() => void navigate("/")}>
          <ArrowLeft size={16} /> Back to Profiles
        </button>
        <div className="configure-title">
          <h1 className="page-title">{profile.name}</h1>
          <StatusLine profile={profile} />
        </div>
        <div className="configure-actions">
          <SearchSettingsButton />
          <button
            className={`button ${anyUnsaved ? "button-emphasis" : "button-ghost"}`}
            disabled={!anyUnsaved || anyBusy}
            onClick={() => setPendingOpen(true)}
          >
            {ini.isSaving ? <Loader2 size={14} className="spin" /> : <ListChecks size={14} />} Manage Changes
          </button>
          <ImportSyncMenu profile={profile} hasUnsavedChanges={anyUnsaved} reloadIni={() => ini.loadIniFiles()} />
          <button className="button button-ghost" onClick={() => setViewerOpen(true)}>
            <FileText size={14} /> View Config Files
          </button>
          <button className="button button-ghost" disabled={ini.isLoading} onClick={() => setReloadOpen(true)}>
            <RefreshCw size={14} className={iniLoadingWithContent ? "spin" : undefined} /> Reload Config Files
          </button>
        </div>
      </header>
      <div className="configure-tabbar">
        <Tabs label="Configuration sections" idPrefix="configure" items={CONFIGURATION_TABS} value={tab} onChange={changeTab} />
      </div>
      <div className="configure-content" ref={content}>
        <TabPanel idPrefix="configure" value={current.value}>
          {current.Content ? <current.Content profile={profile} reloadAll={runReloadAll} /> : <p className="muted configure-not-available">Not available yet</p>}
        </TabPanel>
      </div>
      <PendingChangesDialog
        open={pendingOpen}
        onOpenChange={setPendingOpen}
        groups={groups}
        busy={anyBusy}
        saving={savingAll}
        onSave={() => void saveEverything()}
        onDiscard={() => void discardEverything()}
      />
      <ConfirmDialog
        open={reloadOpen}
        onOpenChange={setReloadOpen}
        title="Reload Configuration"
        description="Are you sure you want to reload all configuration files from disk? This will discard any unsaved changes and update all form fields with the current file contents."
        actionLabel="Reload All Files"
        onConfirm={() => void reloadWithNotice()}
      />
      <ConfigFilesSheet open={viewerOpen} onClose={() => setViewerOpen(false)} profileUuid={profile.uuid} />
      <RegistrySearchRegistrar />
      <CustomIniSearchRegistrar />
      <SearchPalette onNavigate={goToSetting} />
    </div>
  );
}
