import { useEffect, useRef, useState, type ReactNode } from "react";
import { BusyButton, ConfirmDialog } from "../../controls/ConfirmDialog";
import { ErrorBox, Modal } from "../../controls/Modal";
import { useSettings } from "../../services/SettingsProvider";
import type { MenuDialogProps } from "../menu-dialog";

export interface SingleValueDialogProps extends MenuDialogProps {
  title: string;
  description: string;
  // Named in the unsaved-changes question: "You have unsaved changes to your <subject>. ..."
  subject: string;
  read: () => Promise<string | null>;
  // Writes the value (the settings service shows its own toast and rethrows a failure).
  write: (value: string) => Promise<void>;
  // Blocks saving while the typed value cannot be stored.
  problem?: (value: string) => string | null;
  children: (field: { value: string; edit: (value: string) => void; busy: boolean }) => ReactNode;
}

// A settings dialog of one value: read when it opens, written only when it really changed, and a
// question before a change is dropped.
export function SingleValueDialog(props: SingleValueDialogProps) {
  const { lastError, clearError, isLoading } = useSettings();
  const [value, setValue] = useState("");
  const [changed, setChanged] = useState(false);
  const [saving, setSaving] = useState(false);
  const [asking, setAsking] = useState(false);
  const reader = useRef(props.read);
  reader.current = props.read;

  useEffect(() => {
    if (!props.open) {
      clearError();
      setAsking(false);
      return;
    }
    setChanged(false);
    reader.current().then(
      (v) => setValue(v ?? ""),
      (e) => console.error(`Failed to read the ${props.subject}:`, e),
    );
    // clearError is a new function on every render of the service; only opening matters here.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [props.open]);

  const close = () => {
    setChanged(false);
    props.onOpenChange(false);
  };
  const requestClose = () => (changed ? setAsking(true) : close());

  const save = async () => {
    if (!changed) return close();
    setSaving(true);
    try {
      const stored = (await props.read()) ?? "";
      if (value !== stored) await props.write(value);
      close();
    } catch {
      // The service showed its toast; its lastError stays in the box below the header.
    } finally {
      setSaving(false);
    }
  };

  const busy = saving || isLoading;
  const problem = props.problem?.(value) ?? null;
  return (
    <>
      <Modal
        open={props.open}
        onOpenChange={(o) => (o ? props.onOpenChange(true) : requestClose())}
        title={props.title}
        description={props.description}
        footer={
          <>
            <button className="button button-ghost" disabled={saving} onClick={requestClose}>
              Cancel
            </button>
            <BusyButton busy={saving} disabled={!changed || problem !== null} label="Save Changes" busyLabel="Saving..." onClick={() => void save()} />
          </>
        }
      >
        {lastError && (
          <div className="dismissable-error">
            <ErrorBox error={lastError} />
            <button type="button" className="button button-ghost button-small" onClick={clearError}>
              Dismiss
            </button>
          </div>
        )}
        {props.children({
          value,
          busy,
          edit: (v) => {
            setValue(v);
            setChanged(true);
          },
        })}
      </Modal>
      <ConfirmDialog
        open={props.open && asking}
        onOpenChange={setAsking}
        title="Unsaved Changes"
        description={`You have unsaved changes to your ${props.subject}. Are you sure you want to close without saving?`}
        actionLabel="Close Without Saving"
        destructive
        onConfirm={close}
      />
    </>
  );
}
