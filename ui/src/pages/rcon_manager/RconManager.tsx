import { NotAvailable } from "../../controls/NotAvailable";

export function RconManager() {
  return <NotAvailable title="RCON Manager" />;
}
