import { join } from "node:path";
import { beforeAll, describe, expect, it } from "vitest";
import { contractFindings, contractProgram, type Finding } from "./contract-check";

// The pages take every shape from the generated contract (the rules are in contract-check.ts). One
// program holds the tree and, served from memory beside it, one file for each planted case below.

const UI = join(__dirname, "..", "..");
const PLANTED = "src/frame/planted";

const HEAD = `import { call, errorText, type ArgsOf, type CommandName, type ReplyOf } from "../../shell";
import * as shell from "../../shell";
import type { LogCleanupSettings, UpdateAlertMessageRequest } from "../../shell/contract";
import { tryInvoke } from "../../services/try-invoke";
import { useCallback } from "react";
declare function use<T>(value: T): void;
function View(_: { value: unknown }) { return null; }
async function act(run: () => Promise<unknown>) { await run(); }
function run(send: (name: string, ...args: any[]) => Promise<any>) { return send; }
`;

// Each fault, and what its one finding says.
const FAULTS: [string, string, string][] = [
  ["a cast reply", `use((await call("get_log_cleanup_settings")) as { enabled: boolean });`, "casts a reply"],
  ["a cast reply of a plain type", `use((await call("get_app_cache_directory")) as "/srv");`, "casts a reply"],
  ["a cast of the variable the reply went into", `const r = await call("get_alert_messages_by_profile", { profileUuid: "p" });\nuse(r as unknown[]);`, "casts a value of AlertMessage"],
  ["a cast of a part of the reply", `const r = await call("get_alert_messages_by_profile", { profileUuid: "p" });\nuse(r[0] as object);`, "casts a value of AlertMessage"],
  ["a cast in then", `void call("get_alert_messages_by_profile", { profileUuid: "p" }).then((list) => use(list as unknown[]));`, "casts a value of AlertMessage"],
  ["a cast past a catch", `use((await call("get_log_cleanup_settings").catch(() => null)) as { enabled?: boolean } | null);`, "casts a value of LogCleanupSettings"],
  ["a cast of an empty default", `use(((await call("get_log_cleanup_settings")) ?? {}) as { enabled?: boolean });`, "casts a value of LogCleanupSettings"],
  [
    "a cast after Promise.all",
    `const [, cleanup] = await Promise.all([call("get_app_cache_directory"), call("get_log_cleanup_settings")]);\nuse(cleanup as { retention_days?: number });`,
    "casts a value of LogCleanupSettings",
  ],
  ["a cast of Promise.all's tuple", `use((await Promise.all([call("get_app_cache_directory"), call("get_log_cleanup_settings")])) as unknown[]);`, "casts a value of LogCleanupSettings"],
  ["a cast after a helper", `const s = await tryInvoke("read the log cleanup", () => call("get_log_cleanup_settings"), null);\nuse(s as { enabled?: boolean } | null);`, "casts a value of LogCleanupSettings"],
  ["a cast of a reply's spread copy", `const s = await call("get_log_cleanup_settings");\nuse({ ...s, open: true } as { retention_days?: number });`, "casts a value of LogCleanupSettings"],
  ["a cast of a state holding a reply", `const state = { cleanup: await call("get_log_cleanup_settings"), open: true };\nuse(state as object);`, "casts a value of LogCleanupSettings"],
  ["a reply handed to a parameter typed unknown", `function enabledOf(s: unknown) { return (s as { enabled?: boolean }).enabled; }\nuse(enabledOf(await call("get_log_cleanup_settings")));`, "hands LogCleanupSettings to a parameter that takes it as unknown"],
  ["a reply handed to a rest parameter typed unknown", `function log(...values: unknown[]) { use(values); }\nlog("cleanup", await call("get_log_cleanup_settings"));`, "hands LogCleanupSettings to a parameter that takes it as unknown"],
  ["a reply handed to a wrapped callback typed unknown", `const take = useCallback((raw: unknown) => use(raw), []);\ntake(await call("get_log_cleanup_settings"));`, "hands LogCleanupSettings to a parameter that takes it as unknown"],
  ["a reply handed to a helper's promise of unknown", `void act(() => call("get_log_cleanup_settings"));`, "hands LogCleanupSettings to a parameter that takes it as unknown"],
  ["a reply returned as unknown", `async function read(): Promise<unknown> { return call("get_log_cleanup_settings"); }\nuse(read);`, "returns LogCleanupSettings as unknown"],
  ["a reply returned as unknown by an arrow", `const read = async (): Promise<unknown> => await call("get_log_cleanup_settings");\nuse(read);`, "returns LogCleanupSettings as unknown"],
  ["a reply handed to a field typed unknown", `function show(o: { data: unknown }) { use(o); }\nshow({ data: await call("get_log_cleanup_settings") });`, "hands LogCleanupSettings to a parameter that takes it as unknown"],
  ["a reply handed to a prop typed unknown", `const s = await call("get_log_cleanup_settings");\nuse(<View value={s} />);`, "hands LogCleanupSettings to a prop that takes it as unknown"],
  ["call widened", `const send = call as unknown as (n: string, a?: unknown) => Promise<unknown>;\nuse(send);`, "casts call"],
  ["call widened through an import alias", `import { call as c } from "../../shell";\nuse(c as unknown as (n: string) => Promise<unknown>);`, "casts call"],
  ["call widened through a variable", `const c = call;\nuse(c as unknown as (n: string) => Promise<unknown>);`, "casts call"],
  ["call widened through a namespace import", `use(shell.call as unknown as (n: string) => Promise<unknown>);`, "casts call"],
  ["call given to a variable of another type", `const send: (name: CommandName, args?: object) => Promise<unknown> = call;\nuse(send);`, "gives call to a binding of another type"],
  ["call given to a parameter of another type", `run(call);`, "gives call to a binding of another type"],
  ["call given through a variable", `const c = call;\nrun(c);`, "gives call to a binding of another type"],
  ["call given through a namespace import", `run(shell.call);`, "gives call to a binding of another type"],
  ["call given through a destructured namespace", `const { call: c } = shell;\nrun(c);`, "gives call to a binding of another type"],
  ["a cast request argument", `await call("update_alert_message", { id: 1, request: { title: "t" } as UpdateAlertMessageRequest });`, "casts a request argument"],
  ["a cast request made in a variable", `const request = { title: "t" } as UpdateAlertMessageRequest;\nawait call("update_alert_message", { id: 1, request });`, "casts a request argument"],
  ["a cast of a request's field", `const id = Number("1") as 1;\nawait call("update_alert_message", { id, request: { title: "t", message: "m" } });`, "casts a request argument"],
  ["a cast command name", `const name: string = "get_app_cache_directory";\nawait call(name as "get_app_cache_directory");`, "casts a request argument"],
  ["an interface of a record's fields", `interface Msg { id: number; alert_type: string; title: string; message: string }\nuse<Msg | null>(null);`, "copies the fields of \\w+"],
  ["a type literal of a record's fields", `type Form = { alert_type: string; title: string; message: string };\nuse<Form | null>(null);`, "copies the fields of \\w+"],
  ["a copy of a two-field record", `interface Cleanup { enabled: boolean; retention_days: number }\nuse<Cleanup | null>(null);`, "copies the fields of \\w+"],
  ["a copy with an index signature", `interface Cleanup { enabled: boolean; retention_days?: number; [key: string]: unknown }\nuse<Cleanup | null>(null);`, "copies the fields of \\w+"],
  ["a copy with a method", `interface Cleanup { retention_days: number; enabled: boolean; describe(): string }\nuse<Cleanup | null>(null);`, "copies the fields of \\w+"],
  ["an inline copy", `function edit(form: { title: string; message: string }) { use(form); }\nuse(edit);`, "copies the fields of \\w+"],
];

