import { createContext, useContext, type ComponentType, type ReactNode } from "react";
import { INI_CATALOGUE } from "./catalogue";
import { CommandLineProvider, useCommandLine } from "./commandline/CommandLineProvider";
import { IniProvider, useIni } from "./IniProvider";
import type { PendingChange } from "./pending-changes";
import { useWhitelistFace, WhitelistProvider } from "./whitelist/WhitelistProvider";
import { AutomatedRestartsProvider, AutomatedShutdownProvider, useAutomatedRestartsFace, useAutomatedShutdownsFace } from "./schedules/ScheduleProviders";

// What each editable service of the page shows the frame: its flags, its load and save, and its
// pending edits for review.
export interface EditableServiceFace {
  isLoading: boolean;
  isSaving: boolean;
  hasUnsavedChanges: boolean;
  // True once the service holds content to show (the page shows its loading view until then).
  hasContent: boolean;
  load: () => Promise<void>;
  save: () => Promise<void>;
  getPendingChanges: () => PendingChange[];
}

export interface ServiceScope {
  installPath: string;
  profileUuid: string;
}

export interface ConfigurationServiceEntry {
  // The id and title of its group in the review dialog.
  id: string;
  title: string;
  // Its name in the save's report ("Saved: INI, Command Line").
  saveName: string;
  Provider: ComponentType<ServiceScope & { children: ReactNode }>;
  useFace: () => EditableServiceFace;
  // Whether the service's state makes the page busy (its buttons off), and whether it is reported
  // to the frame as loading (which locks the menu).
  busy: (f: EditableServiceFace) => boolean;
  reportsBusy: (f: EditableServiceFace) => boolean;
  // Services whose content is needed before the page shows its tabs.
  gatesLoading?: boolean;
}

function useIniFace(): EditableServiceFace {
  const ini = useIni();
  return {
    isLoading: ini.isLoading,
    isSaving: ini.isSaving,
    hasUnsavedChanges: ini.hasUnsavedChanges,
    hasContent: ini.isLoaded,
    load: () => ini.loadIniFiles(),
    save: ini.executeSave,
    getPendingChanges: ini.getPendingChanges,
  };
}

function useCommandLineFace(): EditableServiceFace {
  const cmd = useCommandLine();
  return {
    isLoading: cmd.isLoading,
    isSaving: false,
    hasUnsavedChanges: cmd.hasUnsavedChanges,
    hasContent: cmd.config !== null,
    load: cmd.loadConfig,
    save: async () => {
      await cmd.saveChanges();
    },
    getPendingChanges: cmd.getPendingChanges,
  };
}

const loadingOrSaving = (f: EditableServiceFace) => f.isLoading || f.isSaving;

// The page's editable services, outermost first; the order is also the order of their review
// groups and of their saves. A service joins the page with one entry here.
export const CONFIGURATION_SERVICES: readonly ConfigurationServiceEntry[] = [
  {
    id: "ini",
    title: "INI Files",
    saveName: "INI",
    Provider: ({ installPath, children }) => <IniProvider installPath={installPath} catalogue={INI_CATALOGUE}>
        {children}
      </IniProvider>,
    useFace: useIniFace,
    busy: loadingOrSaving,
    reportsBusy: loadingOrSaving,
    gatesLoading: true,
  },
  {
    id: "command-line",
    title: "Command Line",
    saveName: "Command Line",
    Provider: ({ installPath, children }) => <CommandLineProvider installPath={installPath}>{children}</CommandLineProvider>,
    useFace: useCommandLineFace,
    busy: loadingOrSaving,
    reportsBusy: loadingOrSaving,
    gatesLoading: true,
  },
  {
    id: "auto-restarts",
    title: "Automated Restarts",
    saveName: "Auto Restarts",
    Provider: ({ profileUuid, children }) => <AutomatedRestartsProvider profileUuid={profileUuid}>{children}</AutomatedRestartsProvider>,
    useFace: useAutomatedRestartsFace,
    busy: loadingOrSaving,
    reportsBusy: loadingOrSaving,
  },
  {
    id: "auto-shutdowns",
    title: "Automated Shutdowns",
    saveName: "Auto Shutdowns",
    Provider: ({ profileUuid, children }) => <AutomatedShutdownProvider profileUuid={profileUuid}>{children}</AutomatedShutdownProvider>,
    useFace: useAutomatedShutdownsFace,
    busy: loadingOrSaving,
    reportsBusy: loadingOrSaving,
  },
  {
    id: "whitelist",
    title: "Whitelist Files",
    saveName: "Whitelist",
    Provider: ({ installPath, children }) => <WhitelistProvider installPath={installPath}>{children}</WhitelistProvider>,
    useFace: useWhitelistFace,
    busy: loadingOrSaving,
    reportsBusy: loadingOrSaving,
  },
];

const InstallPathContext = createContext<string>("");
export function useConfigInstallPath(): string {
  return useContext(InstallPathContext);
}

// Every page-local service for one profile, nested in list order inside the install-path context.
export function ConfigurationProviders({ installPath, profileUuid, children }: ServiceScope & { children: ReactNode }) {
  const nested = CONFIGURATION_SERVICES.reduceRight<ReactNode>(
    (inner, e) => (
      <e.Provider installPath={installPath} profileUuid={profileUuid}>
        {inner}
      </e.Provider>
    ),
    children,
  );
  return <InstallPathContext.Provider value={installPath}>{nested}</InstallPathContext.Provider>;
}

export interface RegisteredFace {
  entry: ConfigurationServiceEntry;
  face: EditableServiceFace;
}

// The faces of every registered service, read in list order (the list never changes, so the
// hooks are always called in the same order).
export function useConfigurationServices(): RegisteredFace[] {
  return CONFIGURATION_SERVICES.map((entry) => ({ entry, face: entry.useFace() }));
}
