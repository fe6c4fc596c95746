import { pathWarning, pathWarningSentences } from "./profile-rules";

// The yellow warning under a suspicious installation path with its acknowledgement.
export function PathWarningNote({
  path,
  acknowledged,
  onAcknowledge,
  disabled,
}: {
  path: string;
  acknowledged: boolean;
  onAcknowledge: (v: boolean) => void;
  disabled?: boolean;
}) {
  const w = pathWarning(path);
  if (!w.suspicious) return null;
  return (
    <div className="note-amber" data-testid="path-warning">
      <p>
        <strong>Warning:</strong>
        {pathWarningSentences(w).join("")} Consider using a simple path like <code>C:\ArkServers</code> for best compatibility.
      </p>
      <label className="setup-ack">
        <input type="checkbox" checked={acknowledged} disabled={disabled} onChange={(e) => onAcknowledge(e.target.checked)} />
        <span>I understand and want to use this path anyway</span>
      </label>
    </div>
  );
}
