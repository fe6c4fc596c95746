import * as Progress from "@radix-ui/react-progress";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { Logo } from "./Logo";
import { SPLASH_FADE_DELAY_MS, SPLASH_FADE_MS, SPLASH_TICK_MS, splashDurationMs, splashProgress } from "./splash";

type Phase = "showing" | "fading" | "done";

// Shown for at least the display time; what it wraps mounts only when it ends.
export function SplashScreen({ children }: { children: ReactNode }) {
  const start = useRef(performance.now());
  const [duration] = useState(splashDurationMs);
  const [elapsed, setElapsed] = useState(0);
  const [phase, setPhase] = useState<Phase>("showing");

  useEffect(() => {
    const tick = setInterval(() => setElapsed(performance.now() - start.current), SPLASH_TICK_MS);
    const fade = setTimeout(() => setPhase("fading"), duration + SPLASH_FADE_DELAY_MS);
    const done = setTimeout(() => {
      clearInterval(tick);
      setPhase("done");
    }, duration + SPLASH_FADE_DELAY_MS + SPLASH_FADE_MS);
    return () => {
      clearInterval(tick);
      clearTimeout(fade);
      clearTimeout(done);
    };
  }, [duration]);

  const { fraction, percent, text } = splashProgress(elapsed, duration);
  return (
    <>
      {phase !== "done" && (
        <div className={`splash${phase === "fading" ? " splash-fading" : ""}`} data-testid="splash">
          <Logo size={96} />
          <div className="splash-title">Kestrav's ARK: Reridore Ascended™</div>
          <div className="splash-subtitle">Server Manager</div>
          <Progress.Root className="progress" value={percent}>
            <Progress.Indicator className="progress-indicator" style={{ transform: `translateX(-${100 - fraction * 100}%)` }} />
          </Progress.Root>
          <div className="splash-percent">{percent}%</div>
          <div className="splash-text">{text}</div>
        </div>
      )}
      {phase !== "showing" && <div className="frame-fade-in">{children}</div>}
    </>
  );
}
