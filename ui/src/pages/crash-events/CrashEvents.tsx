import { NotAvailable } from "../../controls/NotAvailable";

export function CrashEvents() {
  return <NotAvailable title="Crash Events" />;
}
