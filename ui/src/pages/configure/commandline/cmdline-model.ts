// The launch arguments' working copy on the configuration page: the rules of each edit, what is
// pending against the copy last loaded or saved, and the check that run.cmd can carry an argument.
import type { ArgsOf, ReplyOf } from "../../../shell";
import type { CommandLineArgument, CommandLineConfig, CustomArguments } from "../../../shell/contract";
import type { PendingChange } from "../pending-changes";

export type { CommandLineArgument, CommandLineConfig, CustomArguments };
export type ArgType = CommandLineArgument["arg_type"];

// `value` absent: the argument keeps its stored value.
export interface ArgumentEdit {
  argumentName: string;
  enabled: boolean;
  value?: string | null;
}

export interface CustomEdit {
  customArg: string;
  argType: ArgType;
}

export interface CmdState {
  config: CommandLineConfig | null;
  snapshot: CommandLineConfig | null;
  // Undefined while the map is unchanged.
  pendingMap: string | undefined;
  // In the order of first edit.
  pendingArgs: ArgumentEdit[];
  additions: CustomEdit[];
  removals: CustomEdit[];
}

export const EMPTY_STATE: CmdState = { config: null, snapshot: null, pendingMap: undefined, pendingArgs: [], additions: [], removals: [] };

export function loadedState(config: CommandLineConfig): CmdState {
  return { config: structuredClone(config), snapshot: structuredClone(config), pendingMap: undefined, pendingArgs: [], additions: [], removals: [] };
}

// Absent stays absent, null stays null, text is trimmed and the empty text becomes null.
export function normalizeValue(v: string | null | undefined): string | null | undefined {
  if (v === undefined || v === null) return v;
  const t = v.trim();
  return t === "" ? null : t;
}

const emptyAsNull = (v: string | null | undefined): string | null => (v === undefined || v === null || v === "" ? null : v);

function findArg(c: CommandLineConfig | null, name: string): CommandLineArgument | undefined {
  return c?.arguments.find((a) => a.name === name);
}

function withPending(list: readonly ArgumentEdit[], edit: ArgumentEdit): ArgumentEdit[] {
  const at = list.findIndex((p) => p.argumentName === edit.argumentName);
  if (at < 0) return [...list, edit];
  return list.map((p, i) => (i === at ? edit : p));
}

// Writes one argument's edit into the working copy and returns it with whether the edit leaves the
// argument as the snapshot has it.
function writeArgument(state: CmdState, config: CommandLineConfig, edit: ArgumentEdit): { recorded: ArgumentEdit; undone: boolean } | null {
  const arg = config.arguments.find((a) => a.name === edit.argumentName);
  if (!arg) return null;
  const value = normalizeValue(edit.value);
  const blank = typeof edit.value === "string" && edit.value.trim() === "";
  const enabled = blank ? false : edit.enabled;
  arg.enabled = enabled;
  if (value !== undefined) arg.value = value;
  const recorded: ArgumentEdit = value === undefined ? { argumentName: arg.name, enabled } : { argumentName: arg.name, enabled, value };
  const before = findArg(state.snapshot, arg.name);
  const undone = before !== undefined && before.enabled === enabled && emptyAsNull(before.value) === emptyAsNull(value === undefined ? normalizeValue(arg.value) : value);
  return { recorded, undone };
}

export function updateArgument(state: CmdState, name: string, enabled: boolean, value?: string | null): CmdState {
  if (!state.config) return state;
  const config = structuredClone(state.config);
  const w = writeArgument(state, config, value === undefined ? { argumentName: name, enabled } : { argumentName: name, enabled, value });
  if (!w) return state;
  const pendingArgs = w.undone ? state.pendingArgs.filter((p) => p.argumentName !== w.recorded.argumentName) : withPending(state.pendingArgs, w.recorded);
  return { ...state, config, pendingArgs };
}

