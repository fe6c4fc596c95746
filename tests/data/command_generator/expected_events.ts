// Generated from src/ipc/event_list.hpp by the build; do not edit.
import type * as R from "./records";
// The payload of each event the back end pushes.
export interface Events {
  "greeting-sent": R.Greeting;
  "greeting_withdrawn": string;
  "wave:seen": { hand?: string };
}
export type EventName = keyof Events;
export type PayloadOf<E extends EventName> = Events[E];
