// How a setting id reads and writes its value, whichever store holds it: the INI working copy, a
// launch argument, or the map argument. Every write only records a pending edit.
import type { CommandLineService } from "../commandline/CommandLineProvider";
import type { IniService } from "../IniProvider";
import { getSettingDefinition, isCommandLineSetting, isIniSetting, isMapSetting, type SettingDefault, type SettingDefinition } from "../catalogue";

export interface SettingBinding {
  value: string;
  setValue: (text: string) => void;
  booleanValue: boolean;
  setBooleanValue: (on: boolean) => void;
  numberValue: number;
  setNumberValue: (n: number) => void;
  defaultValue: SettingDefault | undefined;
  definition: SettingDefinition;
  exists: boolean;
}

export type IniStore = Pick<IniService, "getSetting" | "getBooleanSetting" | "settingExists" | "updateSetting">;
export type CommandLineStore = Pick<CommandLineService, "config" | "getArgument" | "updateArgument" | "updateMapArgument">;

export const DEFAULT_MAP = "TheIsland_WP";
const MULTIHOME = "MULTIHOME";

// The default as the stores write it: off, zero and empty read as no text at all.
export function defaultAsText(d: SettingDefault | undefined): string {
  if (d === undefined || d === false || d === 0 || d === "") return "";
  if (d === true) return "true";
  return String(d);
}

const isTrueWord = (t: string) => t.trim().toLowerCase() === "true";

// The number at the start of a text, as a reader of INI values takes it ("1.5x" reads 1.5).
function leadingNumber(text: string, d: SettingDefault | undefined): number {
  const n = Number.parseFloat(text);
  if (Number.isFinite(n)) return n;
  return typeof d === "number" ? d : 0;
}

// The shortest decimal text that reads back as the same number.
export const numberText = (n: number) => String(n);

export function bindSetting(id: string, ini: IniStore, cmd: CommandLineStore): SettingBinding {
  const definition = getSettingDefinition(id);
  if (!definition) throw new Error(`Setting '${id}' not found in mapping. Check your mapping configuration.`);
  return bindDefinition(definition, ini, cmd);
}

export function bindDefinition(definition: SettingDefinition, ini: IniStore, cmd: CommandLineStore): SettingBinding {
  const d = definition.defaultValue;
  const fallbackText = defaultAsText(d);
  const defaultFlag = d === true;

  if (isIniSetting(definition)) {
    const { fileType: f, section: s, key: k } = definition;
    const exists = ini.settingExists(f, s, k);
    const value = exists ? ini.getSetting(f, s, k) : fallbackText;
    const write = (text: string) => ini.updateSetting(f, s, k, text);
    return {
      value,
      setValue: write,
      booleanValue: ini.getBooleanSetting(f, s, k, defaultFlag),
      setBooleanValue: (on) => write(on ? "True" : "False"),
      numberValue: leadingNumber(value, d),
      setNumberValue: (n) => write(numberText(n)),
      defaultValue: d,
      definition,
      exists,
    };
  }

  if (isMapSetting(definition)) {
    const map = cmd.config?.map_argument ?? "";
    const value = map !== "" ? map : fallbackText;
    return {
      value,
      setValue: (text) => cmd.updateMapArgument(text),
      booleanValue: value !== "",
      setBooleanValue: (on) => cmd.updateMapArgument(on ? (typeof d === "string" && d !== "" ? d : DEFAULT_MAP) : ""),
      numberValue: 0,
      setNumberValue: (n) => cmd.updateMapArgument(numberText(n)),
      defaultValue: d,
      definition,
      exists: map !== "",
    };
  }

  if (isCommandLineSetting(definition)) {
    const name = definition.argumentName;
    const arg = cmd.getArgument(name);
    const stored = arg?.value ?? "";
    const value = stored !== "" ? stored : fallbackText;
    const valued = definition.hasValue;
    return {
      value,
      setValue: (text) => {
        const t = text.trim();
        if (!valued) cmd.updateArgument(name, isTrueWord(t) || t === "1", null);
        else if (t === "" || (name === MULTIHOME && t === "0.0.0.0")) cmd.updateArgument(name, false, null);
        else cmd.updateArgument(name, true, t);
      },
      booleanValue: valued ? (stored !== "" ? isTrueWord(stored) : defaultFlag) : (arg?.enabled ?? false),
      setBooleanValue: (on) => (valued ? cmd.updateArgument(name, true, on ? "True" : "False") : cmd.updateArgument(name, on, null)),
      numberValue: leadingNumber(value, d),
      setNumberValue: (n) => (valued ? cmd.updateArgument(name, true, numberText(n)) : cmd.updateArgument(name, n !== 0, null)),
      defaultValue: d,
      definition,
      exists: arg !== undefined,
    };
  }

  throw new Error(`Invalid setting definition for '${(definition as SettingDefinition).id}'. Must be INI, map, or command line setting.`);
}

// Text typed into a number box that reads whole as a number ("-" and "1e" do not; "1." does).
export function parseWholeNumber(text: string): number | undefined {
  const t = text.trim();
  if (!/^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(t)) return undefined;
  const n = Number(t);
  return Number.isFinite(n) ? n : undefined;
}
