// Generated from the back end's records and handlers by the build; do not edit.
import type * as C from "./contract";
// The payload of each event the back end pushes.
export interface Events {
  "greeting-sent": C.Greeting;
  "greeting_withdrawn": string;
  "wave:seen": C.Wave;
  "waves_stopped": Record<string, never>;
}
export type EventName = keyof Events;
export type PayloadOf<E extends EventName> = Events[E];
