import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { toast } from "sonner";
import { serviceContext } from "../../../services/context";
import { call, errorText } from "../../../shell";
import type { PendingChange } from "../pending-changes";
import {
  addCustomArgument as addCustom,
  EMPTY_STATE,
  isDirty,
  loadedState,
  pendingChangesOf,
  PREFIX,
  removeCustomArgument as removeCustom,
  saveCommandLine,
  updateArgument as updateOne,
  updateMapArgument as updateMap,
  updateRelatedArguments as updateRelated,
  type ArgType,
  type ArgumentEdit,
  type CmdState,
  type CommandLineArgument,
  type CommandLineConfig,
} from "./cmdline-model";

export interface CommandLineService {
  config: CommandLineConfig | null;
  isLoading: boolean;
  lastError: string | null;
  hasUnsavedChanges: boolean;
  loadConfig: () => Promise<void>;
  updateMapArgument: (name: string) => void;
  updateArgument: (name: string, enabled: boolean, value?: string | null) => void;
  updateRelatedArguments: (edits: readonly ArgumentEdit[]) => void;
  addCustomArgument: (text: string, type: ArgType) => boolean;
  removeCustomArgument: (text: string, type: ArgType) => void;
  buildCommandLineString: () => Promise<string>;
  // Resolves with the number of commands sent; rejects with the failure, keeping what was not written.
  saveChanges: () => Promise<number>;
  getArgument: (name: string) => CommandLineArgument | undefined;
  isArgumentEnabled: (name: string) => boolean;
  getPendingChanges: () => PendingChange[];
  clearError: () => void;
}

const [CommandLineContext, useCommandLine] = serviceContext<CommandLineService>("useCommandLine", "CommandLineProvider");
export { useCommandLine };

const LONG_ERROR = 50;
const shortOr = (text: string) => (text.length > LONG_ERROR ? "Check console for details" : text);

// The working copy of a profile's CommandLineArgs.json and the edits recorded against the copy last
// loaded or saved.
export function CommandLineProvider({ installPath, children }: { installPath: string; children: ReactNode }) {
  const [state, setStateRaw] = useState<CmdState>(EMPTY_STATE);
  const [isLoading, setLoading] = useState(() => Boolean(installPath));
  const [lastError, setLastError] = useState<string | null>(null);
  const current = useRef(state);
  const busy = useRef(false);
  const pathNow = useRef(installPath);
  pathNow.current = installPath;
  const setState = useCallback((next: CmdState) => {
    current.current = next;
    setStateRaw(next);
  }, []);

  const loadConfig = useCallback(async () => {
    busy.current = true;
    setLoading(true);
    setLastError(null);
    try {
      const config = await call("read_cmdline_config", { installPath: pathNow.current });
      setState(loadedState(config));
    } catch (e) {
      const text = errorText(e);
      setLastError(text);
      toast.error("Failed to load command line configuration", { description: shortOr(text) });
      throw e;
    } finally {
      busy.current = false;
      setLoading(false);
    }
  }, [setState]);

  useEffect(() => {
    if (!installPath) return;
    loadConfig().catch((e: unknown) => console.error("[CMDLINE] load failed:", e));
  }, [installPath, loadConfig]);

  // Every edit is ignored until the copy exists and while a load or save runs.
  const edit = useCallback(
    (change: (s: CmdState) => CmdState) => {
      if (busy.current || !current.current.config) return;
      setLastError(null);
      setState(change(current.current));
    },
    [setState],
  );

  const updateArgument = useCallback((name: string, enabled: boolean, value?: string | null) => edit((s) => updateOne(s, name, enabled, value)), [edit]);
  const updateRelatedArguments = useCallback((edits: readonly ArgumentEdit[]) => edit((s) => updateRelated(s, edits)), [edit]);
  const updateMapArgument = useCallback((name: string) => edit((s) => updateMap(s, name)), [edit]);

  const addCustomArgument = useCallback(
    (text: string, type: ArgType) => {
      if (busy.current || !current.current.config) return false;
      setLastError(null);
      const r = addCustom(current.current, text, type);
      if ("error" in r) {
        toast.error(r.error);
        return false;
      }
      setState(r.state);
      toast.success("Custom argument added", { description: `Added custom argument: ${PREFIX[type]}${r.text}. Remember to save changes.` });
      return true;
    },
    [setState],
  );

  const removeCustomArgument = useCallback(
    (text: string, type: ArgType) => {
      if (busy.current || !current.current.config) return;
      setLastError(null);
      setState(removeCustom(current.current, text, type));
      toast.success("Custom argument removed", { description: `Removed custom argument: ${PREFIX[type]}${text}. Remember to save changes.` });
    },
    [setState],
  );

  const buildCommandLineString = useCallback(async () => String(await call("build_cmdline_string", { installPath: pathNow.current })), []);

  const saveChanges = useCallback(async () => {
    if (!isDirty(current.current)) {
      toast.info("No changes to save");
      return 0;
    }
    busy.current = true;
    setLoading(true);
    setLastError(null);
    try {
      const r = await saveCommandLine(current.current, pathNow.current, call);
      setState(r.state);
      if (r.error !== null) {
        const text = errorText(r.error);
        setLastError(text);
        toast.error("Failed to save command line settings", { description: shortOr(text) });
        throw r.error;
      }
      return r.sent;
    } finally {
      busy.current = false;
      setLoading(false);
    }
  }, [setState]);

  const dirty = isDirty(state);
  const value = useMemo<CommandLineService>(
    () => ({
      config: state.config,
      isLoading,
      lastError,
      hasUnsavedChanges: dirty,
      loadConfig,
      updateMapArgument,
      updateArgument,
      updateRelatedArguments,
      addCustomArgument,
      removeCustomArgument,
      buildCommandLineString,
      saveChanges,
      getArgument: (name) => state.config?.arguments.find((a) => a.name === name),
      isArgumentEnabled: (name) => state.config?.arguments.find((a) => a.name === name)?.enabled ?? false,
      getPendingChanges: () => pendingChangesOf(state),
      clearError: () => setLastError(null),
    }),
    [state, isLoading, lastError, dirty, loadConfig, updateMapArgument, updateArgument, updateRelatedArguments, addCustomArgument, removeCustomArgument, buildCommandLineString, saveChanges],
  );
  return <CommandLineContext.Provider value={value}>{children}</CommandLineContext.Provider>;
}

// One argument of the working copy, bound for a control.
export function useArgument(name: string) {
  const cmd = useCommandLine();
  const argument = cmd.getArgument(name);
  const value = argument?.value ?? null;
  const enabled = argument?.enabled ?? false;
  return {
    argument,
    enabled,
    value,
    hasValue: value !== null,
    exists: argument !== undefined,
    setEnabled: (on: boolean) => cmd.updateArgument(name, on, value),
    setValue: (v: string | null) => {
      if (!argument) return;
      const t = v?.trim() ?? "";
      if (t === "") cmd.updateArgument(name, false, null);
      else cmd.updateArgument(name, true, t);
    },
    toggle: () => cmd.updateArgument(name, !enabled, value),
  };
}
