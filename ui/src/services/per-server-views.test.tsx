// @vitest-environment jsdom
import { render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanupPage, FakeBackend } from "../test-support/fake-backend";
import { build } from "../test-support/records";
import { GlobalRconConnectivityProvider, useGlobalRconConnectivity, useProfileConnectivity } from "./GlobalRconConnectivityProvider";
import { GlobalServerVersionProvider, useGlobalServerVersion, useServerVersionEntry } from "./GlobalServerVersionProvider";
import { ProfileProvider } from "./ProfileProvider";

const WAIT = { timeout: 5000 };
const renders: Record<string, number> = {};

function One({ id }: { id: string }) {
  const { version } = useServerVersionEntry(id);
  const connected = useProfileConnectivity(id);
  renders[id] = (renders[id] ?? 0) + 1;
  return <span data-testid={`v-${id}`}>{`${version ?? "-"} ${String(connected)}`}</span>;
}

function All() {
  const { versions } = useGlobalServerVersion();
  const { statuses } = useGlobalRconConnectivity();
  return <span data-testid="all">{`${Object.keys(versions).length} ${Object.keys(statuses).length}`}</span>;
}

describe("per-server version and connectivity views", () => {
  beforeEach(() => {
    for (const k of Object.keys(renders)) delete renders[k];
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(cleanupPage);

  it("one server's version or connectivity change redraws only that server's view", async () => {
    const be = new FakeBackend().on("list_profiles", () => []).install();
    render(
      <ProfileProvider>
        <GlobalRconConnectivityProvider>
          <GlobalServerVersionProvider>
            <One id="a" />
            <One id="b" />
            <All />
          </GlobalServerVersionProvider>
        </GlobalRconConnectivityProvider>
      </ProfileProvider>,
    );
    await waitFor(() => expect(be.listening).toBe(true), WAIT);
    await new Promise((r) => setTimeout(r, 50));
    const before = { ...renders };

    be.emit("server-version-updated", { tracking_id: "a", profile_name: "a", version: "v1.2" });
    await waitFor(() => expect(screen.getByTestId("v-a").textContent).toBe("v1.2 undefined"), WAIT);
    be.emit("rcon-status-updated", build.rconStatus({ profile_uuid: "a", is_connected: true }));
    await waitFor(() => expect(screen.getByTestId("v-a").textContent).toBe("v1.2 true"), WAIT);
    // A status change clears the version: the page hears it as a version of none.
    be.emit("server-version-updated", { tracking_id: "a", profile_name: "a", version: null });
    await waitFor(() => expect(screen.getByTestId("v-a").textContent).toBe("- true"), WAIT);
    await new Promise((r) => setTimeout(r, 50));
    expect(renders.b).toBe(before.b);
    expect(screen.getByTestId("all").textContent).toBe("1 1");
  });
});
