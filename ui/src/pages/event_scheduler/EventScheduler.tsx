export { EventSchedulerPage as EventScheduler } from "./EventSchedulerPage";
