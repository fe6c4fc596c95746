import "./plugins.css";

export type DotColour = "green" | "yellow" | "blue" | "grey";

// The colour of a server status in server lists.
export function statusColour(status: string): DotColour {
  switch (status) {
    case "Online":
      return "green";
    case "Starting":
    case "Stopping":
      return "yellow";
    case "Updating":
    case "CheckingUpdates":
    case "Verifying":
      return "blue";
    default:
      return "grey";
  }
}

export const statusLabel = (status: string): string => (status === "CheckingUpdates" ? "Checking Updates" : status);

// A coloured dot with the status written beside it (the colour is never the only sign).
export function StatusDot({ status }: { status: string }) {
  return (
    <span className="plugin-dot-label" data-status={status}>
      <span className={`plugin-dot plugin-dot-${statusColour(status)}`} aria-hidden="true" />
      {statusLabel(status)}
    </span>
  );
}
