import { useCallback, useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { ErrorBox, Modal } from "../../controls/Modal";
import { call, errorText } from "../../shell";
import type { CertificateStatus } from "../certificate-status";
import { OPEN_CERTIFICATE_NOTICE_EVENT } from "../menu-dialog";
import {
  checkBadge,
  checkTime,
  CHECK_INTERVAL_MS,
  DISMISSED_KEY,
  installedText,
  needsAction,
  PROBE_HOST,
  shouldOpen,
  statusRows,
  UNREACHABLE_TAIL,
} from "./certificate-rules";
import { StatusRows } from "./StatusRows";
import "./certificate.css";

function readDismissed(): string | null {
  try {
    return window.localStorage.getItem(DISMISSED_KEY);
  } catch {
    return null;
  }
}

// Checks the host's trust of the services' root at start and every 12 hours, and asks for the fix
// when it is missing.
export function CertificateCheckDialog() {
  const [open, setOpen] = useState(false);
  const [status, setStatus] = useState<CertificateStatus | null>(null);
  const [checking, setChecking] = useState(false);
  const [checkError, setCheckError] = useState<string | null>(null);
  const [installing, setInstalling] = useState(false);
  const [installError, setInstallError] = useState<string | null>(null);
  const [userStoreOnly, setUserStoreOnly] = useState(false);
  const live = useRef(true);

  // After a fix the dialog stays to show its outcome; the periodic checks open or close it.
  const check = useCallback(async (forced: boolean, afterFix = false) => {
    setChecking(true);
    try {
      const s = await call("check_aws_certificate_status");
      if (!live.current) return;
      setStatus(s);
      setCheckError(null);
      const wanted = shouldOpen(s, forced, readDismissed(), Date.now());
      setOpen((was) => wanted || (afterFix && was));
    } catch (e) {
      console.error("Failed to check AWS certificate status:", e);
      if (live.current) setCheckError(errorText(e));
    } finally {
      if (live.current) setChecking(false);
    }
  }, []);

  useEffect(() => {
    live.current = true;
    void check(false);
    const timer = setInterval(() => void check(false), CHECK_INTERVAL_MS);
    return () => {
      live.current = false;
      clearInterval(timer);
    };
  }, [check]);

  const fix = async () => {
    setInstalling(true);
    setInstallError(null);
    try {
      const r = await call("install_aws_root_certificate");
      setUserStoreOnly(!r.installed_to_machine_store && r.installed_to_user_store);
      toast.success(installedText(r));
      if (r.message) toast.info(r.message);
      await check(true, true);
    } catch (e) {
      const text = errorText(e) || "Failed to install the Amazon Root CA certificate.";
      setInstallError(text);
      toast.error(text);
    } finally {
      setInstalling(false);
    }
  };

  const remindLater = () => {
    try {
      window.localStorage.setItem(DISMISSED_KEY, String(Date.now()));
    } catch (e) {
      console.error("Failed to store the certificate reminder:", e);
    }
    setOpen(false);
  };

  // The full notice opens in the menu's place; this dialog steps aside for it.
  const moreInfo = () => {
    setOpen(false);
    window.dispatchEvent(new Event(OPEN_CERTIFICATE_NOTICE_EVENT));
  };

  const unreachable = status !== null && !status.host_reachable;
  const badge = checkBadge(checking, checkError !== null, status);
  const trusted = status !== null && !needsAction(status) && !checking;
  return (
    <Modal
      open={open}
      onOpenChange={(o) => !installing && setOpen(o)}
      title="AWS/Epic certificate update required"
      description="Windows could not prove trust for the Amazon/Epic root certificate chain that Epic Online Services will enforce after October 1, 2025. Fix it now to avoid connection failures."
      className="cert-dialog"
      hideClose
      footer={
        trusted ? (
          <button className="button" onClick={() => setOpen(false)}>
            Close
          </button>
        ) : (
        <>
          <button className="button button-ghost" disabled={installing} onClick={remindLater}>
            Remind me later
          </button>
          <button className="button button-ghost" onClick={moreInfo}>
            More info
          </button>
          <button
            className="button"
            disabled={installing || (unreachable && status?.certificate_present === false)}
            aria-busy={installing}
            onClick={() => void fix()}
          >
            {installing ? "Installing..." : "Fix automatically"}
          </button>
        </>
        )
      }
    >
      <p>
        <span className={`badge ${needsAction(status) || checkError ? "cert-badge-bad" : "cert-badge-ok"}`} role="status">
          {badge}
        </span>
      </p>
      <div className="cert-box">
        <StatusRows rows={statusRows(status, ["Certificate presence", "TLS handshake", "AWS endpoint"], "Detected")} />
        <p className="small">Last check: {checkTime(status)}</p>
        {status?.message && <p className="small muted">{status.message}</p>}
      </div>
      {userStoreOnly && (
        <div className="notice cert-note-yellow" role="note">
          Installed in the current user store. Restart the manager as administrator and run the fix again to install for all Windows users.
        </div>
      )}
      <ErrorBox error={installError} />
      <ErrorBox error={checkError} />
      {unreachable && (
        <div className="notice cert-note-yellow" role="note">
          The AWS test endpoint <code>{PROBE_HOST}</code> could not be reached{UNREACHABLE_TAIL}
        </div>
      )}
    </Modal>
  );
}
