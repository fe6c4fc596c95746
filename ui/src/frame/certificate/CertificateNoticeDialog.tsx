import { useEffect, useState } from "react";
import { copyText } from "../../controls/clipboard";
import { Modal } from "../../controls/Modal";
import { call, errorText, openExternal } from "../../shell";
import type { CertificateStatus } from "../certificate-status";
import type { MenuDialogProps } from "../menu-dialog";
import { checkStatusLabel, checkTime, noticeBadge, noticeInstalledText, PROBE_HOST, RECHECK_LOCK_MS, statusRows, UNREACHABLE_TAIL } from "./certificate-rules";
import { StatusRows } from "./StatusRows";
import "./certificate.css";

const ROOT_URL = "https://www.amazontrust.com/repository/AmazonRootCA1.cer";
const TRUST_REPOSITORY = "https://www.amazontrust.com/repository/";
const EOS_DOCS = "https://dev.epicgames.com/docs/epic-online-services";

const SCRIPTS: readonly { title: string; lead: string; text: string }[] = [
  {
    title: "Epic's quick player fix",
    lead: "Fetching the public account endpoint once makes Windows retrieve the new chain:",
    text: "curl -I https://api.epicgames.dev/epic/oauth/v1/token",
  },
  {
    title: "Manual PowerShell install",
    lead: "Run in an elevated PowerShell window to trust Amazon Root CA 1 for every account:",
    text: [
      `$cert = Join-Path $env:TEMP 'AmazonRootCA1.cer'`,
      `Invoke-WebRequest -Uri '${ROOT_URL}' -OutFile $cert`,
      `Import-Certificate -FilePath $cert -CertStoreLocation 'Cert:\\LocalMachine\\Root'`,
    ].join("\n"),
  },
  {
    title: "Verify TLS trust",
    lead: "A successful HTTP response (200 or 405) confirms Windows trusts the updated chain:",
    text: `curl -I https://${PROBE_HOST}/`,
  },
];

function ScriptBlock({ title, lead, text }: { title: string; lead: string; text: string }) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const t = setTimeout(() => setCopied(false), 2000);
    return () => clearTimeout(t);
  }, [copied]);
  const copy = async () => {
    try {
      await copyText(text);
      setCopied(true);
    } catch (e) {
      console.error("Failed to copy the script:", e);
    }
  };
  return (
    <div className="cert-script">
      <div className="cert-section-head">
        <strong>{title}</strong>
        <button className="button button-ghost button-small" aria-label={`Copy ${title}`} onClick={() => void copy()}>
          {copied ? "Copied" : "Copy"}
        </button>
      </div>
      <p className="small">{lead}</p>
      <pre>{text}</pre>
    </div>
  );
}

