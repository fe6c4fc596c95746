import { CommandLineSection } from "./CommandLineSection";

// The General tab until its full layout lands: the launch arguments' section alone.
export function GeneralTab() {
  return <CommandLineSection />;
}
