// The entry of an override table row: the value it writes under its codec's key.
import { isRaw, type ListCodec, type ListRow } from "../overrides/list-editor/rows";
import { ENTRY_MEMBERS, singleEntry, type MemberId, type SyncEntry } from "./entry-members";

export function rowEntry<E>(member: MemberId, codec: ListCodec<E>, row: ListRow<E>): SyncEntry {
  const value = isRaw(row) ? row.stored : (row.stored ?? codec.format(row.entry));
  return singleEntry(ENTRY_MEMBERS[member], codec.key, value);
}