const HONEST: [string, string][] = [
  ["a reply read through its type", `const s = await call("get_log_cleanup_settings");\nuse(s.retention_days);`],
  ["casts of other values", `const n = JSON.parse("[]") as unknown;\nuse(n as string[]);\nuse(document.body as HTMLElement);`],
  ["a field of a reply narrowed", `const r = await call("get_alert_messages_by_profile", { profileUuid: "p" });\nuse(r[0].alert_type as "info" | "warning");`],
  ["a name that shadows a reply", `const r = await call("get_log_cleanup_settings");\nfunction b(r: unknown) { return r as string; }\nuse([r, b]);`],
  ["a reply in a constant tuple", `use(["key", await call("get_log_cleanup_settings")] as const);`],
  ["replies through Promise.all and a helper", `const [dir, s] = await Promise.all([call("get_app_cache_directory"), tryInvoke("read", () => call("get_log_cleanup_settings"), null)]);\nuse([dir.length, s?.enabled]);`],
  ["other values handed to unknown", `function log(...values: unknown[]) { use(values); }\nlog("text", 1, new Error("x"));\nuse(errorText(await call("get_app_cache_directory")));\nuse(<View value={"text"} />);`],
  ["a record read by name", `function field(o: Record<string, unknown>, k: string) { return o[k]; }\nuse(field(await call("get_log_cleanup_settings"), "enabled"));`],
  ["a write whose reply is no record returned as unknown", `const write = (): Promise<unknown> => call("set_log_cleanup_settings", { enabled: true, retentionDays: 7 });\nuse(write);`],
  ["a helper awaiting no reply", `void act(async () => { await call("get_log_cleanup_settings"); });`],
  [
    "call given to bindings that keep its typing",
    `type Send = <N extends CommandName>(command: N, args: ArgsOf<N>) => Promise<ReplyOf<N>>;
type Save = <N extends "set_log_cleanup_settings" | "run_manual_log_cleanup">(command: N, args: ArgsOf<N>) => Promise<ReplyOf<N>>;
const send: Send = call;
function save(s: Save) { return s; }
use([send, save(call)]);`,
  ],
  ["call called through an alias and a namespace", `const c = call;\nuse(await c("get_log_cleanup_settings"));\nuse(await shell.call("get_app_cache_directory"));`],
  ["a request checked by satisfies", `const request = { title: "t", message: "m" } satisfies UpdateAlertMessageRequest;\nawait call("update_alert_message", { id: 1, request });`],
  ["a cast inside a request's computation", `const el = document.body as HTMLElement;\nawait call("update_alert_message", { id: 1, request: { title: el.title, message: (el as HTMLInputElement).value } });`],
  ["a form of the page's own fields", `type Form = { title: string; message: string; draft: boolean };\nuse<Form | null>(null);`],
  ["a record's names holding other types", `type Row = { enabled: string; retention_days: string };\nuse<Row | null>(null);`],
  ["one of a record's fields", `type Only = { retention_days: number; [key: string]: unknown; describe(): string };\nuse<Only | null>(null);`],
  ["a pick of a record", `type Cleanup = Pick<LogCleanupSettings, "enabled" | "retention_days"> & { draft: boolean };\nuse<Cleanup | null>(null);`],
];

