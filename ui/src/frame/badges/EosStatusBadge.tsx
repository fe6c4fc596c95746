import { useCallback, useEffect, useState } from "react";
import { call, errorText, openExternal } from "../../shell";
import { formatDateTime } from "../../controls/formats";
import { EOS_STATUS_PAGE_URL } from "../app-context";
import { EOS_STATUS, eosHint, normaliseEosStatus, type EosStatusRecord } from "../eos-status";

export const EOS_POLL_INTERVAL_MS = 300_000;

export function EosStatusBadge() {
  const [record, setRecord] = useState<EosStatusRecord | null>(null);
  const [loading, setLoading] = useState(false);

  const read = useCallback(async () => {
    setLoading(true);
    try {
      setRecord(await call("get_eos_status"));
    } catch (e) {
      console.error("Failed to get EOS status:", e);
      setRecord((r) => r ?? { status: "unknown", fetch_error: errorText(e), last_checked: Date.now() });
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    void read();
    const t = setInterval(() => void read(), EOS_POLL_INTERVAL_MS);
    return () => clearInterval(t);
  }, [read]);

  if (!record) return null;
  const key = normaliseEosStatus(record.status);
  const { label, colour } = EOS_STATUS[key];
  const clickable = key !== "operational";
  return (
    <span
      className={`badge badge-${colour}${loading ? " pulse" : ""}${clickable ? " clickable" : ""}`}
      title={eosHint(record, formatDateTime)}
      data-testid="eos-badge"
      role={clickable ? "button" : undefined}
      onClick={clickable ? () => void openExternal(EOS_STATUS_PAGE_URL) : undefined}
    >
      EOS: {label}
    </span>
  );
}
