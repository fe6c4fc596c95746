import { Modal } from "../controls/Modal";
import { formatVersion } from "../controls/formats";
import { APP_TITLE, APP_VERSION } from "./app-context";
import type { MenuDialogProps } from "./menu-entries";

export function AboutDialog({ open, onOpenChange }: MenuDialogProps) {
  return (
    <Modal
      open={open}
      onOpenChange={onOpenChange}
      title="About"
      footer={
        <button className="button" onClick={() => onOpenChange(false)}>
          Close
        </button>
      }
    >
      <p className="about-title">{APP_TITLE}</p>
      <p className="muted">{formatVersion(APP_VERSION)}</p>
    </Modal>
  );
}