// Several arguments as one edit: all dropped from the pending list when all of them then equal the
// snapshot, else all recorded.
export function updateRelatedArguments(state: CmdState, edits: readonly ArgumentEdit[]): CmdState {
  if (!state.config) return state;
  const config = structuredClone(state.config);
  const written = edits.map((e) => writeArgument(state, config, e)).filter((w) => w !== null);
  const names = new Set(written.map((w) => w.recorded.argumentName));
  let pendingArgs = state.pendingArgs;
  if (written.every((w) => w.undone)) pendingArgs = pendingArgs.filter((p) => !names.has(p.argumentName));
  else for (const w of written) pendingArgs = withPending(pendingArgs, w.recorded);
  return { ...state, config, pendingArgs };
}

export function updateMapArgument(state: CmdState, name: string): CmdState {
  if (!state.config) return state;
  const same = (state.snapshot?.map_argument ?? "") === name;
  return { ...state, config: { ...state.config, map_argument: name }, pendingMap: same ? undefined : name };
}

export const PREFIX: Record<ArgType, string> = { question: "?", dash: "-" };

export function stripPrefix(text: string): string {
  return text.startsWith("-") || text.startsWith("?") ? text.slice(1) : text;
}

const listOf = (c: CustomArguments, t: ArgType) => (t === "question" ? c.question_mark_commands : c.dash_commands);
const sameCustom = (a: CustomEdit, b: CustomEdit) => a.customArg === b.customArg && a.argType === b.argType;

export type CustomResult = { state: CmdState; text: string } | { error: string };

export function addCustomArgument(state: CmdState, input: string, argType: ArgType): CustomResult {
  if (!state.config) return { error: "Command line configuration is not loaded" };
  const text = stripPrefix(input);
  if (listOf(state.config.custom_arguments, argType).includes(text)) return { error: "Custom argument already exists" };
  const edit = { customArg: text, argType };
  const cancels = state.removals.some((r) => sameCustom(r, edit));
  const custom = structuredClone(state.config.custom_arguments);
  listOf(custom, argType).push(text);
  return {
    text,
    state: {
      ...state,
      config: { ...state.config, custom_arguments: custom },
      removals: cancels ? state.removals.filter((r) => !sameCustom(r, edit)) : state.removals,
      additions: cancels ? state.additions : [...state.additions, edit],
    },
  };
}

export function removeCustomArgument(state: CmdState, text: string, argType: ArgType): CmdState {
  if (!state.config) return state;
  const edit = { customArg: text, argType };
  const cancels = state.additions.some((a) => sameCustom(a, edit));
  const custom = structuredClone(state.config.custom_arguments);
  if (argType === "question") custom.question_mark_commands = custom.question_mark_commands.filter((t) => t !== text);
  else custom.dash_commands = custom.dash_commands.filter((t) => t !== text);
  return {
    ...state,
    config: { ...state.config, custom_arguments: custom },
    additions: cancels ? state.additions.filter((a) => !sameCustom(a, edit)) : state.additions,
    removals: cancels ? state.removals : [...state.removals, edit],
  };
}

const sortedEqual = (a: readonly string[], b: readonly string[]) => a.length === b.length && [...a].sort().every((x, i) => x === [...b].sort()[i]);

export function isDirty(state: CmdState): boolean {
  if (state.pendingMap !== undefined || state.pendingArgs.length > 0) return true;
  if (!state.config || !state.snapshot) return false;
  const now = state.config.custom_arguments;
  const then = state.snapshot.custom_arguments;
  return !sortedEqual(now.question_mark_commands, then.question_mark_commands) || !sortedEqual(now.dash_commands, then.dash_commands);
}

export function argumentStateText(enabled: boolean, value: string | null | undefined): string {
  if (!enabled) return "Disabled";
  const v = emptyAsNull(value);
  return v === null ? "Enabled" : `Enabled (${v})`;
}

