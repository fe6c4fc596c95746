import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { toast } from "sonner";
import { serviceContext } from "../../services/context";
import { call, errorText } from "../../shell";
import {
  applyMultipleEdit,
  applySectionDelete,
  applySingleEdit,
  classifySaveError,
  contentFromReply,
  emptyState,
  FILE_NAMES,
  fileOf,
  getBooleanSetting,
  getMultipleKeys,
  getSetting,
  hasUnsaved,
  NO_CATALOGUE,
  pendingChangesOf,
  replayEdits,
  savePlan,
  valuesIgnoringCase,
  type CatalogueLookup,
  type IniContent,
  type IniEditState,
  type IniFileType,
} from "./ini-model";
import type { PendingChange } from "./pending-changes";

export interface IniService {
  iniContent: IniContent;
  // True once a load has succeeded: the working copy is the files' content.
  isLoaded: boolean;
  isLoading: boolean;
  isSaving: boolean;
  hasUnsavedChanges: boolean;
  lastError: string | null;
  loadIniFiles: (installPath?: string) => Promise<void>;
  getSetting: (file: IniFileType, section: string, key: string, fallback?: string) => string;
  getBooleanSetting: (file: IniFileType, section: string, key: string, fallback?: boolean) => boolean;
  settingExists: (file: IniFileType, section: string, key: string) => boolean;
  updateSetting: (file: IniFileType, section: string, key: string, value: string) => void;
  getMultipleKeys: (file: IniFileType, section: string, key: string) => string[];
  updateMultipleKeys: (file: IniFileType, section: string, key: string, values: readonly string[]) => void;
  deleteSection: (file: IniFileType, section: string) => boolean;
  executeSave: () => Promise<void>;
  createBackup: (file: IniFileType) => Promise<string | null>;
  getPendingChanges: () => PendingChange[];
  clearError: () => void;
}

const [IniContext, useIni] = serviceContext<IniService>("useIni", "IniProvider");
export { useIni };

export const UNLOAD_PROMPT = "You have unsaved changes. Are you sure you want to leave?";
const LONG_ERROR = 50;

