import { BusyButton } from "../../controls/ConfirmDialog";
import { Modal } from "../../controls/Modal";
import { useBan, type BannedPlayer } from "../../services/BanProvider";
import { useBusy } from "./parts";

export function UnbanPlayerDialog({ ban, serversText, onClose }: { ban: BannedPlayer | null; serversText: string; onClose: () => void }) {
  const { unbanPlayer } = useBan();
  const [busy, run] = useBusy();

  const submit = async () => {
    if (!ban) return;
    await run(async () => {
      // The ban's own server list goes back unchanged: the back end matches the ban by it.
      await unbanPlayer({ eosid: ban.eosid, server_uuids: ban.server_uuids });
      onClose();
    });
  };

  return (
    <Modal
      open={ban !== null}
      onOpenChange={(o) => !o && !busy && onClose()}
      hideClose={busy}
      title="Unban Player"
      description="Are you sure you want to unban this player?"
      footer={
        <>
          <button type="button" className="button button-ghost" disabled={busy} onClick={onClose}>
            Cancel
          </button>
          <BusyButton busy={busy} label="Unban Player" busyLabel="Unbanning..." onClick={() => void submit()} />
        </>
      }
    >
      {ban && (
        <dl className="detail-grid">
          <dt>Player Name:</dt>
          <dd>{ban.player_name}</dd>
          <dt>EOSID:</dt>
          <dd className="mono">{ban.eosid}</dd>
          <dt>Servers:</dt>
          <dd>{serversText}</dd>
          {ban.ban_reason && (
            <>
              <dt>Ban Reason:</dt>
              <dd>{ban.ban_reason}</dd>
            </>
          )}
          <dt>Ban Type:</dt>
          <dd>{ban.is_permanent ? "Permanent" : "Timed"}</dd>
        </dl>
      )}
      <p className="notice notice-blue small">
        Unbanning will queue an <code>UnbanPlayer</code> RCON command for each affected server. The player will be able to rejoin once the command is
        executed.
      </p>
    </Modal>
  );
}