export function pendingChangesOf(state: CmdState): PendingChange[] {
  const out: PendingChange[] = [];
  if (state.pendingMap !== undefined)
    out.push({
      id: "cmd-map-argument",
      action: "updated",
      label: "Map argument",
      description: "Server map",
      before: state.snapshot?.map_argument || "(none)",
      after: state.pendingMap || "(none)",
    });
  for (const p of state.pendingArgs) {
    const before = findArg(state.snapshot, p.argumentName);
    const now = findArg(state.config, p.argumentName);
    out.push({
      id: `cmd-argument-${p.argumentName}`,
      action: before ? "updated" : "added",
      label: p.argumentName,
      description: "Command line argument",
      before: before ? argumentStateText(before.enabled, before.value) : "Disabled",
      after: argumentStateText(p.enabled, p.value === undefined ? now?.value : p.value),
    });
  }
  for (const a of state.additions)
    out.push({ id: `cmd-custom-add-${a.argType}-${a.customArg}`, action: "added", label: PREFIX[a.argType] + a.customArg, description: "Custom command line argument", before: "Not present", after: "Present" });
  for (const r of state.removals)
    out.push({ id: `cmd-custom-remove-${r.argType}-${r.customArg}`, action: "removed", label: PREFIX[r.argType] + r.customArg, description: "Custom command line argument", before: "Present", after: "Removed" });
  return out;
}

export type SaveCommand = "update_map_argument" | "update_cmdline_argument" | "add_custom_cmdline_argument" | "remove_custom_cmdline_argument";
export type SendCommand = <N extends SaveCommand>(command: N, args: ArgsOf<N>) => Promise<ReplyOf<N>>;

export interface SaveResult {
  state: CmdState;
  sent: number;
  error: unknown;
}

// Writes the pending edits in order, each awaited before the next; an entry leaves the pending lists
// once it is written, so a failure keeps only what was not.
export async function saveCommandLine(state: CmdState, installPath: string, send: SendCommand): Promise<SaveResult> {
  let s = state;
  let sent = 0;
  try {
    if (s.pendingMap !== undefined) {
      await send("update_map_argument", { installPath, mapName: s.pendingMap });
      sent++;
      s = { ...s, pendingMap: undefined };
    }
    while (s.pendingArgs.length > 0) {
      const p = s.pendingArgs[0];
      await send("update_cmdline_argument", { installPath, argumentName: p.argumentName, enabled: p.enabled, value: p.value ?? null });
      sent++;
      s = { ...s, pendingArgs: s.pendingArgs.slice(1) };
    }
    while (s.additions.length > 0) {
      const a = s.additions[0];
      await send("add_custom_cmdline_argument", { installPath, customArg: a.customArg, argType: a.argType });
      sent++;
      s = { ...s, additions: s.additions.slice(1) };
    }
    while (s.removals.length > 0) {
      const r = s.removals[0];
      await send("remove_custom_cmdline_argument", { installPath, customArg: r.customArg, argType: r.argType });
      sent++;
      s = { ...s, removals: s.removals.slice(1) };
    }
  } catch (error) {
    return { state: s, sent, error };
  }
  return { state: { ...s, snapshot: s.config ? structuredClone(s.config) : s.snapshot }, sent, error: null };
}

// The viewer's text of the working copy.
export function commandLineText(c: CommandLineConfig | null): string {
  if (!c) return "";
  const args: Record<string, string | true> = {};
  for (const a of c.arguments) if (a.enabled) args[a.name] = a.value === null || a.value === "" ? true : a.value;
  return JSON.stringify({ map_argument: c.map_argument ?? null, arguments: args, custom_arguments: c.custom_arguments }, null, 2);
}

// The start line of run.cmd ends at "&", "|", "<", ">" or "^" outside double quotes; the back end
// refuses such arguments with these texts.
export function runCmdArgumentProblem(carried: string): string | null {
  if (/[\r\n]/.test(carried)) return "Invalid run.cmd arguments: line breaks are not allowed";
  let quoted = false;
  for (const ch of carried) {
    if (ch === '"') quoted = !quoted;
    else if (!quoted && "&|<>^".includes(ch)) return `Invalid run.cmd arguments: '${ch}' is only allowed inside double quotes`;
  }
  return quoted ? "Invalid run.cmd arguments: a double quote is not closed" : null;
}

