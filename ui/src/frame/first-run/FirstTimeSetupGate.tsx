import { FirstTimeSetupDialog } from "./FirstTimeSetupDialog";
import { useFirstTimeSetup } from "./FirstTimeSetupProvider";

// Shows the first-run setup until it has been completed in this web view.
export function FirstTimeSetupGate() {
  const { isSetupComplete, isCheckingSetup } = useFirstTimeSetup();
  if (isCheckingSetup || isSetupComplete) return null;
  return <FirstTimeSetupDialog open />;
}
