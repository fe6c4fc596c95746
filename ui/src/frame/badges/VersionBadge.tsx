import { versionBadgeView } from "../../services/app-version";
import { useVersion } from "../../services/VersionProvider";
import { UpdateModal } from "../UpdateModal";

// The running version; with a newer release it turns into the way to the update dialog.
export function VersionBadge() {
  const { currentVersion, isUpdateAvailable, checkFailure, openUpdateModal } = useVersion();
  const view = versionBadgeView(currentVersion, isUpdateAvailable, checkFailure);
  if (view.hidden) return null;
  return (
    <>
      {view.outdated ? (
        <button type="button" className="badge badge-orange clickable version-badge" title={view.hint} data-testid="version-badge" onClick={openUpdateModal}>
          {view.text}
        </button>
      ) : (
        <span className="badge badge-neutral" title={view.hint} data-testid="version-badge">
          {view.text}
        </span>
      )}
      <UpdateModal />
    </>
  );
}

export function BetaBadge() {
  return (
    <span className="badge badge-blue" title="Application is in beta phase">
      BETA
    </span>
  );
}
