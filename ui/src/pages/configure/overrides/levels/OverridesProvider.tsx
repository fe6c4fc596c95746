import { createContext, useCallback, useContext, useMemo, useRef, useState, type ReactNode } from "react";
import { useIni } from "../../IniProvider";
import { LIST_SECTION, sameLists } from "../list-editor/useListEditor";
import {
  DEFAULT_DINO_LEVELS,
  DEFAULT_PLAYER_LEVELS,
  ENGRAM_POINTS_KEY,
  nextDinoLevel,
  nextPlayerLevel,
  RAMP_KEY,
  readLevels,
  withoutRow,
  writeLevels,
  type DinoLevel,
  type PlayerLevel,
} from "./level-model";

export interface LevelState {
  enableCustomPlayerLevels: boolean;
  enableDinoLevels: boolean;
  playerLevels: PlayerLevel[];
  dinoLevels: DinoLevel[];
}

export interface OverridesService extends LevelState {
  setEnableCustomPlayerLevels: (on: boolean) => void;
  setEnableDinoLevels: (on: boolean) => void;
  setPlayerLevels: (rows: PlayerLevel[]) => void;
  setDinoLevels: (rows: DinoLevel[]) => void;
  addPlayerLevel: () => void;
  addDinoLevel: () => void;
  removePlayerLevel: (index: number) => void;
  removeDinoLevel: (index: number) => void;
  updatePlayerLevel: (index: number, field: "xpRequired" | "engramPoints", value: number) => void;
  updateDinoLevel: (index: number, field: "xpRequired", value: number) => void;
  loadDefaultPlayerLevels: () => void;
  loadDefaultDinoLevels: () => void;
}

const OverridesContext = createContext<OverridesService | null>(null);

export function useOverrides(): OverridesService {
  const value = useContext(OverridesContext);
  if (value === null) throw new Error("useOverrides must be used within an OverridesProvider");
  return value;
}

// The level tables of the Overrides tab. They are read from the working copy whenever its ramp
// or engram lines change from outside (reading never writes and never switches a progression
// off), and every change of the service writes both keys at once as pending INI edits.
export function OverridesProvider({ children }: { children: ReactNode }) {
  const ini = useIni();
  const ramps = ini.getMultipleKeys("Game", LIST_SECTION, RAMP_KEY);
  const points = ini.getMultipleKeys("Game", LIST_SECTION, ENGRAM_POINTS_KEY);
  const values = [ramps, points];
  const [state, setState] = useState(() => ({ values, ...fromFile(ramps, points, { enableCustomPlayerLevels: false, enableDinoLevels: false }) }));
  let current = state;
  if (!sameLists(state.values, values)) {
    current = { values, ...fromFile(ramps, points, state) };
    setState(current);
  }
  const latest = useRef({ current, ini });
  latest.current = { current, ini };

  const change = useCallback((edit: (s: LevelState) => Partial<LevelState>) => {
    const { current: now, ini: service } = latest.current;
    const merged = { ...now, ...edit(now) };
    const out = writeLevels(
      { players: merged.playerLevels, dinos: merged.dinoLevels },
      { enablePlayers: merged.enableCustomPlayerLevels, enableDinos: merged.enableDinoLevels },
    );
    const next = { ...merged, values: [out.ramps, out.engramPoints] };
    latest.current.current = next;
    setState(next);
    service.updateMultipleKeys("Game", LIST_SECTION, RAMP_KEY, out.ramps);
    service.updateMultipleKeys("Game", LIST_SECTION, ENGRAM_POINTS_KEY, out.engramPoints);
  }, []);

  const service = useMemo<OverridesService>(
    () => ({
      enableCustomPlayerLevels: current.enableCustomPlayerLevels,
      enableDinoLevels: current.enableDinoLevels,
      playerLevels: current.playerLevels,
      dinoLevels: current.dinoLevels,
      setEnableCustomPlayerLevels: (on) => change(() => ({ enableCustomPlayerLevels: on })),
      setEnableDinoLevels: (on) => change(() => ({ enableDinoLevels: on })),
      setPlayerLevels: (rows) => change(() => ({ playerLevels: rows })),
      setDinoLevels: (rows) => change(() => ({ dinoLevels: rows })),
      addPlayerLevel: () => change((s) => ({ playerLevels: [...s.playerLevels, nextPlayerLevel(s.playerLevels)] })),
      addDinoLevel: () => change((s) => ({ dinoLevels: [...s.dinoLevels, nextDinoLevel(s.dinoLevels)] })),
      removePlayerLevel: (i) => change((s) => ({ playerLevels: withoutRow(s.playerLevels, i) })),
      removeDinoLevel: (i) => change((s) => ({ dinoLevels: withoutRow(s.dinoLevels, i) })),
      updatePlayerLevel: (i, field, value) => change((s) => ({ playerLevels: s.playerLevels.map((r, j) => (j === i ? { ...r, [field]: value } : r)) })),
      updateDinoLevel: (i, field, value) => change((s) => ({ dinoLevels: s.dinoLevels.map((r, j) => (j === i ? { ...r, [field]: value } : r)) })),
      loadDefaultPlayerLevels: () => change(() => ({ playerLevels: DEFAULT_PLAYER_LEVELS.map((r) => ({ ...r })) })),
      loadDefaultDinoLevels: () => change(() => ({ dinoLevels: DEFAULT_DINO_LEVELS.map((r) => ({ ...r })) })),
    }),
    [current, change],
  );
  return <OverridesContext.Provider value={service}>{children}</OverridesContext.Provider>;
}

// The tables as the file holds them; a table found switches its progression on, none found
// leaves the switches as they were.
function fromFile(ramps: readonly string[], points: readonly string[], was: Pick<LevelState, "enableCustomPlayerLevels" | "enableDinoLevels">): LevelState {
  try {
    const { players, dinos } = readLevels(ramps, points);
    return {
      playerLevels: players,
      dinoLevels: dinos,
      enableCustomPlayerLevels: was.enableCustomPlayerLevels || players.length > 0,
      enableDinoLevels: was.enableDinoLevels || dinos.length > 0,
    };
  } catch (e) {
    console.error("Failed to load overrides from INI:", e);
    return { playerLevels: [], dinoLevels: [], ...was };
  }
}
