export { ConfigSchedulerPage as ConfigScheduler } from "./ConfigSchedulerPage";