// An argument as the command line carries it.
export function carriedCustom(input: string, argType: ArgType): string {
  return PREFIX[argType] + stripPrefix(input.trim());
}
export function carriedArgument(name: string, value: string, needsQuotes: boolean): string {
  return `${name}=${needsQuotes ? `"${value}"` : value}`;
}

// The message shown under the custom argument input while typing, or null.
export function customArgumentMessage(input: string, argType: ArgType, blacklist: readonly string[], custom: CustomArguments | undefined): string | null {
  const stripped = stripPrefix(input.trim());
  if (stripped === "") return null;
  const name = stripped.split("=")[0];
  if (blacklist.some((b) => b.toLowerCase() === name.toLowerCase()))
    return `"${name}" is already available in the predefined arguments. Use the UI controls instead.`;
  if (custom && (custom.question_mark_commands.includes(stripped) || custom.dash_commands.includes(stripped))) return "This custom argument already exists.";
  return runCmdArgumentProblem(carriedCustom(input, argType));
}

export function customCountText(c: CustomArguments | undefined): string {
  const n = c ? c.question_mark_commands.length + c.dash_commands.length : 0;
  return `${n} argument${n === 1 ? "" : "s"}`;
}

export interface TextApplyPlan {
  // The new map, when it differs.
  map?: string;
  // Written and saved first.
  edits: ArgumentEdit[];
  // Disabled in the first pass and enabled without a value in a second: the two saves clear a
  // stored value.
  cleared: string[];
  add: CustomEdit[];
  remove: CustomEdit[];
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const textList = (v: unknown): string[] => (Array.isArray(v) ? v.map(String) : []);

// What applying the viewer's JSON text changes; throws the parser's message on invalid JSON.
export function planTextApply(config: CommandLineConfig, text: string): TextApplyPlan {
  let parsed: unknown;
  try {
    parsed = text.trim() === "" ? {} : JSON.parse(text);
  } catch (e) {
    throw new Error(e instanceof Error && e.message ? e.message : "Invalid JSON");
  }
  const json = isObject(parsed) ? parsed : {};
  const plan: TextApplyPlan = { edits: [], cleared: [], add: [], remove: [] };
  const map = json.map_argument === undefined || json.map_argument === null ? null : String(json.map_argument);
  if (map !== (config.map_argument ?? null)) plan.map = map ?? "";
  const args = isObject(json.arguments) ? json.arguments : {};
  for (const a of config.arguments) {
    if (Object.hasOwn(args, a.name)) {
      const raw = args[a.name];
      const value = raw === true ? null : String(raw);
      if (value === null && a.enabled && emptyAsNull(a.value) !== null) {
        plan.edits.push({ argumentName: a.name, enabled: false });
        plan.cleared.push(a.name);
      } else if (!(a.enabled && emptyAsNull(a.value) === emptyAsNull(value))) {
        plan.edits.push(value === null ? { argumentName: a.name, enabled: true } : { argumentName: a.name, enabled: true, value });
      }
    } else if (a.enabled) {
      plan.edits.push({ argumentName: a.name, enabled: false });
    }
  }
  const custom = isObject(json.custom_arguments) ? json.custom_arguments : {};
  for (const argType of ["question", "dash"] as const) {
    const wanted = textList(argType === "question" ? custom.question_mark_commands : custom.dash_commands);
    const held = listOf(config.custom_arguments, argType);
    for (const t of wanted) if (!held.includes(t)) plan.add.push({ customArg: t, argType });
    for (const t of held) if (!wanted.includes(t)) plan.remove.push({ customArg: t, argType });
  }
  return plan;
}
