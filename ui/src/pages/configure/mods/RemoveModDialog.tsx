import { useEffect, useMemo, useState, type ReactNode } from "react";
import { Modal } from "../../../controls/Modal";
import { useGlobalServerStatus } from "../../../services/GlobalServerStatusProvider";
import type { PageProfile } from "../../../services/profile-record";
import { errorText } from "../../../shell";
import { entriesIn, holds, profilesText, readConfig, removeFrom, removeSummary, trackingIdOf, type ProfileResult } from "./cross-profile";
import { deletePermission, type ModRow } from "./mod-lists";
import { CheckingProfiles, ConfirmFooter, ModHeader, ProfileCheckItem, ProfileChooser, ProgressStep, resultsStep, SelectFooter, toggled, type DialogBaseProps } from "./profile-steps";

interface Holder {
  profile: PageProfile;
  active: boolean;
  passive: boolean;
}

interface Props extends DialogBaseProps {
  deletion: { allowed: boolean; reason: string | null };
  removeHere: (row: ModRow, withFiles: boolean) => Promise<void>;
}

// Removing one mod from this profile and from any other that holds it, with their files if asked.
export function RemoveModDialog({ profile, others, row, kind, deletion, removeHere, onClose }: Props) {
  const { getStatus } = useGlobalServerStatus();
  const [holders, setHolders] = useState<Holder[] | null>(null);
  const [here, setHere] = useState(true);
  const [hereFiles, setHereFiles] = useState(false);
  const [chosen, setChosen] = useState<ReadonlySet<string>>(new Set());
  const [files, setFiles] = useState<ReadonlySet<string>>(new Set());
  const [phase, setPhase] = useState<"select" | "confirm" | "removing" | "results">("select");
  const [step, setStep] = useState<{ done: number; current: string }>({ done: 0, current: "" });
  const [results, setResults] = useState<ProfileResult[]>([]);

  useEffect(() => {
    let live = true;
    void Promise.all(
      others.map(async (p): Promise<Holder | null> => {
        try {
          const c = await readConfig(p);
          const h = { profile: p, active: holds(entriesIn(c, "active"), row.mod_id), passive: holds(entriesIn(c, "passive"), row.mod_id) };
          return h.active || h.passive ? h : null;
        } catch {
          return null;
        }
      }),
    ).then((hs) => live && setHolders(hs.filter((h) => h !== null)));
    return () => {
      live = false;
    };
    // Once per opening.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const mayDeleteOn = (p: PageProfile) => deletePermission(trackingIdOf(p), getStatus(trackingIdOf(p))).allowed;
  const picked = useMemo(() => (holders ?? []).filter((h) => chosen.has(h.profile.uuid)), [holders, chosen]);
  const total = (here ? 1 : 0) + picked.length;

  const run = async () => {
    setPhase("removing");
    const out: ProfileResult[] = [];
    let i = 0;
    if (here) {
      setStep({ done: i++, current: profile.name });
      try {
        await removeHere(row, hereFiles && deletion.allowed);
        out.push({ uuid: profile.uuid, name: profile.name, outcome: "removed", filesDeleted: hereFiles && deletion.allowed ? true : undefined, detail: hereFiles && deletion.allowed ? "Files deleted" : undefined });
      } catch (e) {
        out.push({ uuid: profile.uuid, name: profile.name, outcome: "failed", detail: errorText(e) });
      }
    }
    for (const h of picked) {
      setStep({ done: i++, current: h.profile.name });
      out.push(await removeFrom(h.profile, row.mod_id, files.has(h.profile.uuid) && mayDeleteOn(h.profile)));
    }
    setStep({ done: total, current: "" });
    setResults(out);
    setPhase("results");
  };

  const summary = removeSummary(results);
  let body: ReactNode;
  let footer: ReactNode;
  if (phase === "select") {
    body = (
      <>
        <ModHeader row={row} kind={kind} />
        <label className="mods-profile-item">
          <input type="checkbox" checked={here} onChange={(e) => setHere(e.target.checked)} />
          <span>
            {profile.name} <span className="muted">(current)</span>
          </span>
        </label>
        {here && (
          <label className="mods-profile-item mods-indent" title={deletion.reason ?? undefined}>
            <input type="checkbox" checked={hereFiles && deletion.allowed} disabled={!deletion.allowed} onChange={(e) => setHereFiles(e.target.checked)} />
            <span>
              Also delete mod files{!deletion.allowed && <span className="muted"> (server must be offline)</span>}
            </span>
          </label>
        )}
        <h3>Other profiles with this mod ({holders?.length ?? 0})</h3>
        {holders === null ? (
          <CheckingProfiles />
        ) : (
          <ProfileChooser
            profiles={holders.map((h) => h.profile)}
            chosen={chosen}
            onChosen={setChosen}
            emptyText="No other profiles have this mod"
            item={(p) => {
              const h = holders.find((x) => x.profile.uuid === p.uuid)!;
              const may = mayDeleteOn(p);
              return (
                <ProfileCheckItem
                  key={p.uuid}
                  profile={p}
                  chosen={chosen.has(p.uuid)}
                  onToggle={() => setChosen((s) => toggled(s, p.uuid))}
                  marks={
                    <>
                      {h.active && <span className="badge">Active</span>}
                      {h.passive && <span className="badge">Passive</span>}
                      <span className="badge badge-grey">{getStatus(trackingIdOf(p))}</span>
                    </>
                  }
                >
                  {chosen.has(p.uuid) && (
                    <label className="mods-profile-item mods-indent" title={may ? undefined : "Server must be offline to delete files"}>
                      <input type="checkbox" checked={files.has(p.uuid) && may} disabled={!may} onChange={() => setFiles((s) => toggled(s, p.uuid))} aria-label={`Also delete mod files on ${p.name}`} />
                      <span>
                        Also delete mod files{!may && <span className="muted"> (server running)</span>}
                      </span>
                    </label>
                  )}
                </ProfileCheckItem>
              );
            }}
          />
        )}
      </>
    );
    footer = <SelectFooter onCancel={onClose} count={total} none="Select at least one profile" next="Continue" onNext={() => setPhase("confirm")} />;
  } else if (phase === "confirm") {
    const line = (name: string, both: boolean, withFiles: boolean, key: string) => (
      <li key={key}>
        {name}
        {both && <span className="muted"> (active + passive)</span>} <span className="badge">Remove</span>
        {withFiles && <span className="badge badge-red">Delete files</span>}
      </li>
    );
    body = (
      <>
        <p className="text-red">
          <strong>Warning: This action cannot be undone</strong>
        </p>
        <p>The mod will be removed from {profilesText(total)}</p>
        <h3>Profiles to update</h3>
        <ul className="mods-profile-list">
          {here && line(`${profile.name} (current)`, false, hereFiles && deletion.allowed, profile.uuid)}
          {picked.map((h) => line(h.profile.name, h.active && h.passive, files.has(h.profile.uuid) && mayDeleteOn(h.profile), h.profile.uuid))}
        </ul>
      </>
    );
    footer = <ConfirmFooter onBack={() => setPhase("select")} label={`Remove from ${profilesText(total)}`} destructive onRun={() => void run()} />;
  } else if (phase === "removing") {
    body = <ProgressStep text="Removing mod from profiles..." done={step.done} total={total} current={step.current} label="Removal progress" />;
    footer = null;
  } else {
    ({ body, footer } = resultsStep(summary, results, onClose, profile.uuid));
  }
  return (
    <Modal open onOpenChange={(o) => !o && phase !== "removing" && onClose()} hideClose={phase === "removing"} className="mods-profiles-dialog" title="Remove Mod from Profiles" footer={footer}>
      {body}
    </Modal>
  );
}
