import type { ReactNode } from "react";
import { openExternal } from "../shell";

// A link to an outside address: opened in the operator's browser, never in the application window.
export function ExternalLink({ href, children }: { href: string; children: ReactNode }) {
  return (
    <a
      className="link"
      href={href}
      onClick={(e) => {
        e.preventDefault();
        void openExternal(href);
      }}
    >
      {children}
    </a>
  );
}
