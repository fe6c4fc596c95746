import * as Progress from "@radix-ui/react-progress";

export function ProgressBar({ done, total, label }: { done: number; total: number; label: string }) {
  const percent = total > 0 ? Math.round((done / total) * 100) : 0;
  return (
    <Progress.Root className="progress mods-progress" value={percent} aria-label={label}>
      <Progress.Indicator className="progress-indicator" style={{ transform: `translateX(-${100 - percent}%)` }} />
    </Progress.Root>
  );
}
