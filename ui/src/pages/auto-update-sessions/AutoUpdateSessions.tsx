import { NotAvailable } from "../../controls/NotAvailable";

export function AutoUpdateSessions() {
  return <NotAvailable title="Auto-Update Sessions" />;
}
