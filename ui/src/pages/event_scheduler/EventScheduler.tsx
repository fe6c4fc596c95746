import { NotAvailable } from "../../controls/NotAvailable";

export function EventScheduler() {
  return <NotAvailable title="Event Scheduler" />;
}
