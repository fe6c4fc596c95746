import type { ReactNode } from "react";
import { Modal } from "../../../controls/Modal";
import type { PageProfile } from "../../../services/profile-record";
import { TargetProfilePicker } from "./TargetProfilePicker";
import { counted } from "../../../controls/counted";

// The sync dialogs' frame: it cannot be closed while a run goes on.
export function SyncModal({ running, title, description, footer, onClose, children }: { running: boolean; title: string; description: string; footer: ReactNode; onClose: () => void; children: ReactNode }) {
  return (
    <Modal open onOpenChange={(o) => !o && !running && onClose()} hideClose={running} className="sync-dialog" title={title} description={description} footer={footer}>
      {children}
    </Modal>
  );
}

// "Source Server" on the choosing step, "From:" on the review step.
export function SyncSourceLine({ label, name }: { label: string; name: string }) {
  return (
    <p className="small">
      <strong>{label}</strong> {name}
    </p>
  );
}

// A titled list of what the review step will touch; `children` are its items.
export function SyncSummaryList({ title, count, children }: { title: string; count: number; children: ReactNode }) {
  return (
    <>
      <div className="sync-subhead">
        {title} ({count})
      </div>
      <ul className="sync-list-plain sync-summary-list">{children}</ul>
    </>
  );
}

// A step's two buttons: the way back (or out) and the way on.
export function SyncStepFooter({ backText, onBack, nextDisabled, onNext, children }: { backText: string; onBack: () => void; nextDisabled?: boolean; onNext: () => void; children: ReactNode }) {
  return (
    <>
      <button type="button" className="button button-ghost" onClick={onBack}>
        {backText}
      </button>
      <button type="button" className="button" disabled={nextDisabled} onClick={onNext}>
        {children}
      </button>
    </>
  );
}

// The results step's one button: "Done" when every target took the sync, else "Close".
export function SyncFinishButton({ ok, onClose }: { ok: boolean; onClose: () => void }) {
  return (
    <button type="button" className="button" onClick={onClose}>
      {ok ? "Done" : "Close"}
    </button>
  );
}

// The choosing step of a dialog that copies chosen things (`picker`) to chosen target profiles.
export function SyncChooseBody({ source, picker, others, chosenProfiles, onProfiles }: { source: PageProfile; picker: ReactNode; others: PageProfile[]; chosenProfiles: string[]; onProfiles: (uuids: string[]) => void }) {
  return (
    <>
      <SyncSourceLine label="Source Server" name={source.name} />
      <div className="sync-columns">
        {picker}
        <TargetProfilePicker profiles={others} selected={chosenProfiles} onChange={onProfiles} />
      </div>
    </>
  );
}

// Its footer: on to the review once both lists have a choice ("Select settings and profiles").
export function SyncChooseFooter({ things, ready, onClose, onNext }: { things: string; ready: boolean; onClose: () => void; onNext: () => void }) {
  return (
    <SyncStepFooter backText="Cancel" onBack={onClose} nextDisabled={!ready} onNext={onNext}>
      {ready ? "Preview" : `Select ${things} and profiles`}
    </SyncStepFooter>
  );
}

// The review step of such a dialog: the chosen things (`children`, titled `title`) beside the
// chosen targets, the source and what will be copied where.
export function SyncReview({ title, noun, count, targets, source, children }: { title: string; noun: string; count: number; targets: readonly PageProfile[]; source: PageProfile; children: ReactNode }) {
  return (
    <>
      <div className="sync-columns">
        <div>
          <SyncSummaryList title={title} count={count}>
            {children}
          </SyncSummaryList>
        </div>
        <div>
          <SyncSummaryList title="Target Servers" count={targets.length}>
            {targets.map((p) => (
              <li key={p.uuid}>{p.name}</li>
            ))}
          </SyncSummaryList>
        </div>
      </div>
      <SyncSourceLine label="From:" name={source.name} />
      <p>
        {counted(count, noun)} will be copied to {counted(targets.length, "server")}
      </p>
    </>
  );
}

// Its footer: back to the choosing, or run ("Sync 2 settings to 3 servers").
export function SyncReviewFooter({ noun, count, targets, onBack, onRun }: { noun: string; count: number; targets: number; onBack: () => void; onRun: () => void }) {
  return (
    <SyncStepFooter backText="Back" onBack={onBack} onNext={onRun}>
      Sync {counted(count, noun)} to {counted(targets, "server")}
    </SyncStepFooter>
  );
}
