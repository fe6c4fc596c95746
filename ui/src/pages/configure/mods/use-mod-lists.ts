import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { call } from "../../../shell";
import type { PageProfile } from "../../../services/profile-record";
import { useCommandLine } from "../commandline/CommandLineProvider";
import type { ArgumentEdit } from "../commandline/cmdline-model";
import {
  ARGUMENT_OF,
  entryId,
  forcedEntries,
  initialOrderOf,
  isDevEntry,
  isPluginSupportMod,
  listEdit,
  moveBetween,
  moveWithin,
  other,
  placeholderMod,
  runAdd,
  splitEntries,
  withDev,
  withoutMod,
  type AddProgress,
  type AddRun,
  type CachedModData,
  type InitialOrder,
  type ModListKind,
  type ModRow,
} from "./mod-lists";

export const MOVE_SLIDE_MS = 150;
export const MOVE_MARK_MS = 1_000;

export const fetchBatch = async (ids: string[]) => (await call("fetch_mods_batch_cached", { modIds: ids })) ?? [];

export interface ModLists {
  active: ModRow[];
  passive: ModRow[];
  loading: boolean;
  ready: boolean;
  moving: ReadonlySet<string>;
  leaving: string | null;
  entriesOf: (kind: ModListKind) => string[];
  knownEntries: () => string[];
  add: (input: string, kind: ModListKind, onProgress?: (p: AddProgress) => void) => Promise<AddRun>;
  forceAdd: (id: string, kind: ModListKind) => boolean;
  remove: (id: string) => void;
  removeAll: (kind: ModListKind) => void;
  move: (row: ModRow, from: ModListKind) => void;
  shift: (row: ModRow, kind: ModListKind, direction: -1 | 1) => void;
  setDev: (row: ModRow, kind: ModListKind, dev: boolean) => void;
  storeMods: (mods: readonly CachedModData[]) => void;
  // Asks again for every mod shown as a placeholder (once the key is set, for instance).
  refetchPlaceholders: () => void;
}

