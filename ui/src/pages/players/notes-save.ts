import { call } from "../../shell";
import { addAuditNote, parseAuditNotes, stringifyAuditNotes, type StoredPlayer } from "../../services/players";
import type { StoredNote } from "./player-rules";

// Appends a note to the notes the player has stored now, not to those read when the dialog
// opened: the ban service may have written a note meanwhile, and saving the whole list would drop
// it. Answers the list that was saved.
export async function appendNote(
  player: Pick<StoredPlayer, "id" | "audit_notes">,
  text: string,
  save: (playerId: number, notes: string | null) => Promise<void>,
  nowMs: number = Date.now(),
): Promise<StoredNote[]> {
  const rows = await call("get_all_stored_players_command");
  const stored = Array.isArray(rows) ? rows.find((r) => r.id === player.id) : undefined;
  const notes = addAuditNote(parseAuditNotes(stored ? stored.audit_notes : player.audit_notes), text, nowMs);
  await save(player.id, stringifyAuditNotes(notes));
  return notes as StoredNote[];
}
