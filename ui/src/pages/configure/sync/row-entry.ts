// The entry of an override table row: the value it writes under its codec's key.
import { isRaw, type ListCodec, type ListRow } from "../overrides/list-editor/rows";
import { ENTRY_MEMBERS, singleEntry, type MemberId, type SyncEntry } from "./entry-members";
import type { IniLine } from "../ini-model";

export function rowEntry<E>(member: MemberId, codec: ListCodec<E>, row: ListRow<E>): SyncEntry {
  const value = isRaw(row) ? row.stored : (row.stored ?? codec.format(row.entry));
  return singleEntry(ENTRY_MEMBERS[member], codec.key, value);
}

// The entry of a row whose editor writes under several keys: what it writes and where, or nothing
// yet under the key its kind would take.
export function keyedRowEntry(member: MemberId, key: string, written: IniLine | null): SyncEntry {
  return written ? singleEntry(ENTRY_MEMBERS[member], written.key, written.value) : singleEntry(ENTRY_MEMBERS[member], key, null);
}