// The working copy of a profile's GameUserSettings.ini and Game.ini, the edits recorded against
// the copy last loaded, and the save that writes them. `catalogue` gives the defaults of known
// keys, so that setting an absent key to its default records nothing.
export function IniProvider({ installPath, catalogue = NO_CATALOGUE, children }: { installPath: string; catalogue?: CatalogueLookup; children: ReactNode }) {
  const [state, setStateRaw] = useState<IniEditState>(() => emptyState());
  const [loaded, setLoaded] = useState(false);
  // A path given at mount is loaded at once: the page shows its loading view from the first frame.
  const [isLoading, setLoading] = useState(() => Boolean(installPath));
  const [isSaving, setSaving] = useState(false);
  const [lastError, setLastError] = useState<string | null>(null);
  // The latest state for operations that run across awaits; updated with every change.
  const current = useRef(state);
  const loadingNow = useRef(false);
  const loadedNow = useRef(false);
  const pathNow = useRef(installPath);
  const setState = useCallback((next: IniEditState) => {
    current.current = next;
    setStateRaw(next);
  }, []);

  const read = useCallback(
    async (path: string): Promise<IniEditState> => {
      loadingNow.current = true;
      setLoading(true);
      setLastError(null);
      try {
        const content = contentFromReply(await call("read_ini_files_raw", { installPath: path }));
        const next = emptyState(content);
        pathNow.current = path;
        loadedNow.current = true;
        setState(next);
        setLoaded(true);
        const missing = (["GameUserSettings", "Game"] as const).filter((f) => !fileOf(content, f)).map((f) => FILE_NAMES[f]);
        if (missing.length > 0) toast.info("Configuration files created", { description: `Created missing files: ${missing.join(", ")}`, duration: 3000 });
        return next;
      } catch (e) {
        const text = errorText(e);
        setLastError(text);
        toast.error("Failed to load server configuration", { description: text.length > LONG_ERROR ? "Check console for details" : text });
        throw e;
      } finally {
        loadingNow.current = false;
        setLoading(false);
      }
    },
    [setState],
  );

  const loadIniFiles = useCallback(async (path?: string) => {
    await read(path ?? pathNow.current);
  }, [read]);

  useEffect(() => {
    if (!installPath) return;
    read(installPath).catch((e: unknown) => console.error("[INI] load failed:", e));
  }, [installPath, read]);

  const editable = () => loadedNow.current && !loadingNow.current;

  const updateSetting = useCallback(
    (file: IniFileType, section: string, key: string, value: string) => {
      if (!editable()) return;
      setLastError(null);
      if (!fileOf(current.current.content, file))
        toast.info(`${FILE_NAMES[file]} will be created`, { description: "The configuration file will be created automatically when saving.", duration: 3000 });
      setState(applySingleEdit(current.current, file, section, key, value, catalogue));
    },
    [catalogue, setState],
  );

  const updateMultipleKeys = useCallback(
    (file: IniFileType, section: string, key: string, values: readonly string[]) => {
      if (!editable()) return;
      setLastError(null);
      setState(applyMultipleEdit(current.current, file, section, key, values));
    },
    [setState],
  );

  const deleteSection = useCallback(
    (file: IniFileType, section: string) => {
      setLastError(null);
      setState(applySectionDelete(current.current, file, section));
      return true;
    },
    [setState],
  );

  const executeSave = useCallback(async () => {
    const path = pathNow.current;
    const before = current.current;
    if (!path || !hasUnsaved(before)) return;
    setSaving(true);
    setLastError(null);
    try {
      const plan = savePlan(before);
      for (const d of plan.deletions) await call("delete_ini_section", { installPath: path, fileType: d.fileType, section: d.section });
      if (plan.singles.length > 0) await call("update_multiple_ini_settings", { installPath: path, updates: plan.singles });
      // A failed group fails the save and keeps every edit: writing its keys one value at a time
      // would cut a repeated key to its first line.
      for (const g of plan.groups) await call("update_ini_with_duplicate_keys", { installPath: path, fileType: g.fileType, section: g.section, updates: g.updates });
      setState({ ...current.current, pending: [], deleted: [] });
      await read(path);
    } catch (e) {
      const text = errorText(e);
      setLastError(text);
      const kind = classifySaveError(text);
      if (kind === "missing") {
        toast.error("Configuration file missing", { description: "The INI file was deleted or moved. It will be recreated automatically.", duration: 4000 });
        try {
          const fresh = await read(path);
          setState(replayEdits(before, fresh, catalogue));
          toast.success("Configuration files recreated", { description: "You can now save your settings normally." });
        } catch (reload) {
          console.error("[INI] reload after a missing file failed:", reload);
        }
      } else if (kind === "permission") {
        toast.error("Permission denied", { description: "Cannot write to configuration files. Check file permissions.", duration: 5000 });
      }
      throw e;
    } finally {
      setSaving(false);
    }
  }, [read, catalogue, setState]);

  const createBackup = useCallback(async (file: IniFileType) => {
    try {
      const path = String(await call("backup_ini_file", { installPath: pathNow.current, fileType: file }));
      toast.success(`Backup created: ${path.split(/[\\/]/).pop() ?? path}`);
      return path;
    } catch (e) {
      toast.error("Failed to create backup", { description: errorText(e) });
      return null;
    }
  }, []);

  const dirty = hasUnsaved(state);
  useEffect(() => {
    if (!dirty) return;
    const prompt = (e: BeforeUnloadEvent) => {
      e.preventDefault();
      e.returnValue = UNLOAD_PROMPT;
      return UNLOAD_PROMPT;
    };
    window.addEventListener("beforeunload", prompt);
    return () => window.removeEventListener("beforeunload", prompt);
  }, [dirty]);

  const value = useMemo<IniService>(
    () => ({
      iniContent: state.content,
      isLoaded: loaded,
      isLoading,
      isSaving,
      hasUnsavedChanges: dirty,
      lastError,
      loadIniFiles,
      getSetting: (f, s, k, fallback) => getSetting(state.content, f, s, k, fallback),
      getBooleanSetting: (f, s, k, fallback) => getBooleanSetting(state.content, f, s, k, fallback),
      settingExists: (f, s, k) => valuesIgnoringCase(state.content, f, s, k).length > 0,
      updateSetting,
      getMultipleKeys: (f, s, k) => getMultipleKeys(state.content, f, s, k),
      updateMultipleKeys,
      deleteSection,
      executeSave,
      createBackup,
      getPendingChanges: () => pendingChangesOf(state),
      clearError: () => setLastError(null),
    }),
    [state, loaded, isLoading, isSaving, dirty, lastError, loadIniFiles, updateSetting, updateMultipleKeys, deleteSection, executeSave, createBackup],
  );
  return <IniContext.Provider value={value}>{children}</IniContext.Provider>;
}
