import { useEffect, useMemo, useState, type ReactNode } from "react";
import { Modal } from "../../../controls/Modal";
import { copySummary, copyTo, entriesIn, holds, profilesText, readConfig, skipNote, type ProfileResult } from "./cross-profile";
import {
  CheckingProfiles,
  ConfirmFooter,
  ModHeader,
  ProfileCheckItem,
  ProfileChooser,
  ProgressStep,
  resultsStep,
  SelectFooter,
  toggled,
  type DialogBaseProps,
} from "./profile-steps";

export function CopyModDialog({ profile, others, row, kind, onClose }: DialogBaseProps) {
  const [holding, setHolding] = useState<Record<string, boolean> | null>(null);
  const [chosen, setChosen] = useState<ReadonlySet<string>>(new Set());
  const [phase, setPhase] = useState<"select" | "preview" | "syncing" | "results">("select");
  const [done, setDone] = useState(0);
  const [results, setResults] = useState<ProfileResult[]>([]);

  useEffect(() => {
    let live = true;
    void Promise.all(
      others.map(async (p) => {
        try {
          return [p.uuid, holds(entriesIn(await readConfig(p), kind), row.mod_id)] as const;
        } catch {
          return [p.uuid, false] as const;
        }
      }),
    ).then((pairs) => live && setHolding(Object.fromEntries(pairs)));
    return () => {
      live = false;
    };
    // Once per opening.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const selected = useMemo(() => others.filter((p) => chosen.has(p.uuid)), [others, chosen]);
  const skipping = selected.filter((p) => holding?.[p.uuid]).length;

  const sync = async () => {
    setPhase("syncing");
    const out: ProfileResult[] = [];
    for (const [i, p] of selected.entries()) {
      setDone(i);
      out.push(await copyTo(p, kind, row.mod_id, row.is_dev, holding?.[p.uuid] === true));
    }
    setDone(selected.length);
    setResults(out);
    setPhase("results");
  };

  const summary = copySummary(results);
  const n = selected.length;
  let body: ReactNode;
  let footer: ReactNode;
  if (phase === "select") {
    body = (
      <>
        <ModHeader row={row} kind={kind} />
        <p className="small">From: {profile.name}</p>
        {holding === null ? (
          <CheckingProfiles />
        ) : (
          <ProfileChooser
            profiles={others}
            chosen={chosen}
            onChosen={setChosen}
            emptyText="No other profiles available"
            item={(p) => (
              <ProfileCheckItem
                key={p.uuid}
                profile={p}
                chosen={chosen.has(p.uuid)}
                onToggle={() => setChosen((s) => toggled(s, p.uuid))}
                marks={holding[p.uuid] && <span className="badge badge-blue">Has mod</span>}
              />
            )}
          />
        )}
      </>
    );
    footer = <SelectFooter onCancel={onClose} count={n} none="Select profiles" next="Preview" onNext={() => setPhase("preview")} />;
  } else if (phase === "preview") {
    body = (
      <>
        <ModHeader row={row} kind={kind} />
        <p className="small">
          <strong>From:</strong> {profile.name}
        </p>
        <p>Mod will be added to {profilesText(n)}</p>
        {skipping > 0 && (
          <p className="mods-note">
            <strong>Note:</strong> {skipNote(skipping)}
          </p>
        )}
        <ul className="mods-profile-list">
          {selected.map((p) => (
            <li key={p.uuid}>
              {p.name}
              {holding?.[p.uuid] && <span className="badge badge-blue">Has mod</span>}
            </li>
          ))}
        </ul>
      </>
    );
    footer = <ConfirmFooter onBack={() => setPhase("select")} label={`Add to ${profilesText(n)}`} onRun={() => void sync()} />;
  } else if (phase === "syncing") {
    body = <ProgressStep text="Adding mod to profiles..." done={done} total={n} label="Copy progress" />;
    footer = null;
  } else {
    ({ body, footer } = resultsStep(summary, results, onClose));
  }
  return (
    <Modal open onOpenChange={(o) => !o && phase !== "syncing" && onClose()} hideClose={phase === "syncing"} className="mods-profiles-dialog" title="Copy Mod to Profiles" footer={footer}>
      {body}
    </Modal>
  );
}
