import { NotAvailable } from "../../controls/NotAvailable";

export function Configure() {
  return <NotAvailable title="Server Configuration" />;
}