// The panel's view of the two mod arguments of the page's command-line copy: the rows shown, the
// mods' metadata fetched once per id, and every list change written back as argument edits.
export function useModLists(profile: PageProfile): ModLists {
  const cmd = useCommandLine();
  const installPath = profile.installPath ?? profile.install_path ?? "";
  const [meta, setMeta] = useState<Record<string, CachedModData>>({});
  const [loading, setLoading] = useState(false);
  const [moving, setMoving] = useState<ReadonlySet<string>>(new Set());
  const [leaving, setLeaving] = useState<string | null>(null);
  const asked = useRef(new Set<string>());
  const initial = useRef<Partial<Record<ModListKind, InitialOrder>>>({});
  const latest = useRef(cmd);
  latest.current = cmd;

  const mods = cmd.getArgument("mods");
  const passive = cmd.getArgument("passivemods");
  const loaded = cmd.config !== null;

  useEffect(() => {
    setMeta({});
    asked.current = new Set();
    initial.current = {};
  }, [installPath]);

  useEffect(() => {
    if (!loaded || initial.current.active) return;
    initial.current = { active: initialOrderOf(mods?.value), passive: initialOrderOf(passive?.value) };
  }, [loaded, mods?.value, passive?.value]);

  const storeMods = useCallback((list: readonly CachedModData[]) => {
    if (list.length === 0) return;
    setMeta((m) => {
      const next = { ...m };
      for (const mod of list) next[String(mod.mod_id)] = { ...mod, mod_id: String(mod.mod_id) };
      return next;
    });
  }, []);

  // Fetches the ids not asked for yet; a change the panel made itself names none.
  const ids = useMemo(() => [...new Set([...splitEntries(mods?.value), ...splitEntries(passive?.value)].map(entryId))], [mods?.value, passive?.value]);
  const running = useRef(false);
  const [again, setAgain] = useState(0);
  useEffect(() => {
    if (!loaded || running.current) return;
    const wanted = ids.filter((id) => !asked.current.has(id));
    if (wanted.length === 0) return;
    running.current = true;
    for (const id of wanted) asked.current.add(id);
    setLoading(true);
    void (async () => {
      let found: CachedModData[] = [];
      try {
        found = await fetchBatch(wanted);
      } catch (e) {
        console.error("[MODS] metadata fetch failed:", e);
      }
      const have = new Set(found.map((m) => String(m.mod_id)));
      const now = new Date();
      const lacking = wanted.filter((id) => !have.has(id));
      for (const id of lacking) placeholders.current.add(id);
      storeMods([...found, ...lacking.map((id) => placeholderMod(id, now))]);
      running.current = false;
      setLoading(false);
      setAgain((n) => n + 1);
    })();
  }, [loaded, ids, storeMods, again]);

  const placeholders = useRef(new Set<string>());
  const refetchPlaceholders = useCallback(() => {
    for (const id of placeholders.current) asked.current.delete(id);
    placeholders.current = new Set();
    setAgain((n) => n + 1);
  }, []);

  const entriesOf = useCallback((kind: ModListKind) => splitEntries(latest.current.getArgument(ARGUMENT_OF[kind])?.value), []);
  const write = useCallback((edits: ArgumentEdit[]) => latest.current.updateRelatedArguments(edits), []);
  const writeList = useCallback((kind: ModListKind, entries: string[]) => write([listEdit(kind, entries)]), [write]);

  const rowsOf = (arg: typeof mods): ModRow[] => {
    if (!arg?.enabled) return [];
    return splitEntries(arg.value).map((entry) => {
      const id = entryId(entry);
      return { ...(meta[id] ?? placeholderMod(id, new Date())), is_dev: isDevEntry(entry), original_id: entry };
    });
  };

  const switchBroadcastOff = useCallback(() => {
    call("update_arkapi_settings", { profileUuid: profile.uuid, request: { use_broadcast_command: false } }).catch((e: unknown) =>
      console.error("[MODS] could not switch the broadcast command off:", e),
    );
  }, [profile.uuid]);

  const knownEntries = useCallback(() => [...entriesOf("active"), ...entriesOf("passive")], [entriesOf]);

  const add = useCallback(
    async (input: string, kind: ModListKind, onProgress?: (p: AddProgress) => void) => {
      const run = await runAdd(input, knownEntries(), fetchBatch, onProgress);
      if (run.added.length > 0) {
        storeMods(run.added.map((a) => a.mod));
        writeList(kind, [...entriesOf(kind), ...run.added.map((a) => a.entry)]);
      }
      return run;
    },
    [knownEntries, entriesOf, storeMods, writeList],
  );

  const forceAdd = useCallback(
    (raw: string, kind: ModListKind) => {
      const r = forcedEntries(entriesOf(kind), raw);
      if (!r) return false;
      asked.current.add(r.id);
      storeMods([placeholderMod(r.id, new Date(), "Mod data could not be fetched. The mod ID has been added to your config.")]);
      writeList(kind, r.entries);
      return true;
    },
    [entriesOf, storeMods, writeList],
  );

  const remove = useCallback(
    (id: string) => {
      write([listEdit("active", withoutMod(entriesOf("active"), id)), listEdit("passive", withoutMod(entriesOf("passive"), id))]);
      if (isPluginSupportMod(id)) switchBroadcastOff();
    },
    [write, entriesOf, switchBroadcastOff],
  );

  const removeAll = useCallback(
    (kind: ModListKind) => {
      const had = entriesOf(kind);
      writeList(kind, []);
      if (had.some(isPluginSupportMod)) switchBroadcastOff();
    },
    [entriesOf, writeList, switchBroadcastOff],
  );

  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);
  useEffect(() => () => timers.current.forEach(clearTimeout), []);
  const later = (ms: number, f: () => void) => timers.current.push(setTimeout(f, ms));

  const move = useCallback(
    (row: ModRow, from: ModListKind) => {
      const id = row.mod_id;
      setMoving((s) => new Set(s).add(id));
      setLeaving(id);
      const unmark = () =>
        setMoving((s) => {
          const n = new Set(s);
          n.delete(id);
          return n;
        });
      later(MOVE_SLIDE_MS, () => {
        setLeaving(null);
        const to = other(from);
        const r = moveBetween(entriesOf(from), entriesOf(to), id, row.is_dev, initial.current[from], initial.current[to]);
        if (!latest.current.config) {
          unmark();
          return;
        }
        write([listEdit(from, r.from), listEdit(to, r.to)]);
        later(MOVE_MARK_MS, unmark);
      });
    },
    [entriesOf, write],
  );

  const shift = useCallback((row: ModRow, kind: ModListKind, direction: -1 | 1) => writeList(kind, moveWithin(entriesOf(kind), row.mod_id, direction)), [entriesOf, writeList]);
  const setDev = useCallback((row: ModRow, kind: ModListKind, dev: boolean) => writeList(kind, withDev(entriesOf(kind), row.mod_id, dev)), [entriesOf, writeList]);

  return {
    active: rowsOf(mods),
    passive: rowsOf(passive),
    loading,
    ready: loaded,
    moving,
    leaving,
    entriesOf,
    knownEntries,
    add,
    forceAdd,
    remove,
    removeAll,
    move,
    shift,
    setDev,
    storeMods,
    refetchPlaceholders,
  };
}
