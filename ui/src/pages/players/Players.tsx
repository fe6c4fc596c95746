import { NotAvailable } from "../../controls/NotAvailable";

export function Players() {
  return <NotAvailable title="Players" />;
}
