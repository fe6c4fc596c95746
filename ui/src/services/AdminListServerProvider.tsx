import { useCallback, useMemo, useState, type ReactNode } from "react";
import { serviceContext } from "./context";

export interface AdminListServerStatusValue {
  refreshCount: number;
  // Every view of the file-hosting server's status reloads it when the count moves.
  triggerStatusRefresh: () => void;
}

const [AdminListServerContext, useAdminListServerStatus] = serviceContext<AdminListServerStatusValue>(
  "useAdminListServerStatus",
  "AdminListServerProvider",
);
export { useAdminListServerStatus };

export function AdminListServerProvider({ children }: { children: ReactNode }) {
  const [refreshCount, setCount] = useState(0);
  const triggerStatusRefresh = useCallback(() => setCount((n) => n + 1), []);
  const value = useMemo(() => ({ refreshCount, triggerStatusRefresh }), [refreshCount, triggerStatusRefresh]);
  return <AdminListServerContext.Provider value={value}>{children}</AdminListServerContext.Provider>;
}
