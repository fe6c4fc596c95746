import { useCallback, useEffect, useRef, useState } from "react";
import { useIni } from "../../IniProvider";
import { clampSelection, readRows, writeValues, type ListCodec, type ListRow } from "./rows";

export const LIST_SECTION = "/Script/ShooterGame.ShooterGameMode";

// How one editor turns the value lists of its keys into rows and back.
export interface ListSource<R> {
  keys: readonly string[];
  read: (values: string[][]) => R[];
  write: (rows: readonly R[]) => string[][];
  // Reads the lists again after they changed from outside, given the table as it stood (for
  // editors whose rows keep their place across a read); `read` when absent.
  reread?: (values: string[][], previous: readonly R[]) => R[];
  // The selection after a read, given the table and selection before it (empty and null at the
  // first read); kept by position, clamped to the table's end, when absent.
  reselect?: (previous: readonly R[], selected: number | null, rows: readonly R[]) => number | null;
}

// The source of an editor of one key.
export function singleKeySource<E>(codec: ListCodec<E>): ListSource<ListRow<E>> {
  return {
    keys: [codec.key],
    read: ([values]) => readRows(codec, values),
    write: (rows) => [writeValues(rows, codec.format)],
  };
}

export interface ListEditor<R> {
  rows: readonly R[];
  selected: number | null;
  select: (index: number | null) => void;
  // The table changed: drawn at once and written as the complete new lists of its keys.
  setRows: (rows: readonly R[], options?: { selected?: number | null; write?: (rows: readonly R[]) => string[][] }) => void;
}

// Whether two keys' value lists hold the same texts in the same order.
export function sameLists(a: readonly (readonly string[])[], b: readonly (readonly string[])[]): boolean {
  return a.length === b.length && a.every((list, i) => list.length === b[i].length && list.every((v, j) => v === b[i][j]));
}

// The common cycle of a list editor over the INI working copy: read the keys' lines into rows,
// read again whenever the stored lines change from outside (keeping the selection by position),
// and write every change through the repeated-key edit of the INI service.
export function useListEditor<R>(source: ListSource<R>): ListEditor<R> {
  const ini = useIni();
  const values = source.keys.map((k) => ini.getMultipleKeys("Game", LIST_SECTION, k));
  const [state, setState] = useState(() => {
    const rows = source.read(values) as readonly R[];
    return { values, rows, selected: source.reselect ? source.reselect([], null, rows) : null };
  });
  let current = state;
  if (!sameLists(state.values, values)) {
    const rows = source.reread ? source.reread(values, state.rows) : source.read(values);
    current = { values, rows, selected: source.reselect ? source.reselect(state.rows, state.selected, rows) : clampSelection(state.selected, rows.length) };
    setState(current);
  }
  const latest = useRef({ current, source, ini });
  latest.current = { current, source, ini };

  const select = useCallback((index: number | null) => setState((s) => ({ ...s, selected: index })), []);
  const setRows = useCallback<ListEditor<R>["setRows"]>((rows, options = {}) => {
    const { current: now, source: src, ini: service } = latest.current;
    const written = (options.write ?? src.write)(rows);
    const next = { values: written, rows, selected: options.selected !== undefined ? options.selected : clampSelection(now.selected, rows.length) };
    latest.current.current = next;
    setState(next);
    src.keys.forEach((k, i) => service.updateMultipleKeys("Game", LIST_SECTION, k, written[i]));
  }, []);
  return { rows: current.rows, selected: current.selected, select, setRows };
}

// True for the first `ms` after mount: skeleton rows stand in for the tables meanwhile.
export function useFirstMoments(ms = 500): boolean {
  const [early, setEarly] = useState(true);
  useEffect(() => {
    const t = setTimeout(() => setEarly(false), ms);
    return () => clearTimeout(t);
  }, [ms]);
  return early;
}

// A button's label swapped for a while after it acted ("Copied", "Pasted").
export function useFlash(ms: number): [boolean, () => void] {
  const [on, setOn] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);
  const flash = useCallback(() => {
    setOn(true);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setOn(false), ms);
  }, [ms]);
  return [on, flash];
}
