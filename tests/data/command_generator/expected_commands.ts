// Generated from src/commands/catalogue.tsv by the build; do not edit.
import { invoke } from "./invoke";
import type * as R from "./records";
export interface Commands {
  list_greetings: { args: {}; reply: string[] };
  plan_greeting: { args: Record<string, unknown>; reply: unknown };
  wave_hand: { args: { to: unknown; times?: unknown }; reply: R.Wave };
}
export type CommandName = keyof Commands;
export type ArgsOf<N extends CommandName> = Commands[N]["args"];
export type ReplyOf<N extends CommandName> = Commands[N]["reply"];
export const commandKeys: { readonly [N in CommandName]: readonly string[] } = {
  list_greetings: [],
  plan_greeting: [],
  wave_hand: ["to", "times"],
};
export function call<N extends CommandName>(
  name: N,
  ...args: {} extends ArgsOf<N> ? [ArgsOf<N>?] : [ArgsOf<N>]
): Promise<ReplyOf<N>> {
  return invoke<ReplyOf<N>>(name, (args[0] ?? {}) as Record<string, unknown>);
}
