import { AlertTriangle, X } from "lucide-react";
import { interruptedAdvice, interruptedText } from "../../services/interrupted-work";
import { useProfileInterruptedWork } from "../../services/InterruptedWorkProvider";

// What the last end of the Server Manager cut short on this server, until the operator dismisses it.
export function InterruptedWorkNotice({ profileUuid }: { profileUuid: string }) {
  const { work, dismiss } = useProfileInterruptedWork(profileUuid);
  if (work.length === 0) return null;
  return (
    <div className="interrupted-work text-orange small" role="alert" data-testid="interrupted-work">
      {work.map((w) => (
        <div key={w.id} className="interrupted-work-line">
          <AlertTriangle size={11} aria-hidden />
          <span>
            {interruptedText(w)} {interruptedAdvice(w) ?? ""}
          </span>
          <button type="button" className="icon-button interrupted-work-dismiss" aria-label="Dismiss" onClick={() => void dismiss(w)}>
            <X size={11} aria-hidden />
          </button>
        </div>
      ))}
    </div>
  );
}
