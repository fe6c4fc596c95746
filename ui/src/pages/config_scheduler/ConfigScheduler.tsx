import { NotAvailable } from "../../controls/NotAvailable";

export function ConfigScheduler() {
  return <NotAvailable title="Config Scheduler" />;
}
