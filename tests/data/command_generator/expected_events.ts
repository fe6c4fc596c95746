// Generated from the back end's records and handlers by the build; do not edit.
import type * as C from "./contract";
// The payload of each event the back end pushes.
export interface Events {
  "greeting-sent": C.Greeting;
  "greeting_withdrawn": string;
  "wave:seen": { hand?: string };
}
export type EventName = keyof Events;
export type PayloadOf<E extends EventName> = Events[E];
