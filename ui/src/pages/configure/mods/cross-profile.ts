// Copying one mod to other profiles and removing it from them: each profile's launch arguments
// read, edited and written on its own, and the outcome of every profile kept.
import { call, errorText, type ArgsOf, type CommandName, type ReplyOf } from "../../../shell";
import type { PageProfile } from "../../../services/profile-record";
import type { CommandLineConfig } from "../commandline/cmdline-model";
import { ARGUMENT_OF, entryId, entryOf, listEdit, splitEntries, withoutMod, type ModListKind } from "./mod-lists";
import { counted } from "../../../controls/counted";

export const installPathOf = (p: PageProfile) => p.installPath ?? p.install_path ?? "";
export const trackingIdOf = (p: PageProfile) => p.trackingId ?? p.tracking_id ?? "";

export type Send = <N extends CommandName>(command: N, args: ArgsOf<N>) => Promise<ReplyOf<N>>;
export const send: Send = call;

export function entriesIn(config: CommandLineConfig | null | undefined, kind: ModListKind): string[] {
  return splitEntries(config?.arguments.find((a) => a.name === ARGUMENT_OF[kind])?.value);
}
export const holds = (entries: readonly string[], id: string) => entries.some((e) => entryId(e) === id);

export async function readConfig(p: PageProfile, s: Send = send): Promise<CommandLineConfig> {
  return s("read_cmdline_config", { installPath: installPathOf(p) });
}

export type Outcome = "added" | "skipped" | "removed" | "failed";
export interface ProfileResult {
  uuid: string;
  name: string;
  outcome: Outcome;
  // The error, or what happened to the files.
  detail?: string;
  filesDeleted?: boolean;
}

// Writes one list of another profile and regenerates its run.cmd.
async function writeList(p: PageProfile, kind: ModListKind, entries: string[], s: Send) {
  const e = listEdit(kind, entries);
  await s("update_cmdline_argument", { installPath: installPathOf(p), argumentName: e.argumentName, enabled: e.enabled, value: e.value });
}

export async function copyTo(p: PageProfile, kind: ModListKind, id: string, dev: boolean, alreadyHas: boolean, s: Send = send): Promise<ProfileResult> {
  const base = { uuid: p.uuid, name: p.name };
  if (alreadyHas) return { ...base, outcome: "skipped", detail: "Skipped (already has mod)" };
  try {
    const entries = entriesIn(await readConfig(p, s), kind);
    if (holds(entries, id)) return { ...base, outcome: "skipped", detail: "Skipped (already has mod)" };
    await writeList(p, kind, [...entries, entryOf(id, dev)], s);
    await s("on_config_auto_save", { installPath: installPathOf(p) });
    return { ...base, outcome: "added" };
  } catch (e) {
    return { ...base, outcome: "failed", detail: errorText(e) };
  }
}

export async function removeFrom(p: PageProfile, id: string, deleteFiles: boolean, s: Send = send): Promise<ProfileResult> {
  const base = { uuid: p.uuid, name: p.name };
  try {
    const config = await readConfig(p, s);
    for (const kind of ["active", "passive"] as const) {
      const entries = entriesIn(config, kind);
      if (holds(entries, id)) await writeList(p, kind, withoutMod(entries, id), s);
    }
    await s("on_config_auto_save", { installPath: installPathOf(p) });
  } catch (e) {
    return { ...base, outcome: "failed", detail: errorText(e) };
  }
  if (!deleteFiles) return { ...base, outcome: "removed" };
  try {
    await s("delete_mod_files", { installPath: installPathOf(p), modId: id, trackingId: trackingIdOf(p) });
    return { ...base, outcome: "removed", filesDeleted: true, detail: "Files deleted" };
  } catch (e) {
    return { ...base, outcome: "removed", filesDeleted: false, detail: `Config updated, but file deletion failed: ${errorText(e)}` };
  }
}

const count = (rs: readonly ProfileResult[], o: Outcome) => rs.filter((r) => r.outcome === o).length;

export function copySummary(rs: readonly ProfileResult[]): { title: string; counts: string; ok: boolean } {
  const added = count(rs, "added");
  const skipped = count(rs, "skipped");
  const failed = count(rs, "failed");
  const title = failed === 0 ? "All profiles updated successfully" : added === 0 && skipped === 0 ? "Failed to update profiles" : "Some profiles could not be updated";
  return { title, counts: `${added} added${skipped ? `, ${skipped} skipped` : ""}${failed ? `, ${failed} failed` : ""}`, ok: failed === 0 };
}

export function removeSummary(rs: readonly ProfileResult[]): { title: string; counts: string; ok: boolean } {
  const removed = count(rs, "removed");
  const failed = count(rs, "failed") + rs.filter((r) => r.filesDeleted === false).length;
  const files = rs.filter((r) => r.filesDeleted === true).length;
  const title = failed === 0 ? "All profiles updated successfully" : removed === 0 ? "Failed to update profiles" : "Some profiles could not be updated";
  return { title, counts: `${removed} removed${files ? `, ${files} files deleted` : ""}${failed ? `, ${failed} failed` : ""}`, ok: failed === 0 };
}

export const profilesText = (n: number) => counted(n, "profile");
export function skipNote(n: number): string {
  return `${profilesText(n)} already ${n === 1 ? "has" : "have"} this mod and will be skipped to avoid duplicates.`;
}
