import { call } from "../../../shell";
import type { TextSource } from "../ConfigFilesSheet";
import { commandLineText, planTextApply } from "./cmdline-model";
import { useCommandLine } from "./CommandLineProvider";

// The viewer's command-line tab. Unlike the INI tabs, applying it writes CommandLineArgs.json at
// once (arguments, then the custom lists) and regenerates run.cmd so that it follows.
export function useCommandLineSource(profileUuid: string | undefined): TextSource {
  const cmd = useCommandLine();
  return {
    id: "commandline",
    label: "Command Line",
    language: "json",
    copyName: "CommandLineArgs.json",
    heading: "Command Line Arguments",
    subtitle: "Command line arguments and custom flags",
    marker: "CMD",
    liveText: commandLineText(cmd.config),
    available: cmd.config !== null,
    appliesToDisk: true,
    apply: async (text) => {
      if (!cmd.config) return;
      const plan = planTextApply(cmd.config, text);
      if (plan.map !== undefined) cmd.updateMapArgument(plan.map);
      if (plan.edits.length > 0) cmd.updateRelatedArguments(plan.edits);
      if (plan.map !== undefined || plan.edits.length > 0) await cmd.saveChanges();
      if (plan.cleared.length > 0) {
        cmd.updateRelatedArguments(plan.cleared.map((argumentName) => ({ argumentName, enabled: true, value: null })));
        await cmd.saveChanges();
      }
      for (const a of plan.add) cmd.addCustomArgument(a.customArg, a.argType);
      for (const r of plan.remove) cmd.removeCustomArgument(r.customArg, r.argType);
      if (plan.add.length + plan.remove.length > 0) await cmd.saveChanges();
      if (profileUuid) await call("regenerate_run_cmd_by_profile_uuid", { profileUuid });
    },
  };
}
