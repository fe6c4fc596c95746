import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { askQuestion, call, errorText } from "../shell";
import {
  canRequestElevation,
  ELEVATION_FAILED_TITLE,
  ELEVATION_QUESTION,
  ELEVATION_QUESTION_TITLE,
  elevationFailedMessage,
  INITIAL_ELEVATION_STATE,
  isElevated,
  privilegesFrom,
  type ElevationResult,
  type ElevationState,
} from "./admin-elevation";
import { serviceContext } from "./context";

export interface AdminElevationValue extends ElevationState {
  isElevated: boolean;
  canRequestElevation: boolean;
  checkAdminPrivileges: () => Promise<void>;
  requestElevation: () => Promise<ElevationResult>;
  requestElevationWithDialog: () => Promise<boolean>;
  checkElevationRequirement: () => Promise<boolean>;
  getAdminPrivilegesInfo: () => Promise<string[]>;
  isElevatedInstance: () => Promise<boolean>;
}

const [ElevationContext, useAdminElevation] = serviceContext<AdminElevationValue>("useAdminElevation", "AdminElevationProvider");
export { useAdminElevation };

// A yes/no command of the back end; a failure counts as no.
async function askTrue(command: "check_elevation_requirement" | "is_elevated_instance", failure: string): Promise<boolean> {
  try {
    return (await call(command)) === true;
  } catch (e) {
    console.error(failure, e);
    return false;
  }
}

// The one elevation service of the frame: checked once at mount, read by the start-up prompt and
// the title bar's badge alike, so both always show the same state.
export function AdminElevationProvider({ children }: { children: ReactNode }) {
  const [state, setState] = useState<ElevationState>(INITIAL_ELEVATION_STATE);
  const patch = (p: Partial<ElevationState>) => setState((s) => ({ ...s, ...p }));

  const checkAdminPrivileges = useCallback(async () => {
    try {
      const status = privilegesFrom(await call("check_admin_privileges"));
      patch({ uacStatus: status, error: "" });
    } catch (e) {
      console.error("Failed to check admin privileges:", e);
      patch({ error: `Failed to check admin privileges: ${errorText(e)}` });
    } finally {
      patch({ isLoading: false });
    }
  }, []);

  const checkElevationRequirement = useCallback(() => askTrue("check_elevation_requirement", "Failed to check elevation requirement:"), []);
  const isElevatedInstance = useCallback(() => askTrue("is_elevated_instance", "Failed to check elevated instance:"), []);

  const getAdminPrivilegesInfo = useCallback(async () => {
    try {
      const reasons = await call("get_admin_privileges_info");
      return Array.isArray(reasons) ? reasons.filter((r): r is string => typeof r === "string") : [];
    } catch (e) {
      console.error("Failed to get admin privileges info:", e);
      return [];
    }
  }, []);

  const requestElevation = useCallback(async (): Promise<ElevationResult> => {
    try {
      const r = await call("request_admin_elevation");
      return { success: r?.success === true, error_message: r?.error_message ?? null };
    } catch (e) {
      const message = `Failed to request elevation: ${errorText(e)}`;
      patch({ error: message });
      return { success: false, error_message: message };
    }
  }, []);

  const requestElevationWithDialog = useCallback(async () => {
    patch({ error: "" });
    try {
      const yes = await askQuestion({ title: ELEVATION_QUESTION_TITLE, kind: "warning", message: ELEVATION_QUESTION });
      if (!yes) return false;
      const result = await requestElevation();
      if (!result.success && result.error_message) {
        await askQuestion({ title: ELEVATION_FAILED_TITLE, kind: "error", message: elevationFailedMessage(result.error_message) });
        return false;
      }
      return result.success;
    } catch (e) {
      console.error("Failed to request elevation:", e);
      patch({ error: `Failed to request elevation: ${errorText(e)}` });
      return false;
    }
  }, [requestElevation]);

  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void checkAdminPrivileges();
    void checkElevationRequirement().then((requiresElevation) => patch({ requiresElevation }));
    void isElevatedInstance().then((elevated) => console.info("Elevated instance:", elevated));
  }, [checkAdminPrivileges, checkElevationRequirement, isElevatedInstance]);

  const value = useMemo<AdminElevationValue>(
    () => ({
      ...state,
      isElevated: isElevated(state),
      canRequestElevation: canRequestElevation(state),
      checkAdminPrivileges,
      requestElevation,
      requestElevationWithDialog,
      checkElevationRequirement,
      getAdminPrivilegesInfo,
      isElevatedInstance,
    }),
    [state, checkAdminPrivileges, requestElevation, requestElevationWithDialog, checkElevationRequirement, getAdminPrivilegesInfo, isElevatedInstance],
  );
  return <ElevationContext.Provider value={value}>{children}</ElevationContext.Provider>;
}
