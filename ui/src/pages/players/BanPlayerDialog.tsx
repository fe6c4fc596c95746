import { useEffect, useState } from "react";
import { toast } from "sonner";
import { BusyButton } from "../../controls/ConfirmDialog";
import { Modal } from "../../controls/Modal";
import { useBan } from "../../services/BanProvider";
import { useGlobalRconConnectivity } from "../../services/GlobalRconConnectivityProvider";
import { useProfileContext } from "../../services/ProfileProvider";
import type { StoredPlayer } from "../../services/players";
import { SearchInput } from "../../controls/list-card";
import { RadioRow, useBusy } from "./parts";
import { banRequest, playerLabel, durationField, initialBanForm, type BanForm } from "./player-rules";

function RconBadge({ state }: { state: boolean | undefined }) {
  if (state === undefined) return <span className="badge badge-grey">Unknown</span>;
  return state ? <span className="badge badge-green">Connected</span> : <span className="badge badge-red">Disconnected</span>;
}

export function BanPlayerDialog({ player, onClose }: { player: StoredPlayer | null; onClose: () => void }) {
  const { banPlayer } = useBan();
  const { profiles } = useProfileContext();
  const { getConnectivity } = useGlobalRconConnectivity();
  const [form, setForm] = useState<BanForm>(() => initialBanForm(null));
  const [serverSearch, setServerSearch] = useState("");
  const [busy, run] = useBusy();

  // Every opening starts from the defaults, the row's own server chosen.
  useEffect(() => {
    if (!player) return;
    setForm(initialBanForm(player.server_uuid));
    setServerSearch("");
  }, [player]);

  const set = <K extends keyof BanForm>(key: K, value: BanForm[K]) => setForm((f) => ({ ...f, [key]: value }));
  const toggle = (uuid: string) =>
    setForm((f) => ({ ...f, servers: f.servers.includes(uuid) ? f.servers.filter((s) => s !== uuid) : [...f.servers, uuid] }));
  const q = serverSearch.trim().toLowerCase();
  const listed = profiles.filter((p) => p.name.toLowerCase().includes(q));

  const submit = async () => {
    if (!player) return;
    const request = banRequest(player, form);
    if ("refusal" in request) {
      toast.error(request.refusal);
      return;
    }
    await run(async () => {
      await banPlayer(request);
      onClose();
    });
  };

  return (
    <Modal
      open={player !== null}
      onOpenChange={(o) => !o && !busy && onClose()}
      hideClose={busy}
      className="modal-wide"
      title="Ban Player"
      description={player ? `Ban ${playerLabel(player)} (${player.eosid}) from your servers` : undefined}
      footer={
        <>
          <button type="button" className="button button-ghost" disabled={busy} onClick={onClose}>
            Cancel
          </button>
          <BusyButton className="button button-destructive" busy={busy} label="Ban Player" busyLabel="Banning..." onClick={() => void submit()} />
        </>
      }
    >
      <fieldset className="ban-form" disabled={busy}>
        <label className="field">
          <span>Ban Reason (Optional)</span>
          <textarea
            className="input textarea"
            placeholder="Enter the reason for banning this player..."
            value={form.reason}
            onChange={(e) => set("reason", e.target.value)}
          />
        </label>
        <RadioRow
          label="Ban Type"
          name="ban-type"
          value={form.type}
          options={[
            ["permanent", "Permanent Ban"],
            ["timed", "Timed Ban"],
          ]}
          onChange={(v) => set("type", v)}
        />
        {form.type === "timed" && (
          <div className="duration-row" role="group" aria-label="Ban Duration">
            <span className="field-label">Ban Duration</span>
            {(
              [
                ["days", "Days", undefined],
                ["hours", "Hours", 23],
                ["minutes", "Minutes", 59],
              ] as const
            ).map(([key, label, max]) => (
              <label key={key} className="duration-field">
                <span>{label}</span>
                <input
                  className="input"
                  type="number"
                  min={0}
                  max={max}
                  value={String(form[key])}
                  onChange={(e) => set(key, durationField(e.target.value))}
                />
              </label>
            ))}
          </div>
        )}
        <RadioRow
          label="Target Servers"
          name="ban-target"
          value={form.target}
          options={[
            ["all", "All Servers"],
            ["specific", "Specific Servers"],
          ]}
          onChange={(v) => set("target", v)}
        />
        {form.target === "specific" && (
          <div className="server-chooser">
            <div className="server-chooser-head">
              <button type="button" className="button button-small button-ghost" onClick={() => set("servers", profiles.map((p) => p.uuid))}>
                Select All
              </button>
              <button type="button" className="button button-small button-ghost" onClick={() => set("servers", [])}>
                Clear All
              </button>
              <SearchInput label="Search servers" placeholder="Search servers..." value={serverSearch} onChange={setServerSearch} />
              <span className="muted small">
                {form.servers.length} of {profiles.length} selected
              </span>
            </div>
            <ul className="server-chooser-list">
              {listed.length === 0 ? (
                <li className="muted small">{q ? "No servers match your search" : "No servers available"}</li>
              ) : (
                listed.map((p) => (
                  <li key={p.uuid}>
                    <label className="server-chooser-item">
                      <input type="checkbox" checked={form.servers.includes(p.uuid)} onChange={() => toggle(p.uuid)} />
                      <span className="server-chooser-name">{p.name}</span>
                      <RconBadge state={getConnectivity(p.uuid)} />
                    </label>
                  </li>
                ))
              )}
            </ul>
          </div>
        )}
      </fieldset>
    </Modal>
  );
}
