import type { Profile } from "../../../services/profile-record";
import { ServerSettingsSection } from "../server-settings/ServerSettingsSection";
import { CommandLineSection } from "./CommandLineSection";

// The General tab until its full layout lands: the server's identity and limits, then the launch
// arguments.
export function GeneralTab({ profile }: { profile: Profile }) {
  return (
    <>
      <ServerSettingsSection profile={profile} />
      <CommandLineSection />
    </>
  );
}
