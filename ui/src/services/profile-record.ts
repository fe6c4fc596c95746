import type * as C from "../shell/contract";

// The back end's profile with the camel-case copies the pages use. Sending a profile back moves
// the camel-case values into the snake-case keys and drops the copies.
export type BackendProfile = C.Profile;

// A profile as a list of servers names it.
export type ProfileName = Pick<C.Profile, "uuid" | "name">;

export interface PageProfile extends BackendProfile {
  installPath?: string;
  trackingId?: string;
  copyFromExisting?: boolean;
  sourceProfilePath?: string;
  sourceProfileUuid?: string;
  installArkApi?: boolean;
  copyPlugins?: boolean;
}

const CAMEL_TO_SNAKE: ReadonlyArray<[keyof PageProfile, keyof BackendProfile]> = [
  ["installPath", "install_path"],
  ["trackingId", "tracking_id"],
  ["copyFromExisting", "copy_from_existing"],
  ["sourceProfilePath", "source_profile_path"],
  ["sourceProfileUuid", "source_profile_uuid"],
  ["installArkApi", "install_ark_api"],
  ["copyPlugins", "copy_plugins"],
];

export function toPageProfile(p: BackendProfile): PageProfile {
  return {
    ...p,
    installPath: p.install_path,
    trackingId: p.tracking_id,
    copyFromExisting: p.copy_from_existing,
    sourceProfilePath: p.source_profile_path,
    sourceProfileUuid: p.source_profile_uuid,
  };
}

export function toBackendProfile(p: PageProfile): BackendProfile {
  const out: Record<string, unknown> = { ...p };
  for (const [camel, snake] of CAMEL_TO_SNAKE) {
    if (p[camel] !== undefined) out[snake] = p[camel];
    delete out[camel];
  }
  for (const key of Object.keys(out)) if (out[key] === undefined) delete out[key];
  return out as BackendProfile;
}

function randomUuid(): string {
  if (typeof crypto.randomUUID === "function") return crypto.randomUUID();
  const b = crypto.getRandomValues(new Uint8Array(16));
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const h = Array.from(b, (x) => x.toString(16).padStart(2, "0")).join("");
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}

export function newProfileUuid(): string {
  return randomUuid();
}

// A tracking id is a second random uuid without its hyphens: 32 lowercase hexadecimal characters.
export function newTrackingId(): string {
  return randomUuid().replace(/-/g, "").toLowerCase();
}

function sameValue(a: unknown, b: unknown): boolean {
  return a === b || (typeof a === "object" && typeof b === "object" && JSON.stringify(a) === JSON.stringify(b));
}

function sameProfile(a: PageProfile, b: PageProfile): boolean {
  const ra: Record<string, unknown> = { ...a };
  const rb: Record<string, unknown> = { ...b };
  const keys = new Set([...Object.keys(ra), ...Object.keys(rb)]);
  return [...keys].every((k) => sameValue(ra[k], rb[k]));
}

export interface ProfileListChange {
  // The fresh list, holding the old record of every profile that did not change (so the views of
  // unchanged profiles do not render again); the old list itself when nothing changed at all.
  list: PageProfile[];
  added: PageProfile[];
  removed: PageProfile[];
  // Profiles whose record changed: renamed, moved to another folder, and so on.
  changed: PageProfile[];
}

// What a re-read of the stored profiles changes in the list the pages hold.
export function mergeProfileLists(old: PageProfile[], fresh: readonly PageProfile[]): ProfileListChange {
  const before = new Map(old.map((p) => [p.uuid, p]));
  const after = new Set(fresh.map((p) => p.uuid));
  const added: PageProfile[] = [];
  const changed: PageProfile[] = [];
  const list = fresh.map((p) => {
    const was = before.get(p.uuid);
    if (!was) added.push(p);
    else if (!sameProfile(was, p)) changed.push(p);
    else return was;
    return p;
  });
  const removed = old.filter((p) => !after.has(p.uuid));
  const same = added.length === 0 && removed.length === 0 && changed.length === 0 && list.every((p, i) => p === old[i]);
  return { list: same ? old : list, added, removed, changed };
}
