import { uacBadgeView } from "../../services/admin-elevation";
import { useAdminElevation } from "../../services/AdminElevationProvider";

export function UacBadge() {
  const elevation = useAdminElevation();
  const view = uacBadgeView(elevation);
  if (!view) return null;
  const className = `badge badge-${view.colour}`;
  if (view.clickable)
    return (
      <button
        type="button"
        className={`${className} clickable`}
        title={view.hint}
        aria-label={`${view.text}: ${view.hint}`}
        data-testid="uac-badge"
        onClick={() => void elevation.requestElevationWithDialog()}
      >
        {view.text}
      </button>
    );
  return (
    <span className={className} title={view.hint} data-testid="uac-badge">
      {view.text}
    </span>
  );
}