// The full notice on the services' root change, its state on this host and the ways to fix it.
export function CertificateNoticeDialog({ open, onOpenChange }: MenuDialogProps) {
  const [status, setStatus] = useState<CertificateStatus | null>(null);
  const [checking, setChecking] = useState(false);
  const [checkError, setCheckError] = useState<string | null>(null);
  const [installing, setInstalling] = useState(false);
  const [installText, setInstallText] = useState<string | null>(null);
  const [lockedUntil, setLockedUntil] = useState(0);
  const [now, setNow] = useState(() => Date.now());

  const check = async () => {
    setChecking(true);
    setCheckError(null);
    try {
      setStatus(await call("check_aws_certificate_status"));
    } catch (e) {
      setCheckError(errorText(e));
    } finally {
      setChecking(false);
      const at = Date.now();
      setNow(at);
      setLockedUntil(at + RECHECK_LOCK_MS);
    }
  };

  useEffect(() => {
    if (!open) return;
    setInstallText(null);
    void check();
  }, [open]);

  // The countdown of the locked "Check status".
  useEffect(() => {
    if (lockedUntil <= now) return;
    const t = setInterval(() => setNow(Date.now()), 500);
    return () => clearInterval(t);
  }, [lockedUntil, now]);

  const install = async () => {
    setInstalling(true);
    try {
      setInstallText(noticeInstalledText(await call("install_aws_root_certificate")));
    } catch (e) {
      setInstallText(errorText(e) || "Failed to install the Amazon Root CA certificate.");
    } finally {
      setInstalling(false);
    }
    await check();
  };

  const trusted = status !== null && status.certificate_present && status.tls_success;
  const badge = noticeBadge(checking, checkError !== null, status);
  const locked = lockedUntil > now;
  return (
    <Modal
      open={open}
      onOpenChange={(o) => !installing && onOpenChange(o)}
      title="Epic Online Services Certificate Notice"
      description="Epic and Amazon rotate to the Starfield G2 root on October 1, 2025. Verify that this Windows host trusts the new chain to avoid EOS connection failures."
      className="cert-notice"
      footer={
        <>
          <div className="cert-footer-left">
            <button className="button button-ghost" onClick={() => void openExternal(TRUST_REPOSITORY)}>
              Amazon Trust Repository
            </button>
            <button className="button button-ghost" onClick={() => void openExternal(EOS_DOCS)}>
              Epic Online Services Docs
            </button>
          </div>
          <button className="button" disabled={installing} onClick={() => onOpenChange(false)}>
            Close
          </button>
        </>
      }
    >
      <section className="cert-box" aria-label="Certificate health">
        <div className="cert-section-head">
          <h3 className="settings-section-title">Certificate health</h3>
          <span className={`badge ${trusted ? "cert-badge-ok" : status || checkError ? "cert-badge-bad" : "cert-badge-none"}`} role="status">
            {badge}
          </span>
        </div>
        <p className="small">Last check: {checkTime(status)}</p>
        <StatusRows rows={statusRows(status, ["Amazon Root CA present", "TLS handshake", "AWS endpoint reachability"])} />
        {status?.message && <p className="small muted">{status.message}</p>}
        {checkError && <p className="small cert-bad">{checkError}</p>}
        {installText && <p className="small">{installText}</p>}
        {status && !status.host_reachable && (
          <p className="small cert-warn">
            Unable to reach {PROBE_HOST}
            {UNREACHABLE_TAIL}
          </p>
        )}
        <div className="cert-section-head">
          <button className="button" disabled={installing || checking || trusted} aria-busy={installing} onClick={() => void install()}>
            {installing ? "Installing..." : "Install Certifications"}
          </button>
          <button className="button button-ghost" disabled={checking || locked} onClick={() => void check()}>
            {checkStatusLabel(lockedUntil, now)}
          </button>
        </div>
      </section>
      <details className="cert-box">
        <summary>Background &amp; impact</summary>
        <p>
          Amazon retires the Starfield Class 2 root in favour of the Starfield G2 root on October 1, 2025. Epic Online Services follows the change, and
          hosts that do not trust the new chain can no longer connect.
        </p>
        <p className="note-title">Who is impacted?</p>
        <ul>
          <li>Windows hosts whose root stores have not been updated recently</li>
          <li>Servers on networks that block Windows' automatic root updates</li>
          <li>Players and servers that fail to reach Epic Online Services after the change</li>
        </ul>
        <p className="note-title">Recommended actions</p>
        <ul>
          <li>Run the automatic fix above, or the manual install below, on every server host</li>
          <li>Verify TLS trust with the check below</li>
          <li>Keep Windows Update enabled so the root stores stay current</li>
        </ul>
      </details>
      <details className="cert-box">
        <summary>Manual remediation scripts</summary>
        {SCRIPTS.map((s) => (
          <ScriptBlock key={s.title} {...s} />
        ))}
      </details>
      <details className="cert-box">
        <summary>How the manager helps</summary>
        <p>
          This application checks for the Amazon Root CA automatically on startup. When the certificate is missing, it can install it for you using the same
          PowerShell script shown above. Players can run the quick curl command, while server hosts should apply the automatic fix or manual install to
          guarantee EOS compatibility.
        </p>
      </details>
    </Modal>
  );
}