// The places in the tree that hold a contract value as something else on purpose, each with why.
const ALLOWED: { file: string; what: string; text: string; reason: string }[] = [
  {
    file: "services/automated-backup.ts",
    what: "casts a value of",
    text: "{ event, p: payload ?? {} } as Pushed",
    reason: "an event named by a type parameter and its payload: TypeScript cannot tie the two in one object, and the cast is to the union of each event with its own payload, so every field read stays checked",
  },
];

const plantedFile = (kind: string, i: number) => `${PLANTED}/${kind}-${i}.tsx`;
const extra = new Map([...FAULTS.map(([, s], i) => [plantedFile("fault", i), HEAD + s] as const), ...HONEST.map(([, s], i) => [plantedFile("honest", i), HEAD + s] as const)]);
const byFile = new Map<string, Finding[]>();
const treeFindings: Finding[] = [];
const planted = (kind: string, i: number) => byFile.get(plantedFile(kind, i).slice("src/".length)) ?? [];

describe("the pages' shapes come from the contract", () => {
  beforeAll(() => {
    const program = contractProgram(UI, extra);
    for (const f of contractFindings(program)) {
      if (f.file.startsWith(PLANTED.slice("src/".length) + "/")) byFile.set(f.file, [...(byFile.get(f.file) ?? []), f]);
      else treeFindings.push(f);
    }
  }, 120_000);

  it.each(FAULTS.map(([name, , what], i) => [name, i, what] as const))("finds %s", (_, i, what) =>
    expect(planted("fault", i).map((f) => f.what)).toEqual([expect.stringMatching(new RegExp(`^${what}$`))]),
  );

  it.each(HONEST.map(([name], i) => [name, i] as const))("lets %s pass", (_, i) => expect(planted("honest", i)).toEqual([]));

  it("finds nothing in the tree but the allowed places, each of them still there", () => {
    const allowed = (f: Finding) => ALLOWED.find((a) => a.file === f.file && f.what.startsWith(a.what) && f.text === a.text);
    expect(treeFindings.filter((f) => !allowed(f)).map((f) => `${f.file}:${f.line} ${f.what}: ${f.text}`)).toEqual([]);
    expect(ALLOWED.filter((a) => !treeFindings.some((f) => allowed(f) === a))).toEqual([]);
  });
});
