import { useGlobalServerStatus } from "../../services/GlobalServerStatusProvider";
import { useProfileContext } from "../../services/ProfileProvider";

// The server list: for now the profiles and their live status.
export function Dashboard() {
  const { profiles, isLoaded } = useProfileContext();
  const { getStatus } = useGlobalServerStatus();
  return (
    <div className="page" data-testid="page-dashboard">
      <div className="page-header">
        <h1 className="page-title">Servers</h1>
      </div>
      {isLoaded && profiles.length === 0 && <p className="muted">No servers yet.</p>}
      <ul className="server-list" data-testid="server-list">
        {profiles.map((p) => {
          const status = p.trackingId ? getStatus(p.trackingId) : "Offline";
          return (
            <li key={p.uuid} className="server-row" data-testid="server-row" data-uuid={p.uuid}>
              <span className="server-name">{p.name}</span>
              <span className={`status-dot status-${status.toLowerCase()}`} />
              <span className="server-status" data-testid="server-status">
                {status}
              </span>
            </li>
          );
        })}
      </ul>
    </div>
  );
}
