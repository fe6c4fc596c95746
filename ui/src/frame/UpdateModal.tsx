import { BusyButton } from "../controls/ConfirmDialog";
import { formatDate } from "../controls/formats";
import { Markdown } from "../controls/Markdown";
import { Modal } from "../controls/Modal";
import { useVersion } from "../services/VersionProvider";
import "./frame-update.css";

function releaseDate(date: string | null): string | null {
  if (!date) return null;
  const d = new Date(date);
  return Number.isNaN(d.getTime()) ? date : formatDate(d);
}

// The newer release with its notes, and the way to install it.
export function UpdateModal() {
  const { updateInfo, isUpdateModalOpen, setUpdateModalOpen, isInstalling, installUpdate } = useVersion();
  if (!updateInfo) return null;
  const latest = updateInfo.latest_version ?? "";
  const released = releaseDate(updateInfo.date);
  return (
    <Modal
      open={isUpdateModalOpen}
      onOpenChange={(open) => !isInstalling && setUpdateModalOpen(open)}
      hideClose={isInstalling}
      className="modal-wide update-modal"
      title={
        <span className="update-title">
          Update Available <span className="badge badge-green">v{latest}</span>
          {updateInfo.is_prerelease && <span className="badge badge-yellow">Beta</span>}
        </span>
      }
      description={
        <>
          <span className="update-line">A new version of Kestrav&apos;s ARK Server Manager is available.</span>
          {updateInfo.is_prerelease && (
            <span className="update-line update-prerelease">This is a pre-release version and may contain bugs or incomplete features.</span>
          )}
          {released && <span className="update-line">Released: {released}</span>}
        </>
      }
      footer={
        <>
          <button type="button" className="button button-ghost" disabled={isInstalling} onClick={() => setUpdateModalOpen(false)}>
            Later
          </button>
          <BusyButton busy={isInstalling} label="Install Update" busyLabel="Installing..." onClick={() => void installUpdate()} />
        </>
      }
    >
      <p className="update-versions" data-testid="update-versions">
        <span className="switch-label">Current Version:</span> <span className="badge badge-neutral">v{updateInfo.current_version}</span>
        <span aria-hidden="true"> → </span>
        <span className="switch-label">New Version:</span> <span className="badge badge-green">v{latest}</span>
      </p>
      <p className="switch-label">Release Notes:</p>
      <div className="update-notes" data-testid="release-notes" tabIndex={0} aria-label="Release Notes">
        {updateInfo.body?.trim() ? <Markdown source={updateInfo.body} /> : <p className="muted">No release notes available.</p>}
      </div>
    </Modal>
  );
}
