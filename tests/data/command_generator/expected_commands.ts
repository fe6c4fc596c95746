// Generated from the back end's records and handlers by the build; do not edit.
import { invoke } from "./invoke";
import type * as C from "./contract";
// Each command's arguments and reply.
export interface Commands {
  greeting_card: { args: { wave: C.WaveInput }; reply: { card: string } };
  list_greetings: { args: {}; reply: string[] };
  plan_greeting: { args: Record<string, unknown>; reply: unknown };
  wave_hand: { args: { to: string; times?: number | null }; reply: C.Wave };
}
export type CommandName = keyof Commands;
export type ArgsOf<N extends CommandName> = Commands[N]["args"];
export type ReplyOf<N extends CommandName> = Commands[N]["reply"];
export const commandKeys: { readonly [N in CommandName]: readonly string[] } = {
  greeting_card: ["wave"],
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
