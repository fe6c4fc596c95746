import { useGlobalPlayerData } from "../../services/GlobalPlayerDataProvider";
import { useGlobalServerStatus } from "../../services/GlobalServerStatusProvider";
import { useProfileContext } from "../../services/ProfileProvider";
import { playerCountSummary } from "../player-count";

export function PlayerCountBadge() {
  const { profiles } = useProfileContext();
  const { getStatus } = useGlobalServerStatus();
  const { getPlayerData } = useGlobalPlayerData();
  const summary = playerCountSummary(
    profiles.map((p) => ({
      name: p.name,
      status: p.trackingId ? getStatus(p.trackingId) : "Offline",
      player: getPlayerData(p.uuid),
    })),
  );
  return (
    <span className={`badge ${summary.total > 0 ? "badge-green" : "badge-neutral"}`} title={summary.hint} data-testid="player-count-badge">
      {summary.text}
    </span>
  );
}
