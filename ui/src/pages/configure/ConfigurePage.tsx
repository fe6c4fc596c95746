import { useSearchParams } from "react-router";
import { useProfileContext } from "../../services/ProfileProvider";
import { ConfigurationPageBody } from "./ConfigurationPageBody";
import { ConfigurationProviders } from "./ConfigurationProviders";
import { PageMessage } from "./PageMessage";
import { ConfigSearchProvider } from "./search/ConfigSearchProvider";
import "./configure.css";

// The configuration of the profile named by the address's `id`; every page-local service is built
// afresh for each profile, so opening another one drops the edits of the first.
export function ConfigurePage() {
  const [params] = useSearchParams();
  const id = params.get("id");
  const { profiles, isLoaded } = useProfileContext();
  if (!id) return <PageMessage heading="Missing Profile ID" text="No profile specified for configuration" />;
  const profile = profiles.find((p) => p.uuid === id);
  if (!profile) {
    if (!isLoaded) return <div className="configure-message muted">Loading...</div>;
    return <PageMessage heading="Profile Not Found" text="The requested profile could not be found" />;
  }
  const installPath = profile.installPath ?? profile.install_path ?? "";
  return (
    <ConfigurationProviders key={profile.uuid} installPath={installPath} profileUuid={profile.uuid}>
      <ConfigSearchProvider>
        <ConfigurationPageBody profile={profile} />
      </ConfigSearchProvider>
    </ConfigurationProviders>
  );
}
