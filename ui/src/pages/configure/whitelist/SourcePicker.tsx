import * as Tooltip from "@radix-ui/react-tooltip";
import { Check, Copy } from "lucide-react";
import { useEffect, useId, useRef, useState } from "react";
import { copyText } from "../../../controls/clipboard";
import { OptionSelect } from "../../../controls/OptionSelect";
import { useGlobalGroups } from "../../../services/global-groups";
import { useSettingBinding } from "../fields";
import type { FileServerState } from "./file-server";
import { classifySource, globalAddress, localAddress, quoted, type UrlSource, type WhitelistFileKind } from "./whitelist-model";

const COPIED_MS = 2_000;

export function CopyAddress({ address, disabled }: { address: string; disabled?: boolean }) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);
  const label = copied ? "Copied!" : "Copy to clipboard";
  return (
    <Tooltip.Root>
      <Tooltip.Trigger asChild>
        <button
          type="button"
          className="icon-button"
          aria-label={label}
          disabled={disabled}
          onClick={() =>
            void copyText(address).then(
              () => {
                setCopied(true);
                if (timer.current) clearTimeout(timer.current);
                timer.current = setTimeout(() => setCopied(false), COPIED_MS);
              },
              (e: unknown) => console.error("[CONFIG] copy failed:", e),
            )
          }
        >
          {copied ? <Check size={14} aria-hidden /> : <Copy size={14} aria-hidden />}
        </button>
      </Tooltip.Trigger>
      <Tooltip.Portal>
        <Tooltip.Content className="tooltip" sideOffset={4}>
          {label}
        </Tooltip.Content>
      </Tooltip.Portal>
    </Tooltip.Root>
  );
}

export function AddressLine({ label, address, disabled }: { label: string; address: string; disabled?: boolean }) {
  return (
    <div className="wl-address">
      <span className="muted small">{label}</span>
      <code className="wl-address-text" data-testid="wl-address">
        {address}
      </code>
      <CopyAddress address={address} disabled={disabled} />
    </div>
  );
}

// The "Online"/"Offline" pill of a file-server-backed card.
export function ServerPill({ online, tooltip }: { online: boolean; tooltip: string }) {
  return (
    <Tooltip.Root>
      <Tooltip.Trigger asChild>
        <button type="button" className={`badge wl-pill ${online ? "wl-pill-online" : "wl-pill-offline"}`} aria-label={`${online ? "Online" : "Offline"}: ${tooltip}`} data-testid="wl-pill">
          {online ? "Online" : "Offline"}
        </button>
      </Tooltip.Trigger>
      <Tooltip.Portal>
        <Tooltip.Content className="tooltip" sideOffset={4}>
          {tooltip}
        </Tooltip.Content>
      </Tooltip.Portal>
    </Tooltip.Root>
  );
}

export interface SourcePickerProps {
  settingId: string;
  legend: string;
  kind: WhitelistFileKind;
  profileUuid: string;
  server: FileServerState;
  disabled?: boolean;
  notRunningText: string;
  customLabel: string;
  customPlaceholder: string;
  customHelp: string;
}

// The four places a server may fetch one list from, written into its URL setting.
export function SourcePicker(p: SourcePickerProps) {
  const binding = useSettingBinding(p.settingId);
  const { groups } = useGlobalGroups();
  const reading = classifySource(binding.value);
  const name = useId();
  const write = (address: string) => binding.setValue(address);
  const off = Boolean(p.disabled) || p.server.loading;
  const firstGroup = groups[0]?.name;

  const choose = (source: UrlSource) => {
    if (source === "disabled") write("");
    else if (source === "local") write(quoted(localAddress(p.server.port, p.profileUuid, p.kind)));
    else if (source === "global" && firstGroup) write(quoted(globalAddress(p.server.port, firstGroup, p.kind)));
    else if (source === "custom") write('""');
  };

  const radios: { source: UrlSource; label: string; note?: string; disabled: boolean }[] = [
    { source: "disabled", label: "Disabled", disabled: off },
    { source: "local", label: "Local Server", note: p.server.running ? undefined : "(server not running)", disabled: off || !p.server.running },
    {
      source: "global",
      label: "Global Group",
      note: !p.server.running ? "(server not running)" : groups.length === 0 ? "(no groups)" : undefined,
      disabled: off || !p.server.running || groups.length === 0,
    },
    { source: "custom", label: "Custom URL", disabled: off },
  ];

  return (
    <div className="wl-source">
      <fieldset className="wl-source-radios" data-setting-id={p.settingId}>
        <legend className="wl-legend">{p.legend}</legend>
        {radios.map((r) => (
          <label key={r.source} className={`wl-radio${r.disabled ? " disabled" : ""}`}>
            <input type="radio" name={name} value={r.source} checked={reading.source === r.source} disabled={r.disabled} onChange={() => choose(r.source)} />
            <span>{r.label}</span>
            {r.note && <span className="muted small"> {r.note}</span>}
          </label>
        ))}
      </fieldset>
      {reading.source === "global" && (
        <div className="wl-source-detail">
          <OptionSelect
            label="Global group"
            placeholder="Select a global group..."
            options={groups.map((g) => [g.name, g.name] as const)}
            value={reading.group ?? ""}
            disabled={off}
            onChange={(g) => write(quoted(globalAddress(p.server.port, g, p.kind)))}
          />
          {reading.group && <AddressLine label="URL:" address={globalAddress(p.server.port, reading.group, p.kind)} disabled={off} />}
        </div>
      )}
      {reading.source === "local" && (
        <div className="wl-source-detail">
          <h5 className="wl-detail-title">Local Server Configuration</h5>
          {p.server.running ? (
            <>
              <p className="small">Server is running on port {p.server.port}</p>
              <AddressLine label="URL for this server:" address={localAddress(p.server.port, p.profileUuid, p.kind)} disabled={off} />
            </>
          ) : (
            <p className="small wl-warning">{p.notRunningText}</p>
          )}
        </div>
      )}
      {reading.source === "custom" && (
        <div className="wl-source-detail">
          <label className="wl-custom">
            <span>{p.customLabel}</span>
            <input type="text" className="input" placeholder={p.customPlaceholder} value={reading.address} disabled={off} onChange={(e) => write(e.target.value === "" ? "" : quoted(e.target.value))} />
          </label>
          <p className="muted small">{p.customHelp}</p>
        </div>
      )}
    </div>
  );
}

export interface PillTexts {
  running: string;
  notRunning: string;
  disabled: string;
}

// The pill's tooltip: the running text followed by the port.
export function pillTooltip(server: FileServerState, t: PillTexts): string {
  if (!server.enabled) return t.disabled;
  if (!server.running) return t.notRunning;
  return `${t.running}${server.port}`;
}
