import { NotAvailable } from "../../controls/NotAvailable";

export function ServerWipes() {
  return <NotAvailable title="Server Wipes" />;
}
