import { call } from "../shell";

export const UNKNOWN_PROFILE = "Unknown Profile";

// Profile names by uuid, from the RCON manager's server list (an envelope of success and data).
// A page can do without the names, so a failure is only logged and the map stays empty.
export async function loadProfileNames(): Promise<Map<string, string>> {
  try {
    const reply = await call("get_rcon_server_profiles", {});
    if (!reply?.success || !Array.isArray(reply.data)) {
      console.error("Failed to load server profiles:", reply?.message);
      return new Map();
    }
    return new Map(reply.data.map((p) => [p.uuid, p.name]));
  } catch (e) {
    console.error("Failed to load server profiles:", e);
    return new Map();
  }
}

export function profileName(names: ReadonlyMap<string, string>, uuid: string): string {
  return names.get(uuid) ?? UNKNOWN_PROFILE;
}

// The profile filter's entries: each distinct profile of the rows, by name.
export function profileOptions(uuids: Iterable<string>, names: ReadonlyMap<string, string>): { uuid: string; label: string }[] {
  return [...new Set(uuids)].map((uuid) => ({ uuid, label: profileName(names, uuid) })).sort((a, b) => a.label.localeCompare(b.label));
}
