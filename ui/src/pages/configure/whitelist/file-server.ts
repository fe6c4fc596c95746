import { useEffect, useState } from "react";
import { useAdminListServerStatus } from "../../../services/AdminListServerProvider";
import { call } from "../../../shell";

export interface FileServerState {
  running: boolean;
  enabled: boolean;
  port: number;
  loading: boolean;
}

const DEFAULT_PORT = 8080;

// The file server's state, read on mount and whenever its status is said to have changed. A
// failed read counts as stopped (or disabled) and is only logged.
export function useFileServerState(): FileServerState {
  const { refreshCount } = useAdminListServerStatus();
  const [state, setState] = useState<FileServerState>({ running: false, enabled: false, port: DEFAULT_PORT, loading: true });
  useEffect(() => {
    let live = true;
    setState((s) => ({ ...s, loading: true }));
    const status = call("get_whitelist_server_status").catch((e: unknown) => {
      console.error("[CONFIG] file server status failed:", e);
      return null;
    });
    const enabled = call("get_app_setting_by_key", { key: "admin_list_server_enabled" }).then(
      (s) => s?.value === "true",
      () => false,
    );
    void Promise.all([status, enabled]).then(([st, on]) => {
      if (!live) return;
      const [running, port] = st ?? [false, DEFAULT_PORT];
      setState({ running, port, enabled: on, loading: false });
    });
    return () => {
      live = false;
    };
  }, [refreshCount]);
  return state;
}
