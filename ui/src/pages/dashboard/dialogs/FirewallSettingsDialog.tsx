import { Info, Loader2 } from "lucide-react";
import { useEffect, useState } from "react";
import { toast } from "sonner";
import { ConfirmDialog } from "../../../controls/ConfirmDialog";
import { ErrorBox, Modal } from "../../../controls/Modal";
import { OptionSelect } from "../../../controls/OptionSelect";
import { SwitchField } from "../../../controls/Switch";
import { useLoadWhileOpen } from "../../../controls/use-load-while-open";
import { call, errorText } from "../../../shell";
import { PROTOCOL_OPTIONS, protocolOf, type FirewallProtocol } from "../../../controls/firewall-protocol";
import {
  buttonCaption,
  firewallRecordFrom,
  firstRecord,
  PORT_MISMATCH,
  portsDiffer,
  removeQuestion,
  toggleQuestion,
  type ButtonResult,
  type FirewallButton,
  type FirewallRecord,
} from "./firewall-settings";
import "./host-dialogs.css";

export interface FirewallDialogProps {
  profile: { uuid: string; name: string; installPath?: string };
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

const NO_RULES = "No firewall rules found";
const RULE_PORTS_ERROR = "Error getting rule ports";
const RESULT_MS = 2000;

type Results = Record<FirewallButton, ButtonResult>;
const IDLE: Results = { save: "idle", remove: "idle", toggle: "idle" };

// A port text as shown, and the back end's answer behind it for the comparison.
interface PortText {
  shown: string;
  answer: string | null;
}

export function FirewallSettingsDialog({ profile, open, onOpenChange }: FirewallDialogProps) {
  const [record, setRecord] = useState<FirewallRecord | null>(null);
  const [managed, setManaged] = useState(false);
  const [active, setActive] = useState(false);
  const [protocol, setProtocol] = useState<FirewallProtocol>("Both");
  const [detected, setDetected] = useState<PortText>({ shown: "", answer: null });
  const [rulePorts, setRulePorts] = useState<PortText>({ shown: "", answer: null });
  const [busy, setBusy] = useState<FirewallButton | null>(null);
  const [results, setResults] = useState<Results>(IDLE);
  const [error, setError] = useState<string | null>(null);
  const [asking, setAsking] = useState<"remove" | "toggle" | null>(null);
  const { uuid, name } = profile;
  const installPath = profile.installPath ?? "";

  const loading = useLoadWhileOpen(
    open,
    "firewall settings",
    async ({ live }) => {
      setError(null);
      const found = firewallRecordFrom(await call("get_firewall_settings", { profileUuid: uuid }));
      if (!live()) return;
      setRecord(found);
      setManaged(found !== null);
      setActive(found?.enabled === true);
      setProtocol(found?.protocol ?? "Both");
      const rules = found ? call("get_firewall_rule_ports", { ruleName: found.rule_name, protocol: found.protocol }) : Promise.resolve(null);
      const ports = await call("get_detected_server_ports", { installPath });
      const ruleAnswer = await rules;
      if (!live()) return;
      setDetected({ shown: ports || "Unable to detect ports", answer: ports || null });
      setRulePorts({ shown: ruleAnswer || NO_RULES, answer: ruleAnswer || null });
    },
    () => {
      setDetected({ shown: "Error detecting ports", answer: null });
      setRulePorts({ shown: RULE_PORTS_ERROR, answer: null });
    },
    [uuid, installPath],
  );

  // Each result shows for a moment, then the button reads as before.
  useEffect(() => {
    const shown = (Object.keys(results) as FirewallButton[]).filter((b) => results[b] !== "idle");
    if (shown.length === 0) return;
    const t = setTimeout(() => setResults(IDLE), RESULT_MS);
    return () => clearTimeout(t);
  }, [results]);

  const loadRulePorts = async (r: FirewallRecord) => {
    try {
      const answer = await call("get_firewall_rule_ports", { ruleName: r.rule_name, protocol: r.protocol });
      setRulePorts({ shown: answer || NO_RULES, answer: answer || null });
    } catch (e) {
      console.error("Failed to get firewall rule ports:", e);
      setRulePorts({ shown: RULE_PORTS_ERROR, answer: null });
    }
  };

  // Runs one button's work: its busy and result states, and a failure in the error box and a toast.
  const run = async (button: FirewallButton, failure: string, work: () => Promise<void>) => {
    setBusy(button);
    setError(null);
    try {
      await work();
      setResults({ ...IDLE, [button]: "success" });
    } catch (e) {
      const text = `${failure}: ${errorText(e)}`;
      setResults({ ...IDLE, [button]: "error" });
      setError(text);
      toast.error(text);
    } finally {
      setBusy(null);
    }
  };

  const save = () =>
    run("save", "Failed to save firewall settings", async () => {
      await call("create_or_update_firewall", {
        request: { profile_uuid: uuid, profile_name: name, install_path: installPath, protocol, enabled: managed },
      });
      const now = new Date().toISOString();
      if (!record) {
        if (!managed) return;
        const made = firstRecord({ uuid, name }, protocol, now);
        setRecord(made);
        setActive(true);
        await loadRulePorts(made);
        return;
      }
      // A change of name or protocol makes the set afresh under the profile's current name.
      const changed = { ...record, enabled: managed, protocol, profile_name: name, rule_name: firstRecord({ uuid, name }, protocol, now).rule_name, updated_at: now };
      setRecord(changed);
      setActive(managed);
      await loadRulePorts(changed);
    });

  const remove = () =>
    run("remove", "Failed to remove firewall settings", async () => {
      await call("remove_firewall_for_profile", { profileUuid: uuid });
      setRecord(null);
      setManaged(false);
      setActive(false);
      setProtocol("Both");
      setRulePorts({ shown: NO_RULES, answer: null });
    });

  const toggle = () =>
    run("toggle", "Failed to toggle firewall", async () => {
      const next = !active;
      await call("set_firewall_enabled_for_profile", { profileUuid: uuid, enabled: next });
      setActive(next);
      setRecord((r) => r && { ...r, enabled: next, updated_at: new Date().toISOString() });
    });

  const saving = busy === "save";
  const removing = busy === "remove";
  const locked = saving || removing;
  const anyBusy = loading || busy !== null;
  const mismatch = record !== null && portsDiffer(detected.answer, rulePorts.answer);
  const tone = (b: FirewallButton) => (results[b] === "success" ? " button-success" : results[b] === "error" ? " button-destructive" : "");

  return (
    <>
      <Modal
        open={open}
        onOpenChange={(o) => !locked && onOpenChange(o)}
        title={
          <span className="card-title-row">
            Firewall Settings <span className="badge badge-neutral">{name}</span>
          </span>
        }
        className="host-dialog"
        hideClose={locked}
        footer={
          <>
            {record && (
              <div className="footer-left host-footer-left">
                <button className={`button button-destructive${tone("remove")}`} disabled={anyBusy} onClick={() => setAsking("remove")}>
                  {buttonCaption("remove", removing, results.remove)}
                </button>
                <button className={`button button-ghost${tone("toggle")}`} disabled={anyBusy} onClick={() => setAsking("toggle")}>
                  {buttonCaption("toggle", busy === "toggle", results.toggle, active)}
                </button>
              </div>
            )}
            <button className="button button-ghost" disabled={locked} onClick={() => onOpenChange(false)}>
              Close
            </button>
            <button className={`button${tone("save")}`} disabled={anyBusy} aria-busy={saving} onClick={() => void save()}>
              {buttonCaption("save", saving, results.save)}
            </button>
          </>
        }
      >
        {loading ? (
          <div className="spin-box" role="status">
            <Loader2 size={18} className="spin" aria-hidden /> Loading firewall settings...
          </div>
        ) : (
          <div className="host-sections">
            {record && (
              <section className="host-section" aria-label="Current Firewall Rules Status">
                <h3 className="settings-section-title card-title-row">
                  <span>Current Firewall Rules Status</span>
                  <span className={`badge ${active ? "badge-green" : "badge-grey"}`}>{active ? "Active" : "Inactive"}</span>
                </h3>
                <p className="small">Rule: {record.rule_name}</p>
                <p className="switch-description">
                  Use the "{active ? "Disable Rules" : "Enable Rules"}" button below to toggle the Windows Firewall rules on/off
                </p>
              </section>
            )}
            <SwitchField
              label="Enable Firewall Management"
              description="Create and manage Windows Firewall rules for this server"
              checked={managed}
              disabled={locked}
              onCheckedChange={setManaged}
            />
            <section className="host-section" aria-label="Ports Detected from Configuration">
              <h3 className="settings-section-title">Ports Detected from Configuration</h3>
              <p className="port-text">{detected.shown || "Loading..."}</p>
              <p className="switch-description">Live ports from GameUserSettings.ini: Game Port, Raw Port (+1), RCON Port</p>
            </section>
            {record && (
              <section className="host-section" aria-label="Current Firewall Rule Ports">
                <h3 className="settings-section-title">Current Firewall Rule Ports</h3>
                <p className="port-text">{rulePorts.shown || "Loading..."}</p>
                <p className="switch-description">Current Windows Firewall rules for: {record.rule_name}</p>
              </section>
            )}
            <div className="notice server-notice-blue" role="note">
              <p className="note-title">
                <Info size={14} aria-hidden /> Automatic Updates
              </p>
              <p>Firewall rules will automatically update with detected ports when the server starts.</p>
              {mismatch && <p className="port-mismatch">{PORT_MISMATCH}</p>}
            </div>
            <div className="setup-field">
              <span className="switch-label">Protocol</span>
              <OptionSelect label="Protocol" options={PROTOCOL_OPTIONS} value={protocol} disabled={locked} onChange={(v) => setProtocol(protocolOf(v))} />
            </div>
            <ErrorBox error={error} />
          </div>
        )}
      </Modal>
      {asking && (
        <ConfirmDialog
          open
          onOpenChange={(o) => !o && setAsking(null)}
          title={asking === "remove" ? "Remove Firewall Settings" : active ? "Disable Firewall Rules" : "Enable Firewall Rules"}
          description={asking === "remove" ? removeQuestion(name) : toggleQuestion(active, name)}
          actionLabel={asking === "remove" ? "Remove" : active ? "Disable Rules" : "Enable Rules"}
          destructive={asking === "remove"}
          onConfirm={() => void (asking === "remove" ? remove() : toggle())}
        />
      )}
    </>
  );
}
