// Generated from the back end's records and handlers by the build; do not edit.
// The records that command arguments and replies and event payloads carry, as the back end
// writes them; <Name>Input is the form it reads where that differs (fields it fills in when
// they are left out). Written as type literals, not interfaces, so that a record is also a
// Record<string, unknown> where a page reads its fields by name.
// The value sets that pages key their tables by: the names of a back-end enumeration.
export type Hand = "left" | "right";
export type Greeting = {
  text: string;
  from?: string;
};
export type GreetingInput = {
  text: string;
  from?: string | null;
};
export type Wave = {
  to: string;
  times: number;
  hand: Hand | null;
  greeted: Greeting[];
  speeds: Record<string, number>;
};
export type WaveInput = {
  to: string;
  times?: number;
  hand?: Hand | null;
  greetings: GreetingInput[];
  speeds: Record<string, number>;
};
