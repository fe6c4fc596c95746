import * as Tooltip from "@radix-ui/react-tooltip";
import type { ReactNode } from "react";
import { MemoryRouter } from "react-router";
import { Toaster } from "sonner";
import { GlobalArkApiStatusProvider } from "../services/GlobalArkApiStatusProvider";
import { GlobalPlayerDataProvider } from "../services/GlobalPlayerDataProvider";
import { GlobalRconConnectivityProvider } from "../services/GlobalRconConnectivityProvider";
import { GlobalServerResourceProvider } from "../services/GlobalServerResourceProvider";
import { GlobalServerStatusProvider } from "../services/GlobalServerStatusProvider";
import { GlobalServerVersionProvider } from "../services/GlobalServerVersionProvider";
import { ProfileMetadataProvider } from "../services/ProfileMetadataProvider";
import { PortConflictProvider } from "../services/PortConflictProvider";
import { ProfileProvider } from "../services/ProfileProvider";
import { PublicIpProvider } from "../services/PublicIpProvider";
import { AutoUpdateProvider } from "../services/AutoUpdateProvider";
import { ServerWipeProvider } from "../services/ServerWipeProvider";
import { InterruptedWorkProvider } from "../services/InterruptedWorkProvider";
import { ShutdownProvider } from "../services/ShutdownProvider";

// The page services the dashboard reads, mounted as the frame mounts them, with the notifier.
export function DashboardServices({ children }: { children: ReactNode }) {
  return (
    <MemoryRouter>
      <Tooltip.Provider>
        <PublicIpProvider>
          <ProfileProvider>
            <ProfileMetadataProvider>
              <GlobalArkApiStatusProvider>
                <GlobalServerStatusProvider>
                  <GlobalServerResourceProvider>
                    <GlobalRconConnectivityProvider>
                      <GlobalServerVersionProvider>
                        <GlobalPlayerDataProvider>
                          <ShutdownProvider>
                            <AutoUpdateProvider>
                              <ServerWipeProvider>
                                <InterruptedWorkProvider>
                                  <PortConflictProvider>{children}</PortConflictProvider>
                                </InterruptedWorkProvider>
                              </ServerWipeProvider>
                            </AutoUpdateProvider>
                          </ShutdownProvider>
                        </GlobalPlayerDataProvider>
                      </GlobalServerVersionProvider>
                    </GlobalRconConnectivityProvider>
                  </GlobalServerResourceProvider>
                </GlobalServerStatusProvider>
              </GlobalArkApiStatusProvider>
            </ProfileMetadataProvider>
          </ProfileProvider>
        </PublicIpProvider>
        <Toaster />
      </Tooltip.Provider>
    </MemoryRouter>
  );
}
