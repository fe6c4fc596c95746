import { useEffect, useState } from "react";
import { getVersion } from "../../shell";
import { APP_VERSION } from "../app-context";

export function VersionBadge() {
  const [version, setVersion] = useState(APP_VERSION);
  useEffect(() => {
    getVersion()
      .then((v) => typeof v === "string" && v && setVersion(v))
      .catch((e) => console.error("Failed to read application version:", e));
  }, []);
  return (
    <span className="badge badge-neutral" data-testid="version-badge">
      v{version}
    </span>
  );
}

export function BetaBadge() {
  return (
    <span className="badge badge-blue" title="Application is in beta phase">
      BETA
    </span>
  );
}
