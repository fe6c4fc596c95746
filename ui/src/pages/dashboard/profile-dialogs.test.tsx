// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DashboardServices } from "../../test-support/dashboard-services";
import { cleanupPage, FakeBackend } from "../../test-support/fake-backend";
import { installations } from "../../test-support/batch-handlers";
import { build } from "../../test-support/records";
import type { Profile, ServerStatusInfo } from "../../shell/contract";
import { Dashboard } from "./Dashboard";

const WAIT = { timeout: 5000 };
const ALPHA = build.profile({ uuid: "p-1", name: "Alpha", install_path: "/srv/alpha", tracking_id: "t-1" });

// A back end holding `profiles`, every one installed and in `status`.
function backEnd(profiles: Profile[], status: ServerStatusInfo["status"] = "Offline"): FakeBackend {
  const statuses = Object.fromEntries(
    profiles.map((p) => [p.tracking_id, build.serverStatus({ tracking_id: p.tracking_id, profile_name: p.name, status, last_updated: 1 })]),
  );
  return new FakeBackend()
    .on("list_profiles", () => profiles)
    .on("get_all_server_statuses", () => statuses)
    .on("batch_check_installation_status", installations())
    .on("get_active_shutdown_sessions", () => [])
    .on("refresh_server_status", () => status)
    .install();
}

const dialog = () => screen.getByRole("dialog");
const field = (label: string) => within(dialog()).getByLabelText(label) as HTMLInputElement;
const button = (name: string) => within(dialog()).getByRole("button", { name }) as HTMLButtonElement;
const type = (label: string, value: string) => fireEvent.change(field(label), { target: { value } });

async function openWizard() {
  fireEvent.click((await screen.findAllByRole("button", { name: "Add Profile" }, WAIT))[0]);
  await screen.findByText("Step 1 of 3: Basic Information", undefined, WAIT);
}

// Opens the card's actions menu and picks `item`.
async function menu(item: string) {
  const trigger = await screen.findByRole("button", { name: "Actions for Alpha" }, WAIT);
  fireEvent.pointerDown(trigger, { button: 0, ctrlKey: false, pointerType: "mouse" });
  const entry = await screen.findByRole("menuitem", { name: item }, WAIT);
  return entry;
}

describe("profile dialogs", () => {
  beforeEach(() => {
    window.localStorage.clear();
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(cleanupPage);

  it("the wizard keeps a scripted pick, warns on a suspicious folder and keeps the form after a failed create", async () => {
    const be = backEnd([ALPHA])
      .on("plugin:dialog|open", () => "/home/op/My Downloads/x")
      .on("create_profile", () => {
        throw "Failed to insert profile: disk I/O error";
      });
    render(<Dashboard />, { wrapper: DashboardServices });
    await openWizard();
    type("Profile Name", "A");
    expect(within(dialog()).getByText("Profile name must be at least 2 characters long")).toBeTruthy();
    type("Profile Name", "New One");
    fireEvent.click(button("Browse for installation directory"));
    await waitFor(() => expect(field("Installation Directory").value).toBe("/home/op/My Downloads/x"), WAIT);
    expect(be.callsOf("plugin:dialog|open")[0]).toMatchObject({ directory: true, title: "Select ARK: Reridore Ascended Installation Directory" });
    expect(within(dialog()).getByTestId("path-warning").textContent).toContain("Paths with spaces can cause problems.");
    expect(button("Next").disabled).toBe(true);
    fireEvent.click(within(dialog()).getByLabelText("I understand and want to use this path anyway"));
    expect(button("Next").disabled).toBe(false);
    fireEvent.click(button("Next"));
    await screen.findByText("Step 2 of 3: Copy Configuration");
    fireEvent.click(within(dialog()).getByLabelText("Copy configuration from existing server"));
    fireEvent.change(field("Source Server Profile"), { target: { value: "p-1" } });
    fireEvent.click(within(dialog()).getByLabelText("Also copy ArkAPI plugins"));
    fireEvent.click(button("Next"));
    await screen.findByText("Step 3 of 3: Additional Options");
    expect(within(dialog()).getByTestId("wizard-review").textContent).toContain("Copy config from:Alpha");
    fireEvent.click(button("Create Profile"));

    await within(dialog()).findByText("Failed to create profile: Failed to insert profile: disk I/O error", undefined, WAIT);
    expect(document.querySelector("[data-sonner-toast]")?.textContent).toContain("Failed to create profile: Failed to insert profile: disk I/O error");
    const sent = be.callsOf("create_profile")[0].profile;
    expect(sent).toMatchObject({
      name: "New One",
      install_path: "/home/op/My Downloads/x",
      copy_from_existing: true,
      source_profile_uuid: "p-1",
      source_profile_path: "/srv/alpha",
      copy_plugins: true,
      install_ark_api: false,
    });
    expect(sent.tracking_id).toMatch(/^[0-9a-f]{32}$/);
    expect(button("Create Profile").disabled).toBe(false);
    fireEvent.click(button("Back"));
    fireEvent.click(button("Back"));
    expect(field("Profile Name").value).toBe("New One");
    expect(screen.getAllByTestId("server-card")).toHaveLength(1);
  });

  it("the wizard offers no source without another profile, and a failing picker says so in a toast", async () => {
    backEnd([]).on("plugin:dialog|open", () => {
      throw "the window shell has stopped";
    });
    render(<Dashboard />, { wrapper: DashboardServices });
    await openWizard();
    fireEvent.click(button("Browse for installation directory"));
    await screen.findByText("Directory picker not available. Please enter the path manually.", undefined, WAIT);
    type("Profile Name", "First");
    type("Installation Directory", "/srv/first");
    fireEvent.click(button("Next"));
    await screen.findByText("Step 2 of 3: Copy Configuration");
    expect((within(dialog()).getByLabelText(/Copy configuration from existing server/) as HTMLInputElement).disabled).toBe(true);
    expect(within(dialog()).getByText("(No profiles available)")).toBeTruthy();
  });

  it("a rename to the same name sends nothing; another name is written once and shown", async () => {
    // The back end stores what it is sent, as the dashboard re-reads the list while it shows.
    let listed = [ALPHA];
    const be = backEnd([ALPHA])
      .on("list_profiles", () => listed)
      .on("update_profile", ({ profile }) => {
        listed = [build.profile({ uuid: profile.uuid, name: profile.name, install_path: profile.install_path, tracking_id: profile.tracking_id })];
      });
    render(<Dashboard />, { wrapper: DashboardServices });
    fireEvent.click(await menu("Rename Profile"));
    await screen.findByText('Enter a new name for "Alpha". This will only change the display name.', undefined, WAIT);
    expect(button("Rename").disabled).toBe(true);
    fireEvent.keyDown(field("Profile Name"), { key: "Enter" });
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull(), WAIT);
    expect(be.callsOf("update_profile")).toEqual([]);

    fireEvent.click(await menu("Rename Profile"));
    await screen.findByRole("dialog", undefined, WAIT);
    type("Profile Name", "  Beta ");
    fireEvent.keyDown(field("Profile Name"), { key: "Enter" });
    await screen.findByText('"Alpha" renamed to "Beta"', undefined, WAIT);
    expect(be.callsOf("update_profile")).toEqual([
      { profile: { uuid: "p-1", name: "Beta", install_path: "/srv/alpha", tracking_id: "t-1" } },
    ]);
    await screen.findByRole("heading", { name: "Beta" }, WAIT);
  });

  it("a moved profile takes the stored record from the list without writing it again", async () => {
    const moved = { ...ALPHA, install_path: "/srv/moved" };
    let listed = [ALPHA];
    const be = backEnd([ALPHA])
      .on("list_profiles", () => listed)
      .on("change_install_path", () => {
        listed = [moved];
        return null;
      });
    render(<Dashboard />, { wrapper: DashboardServices });
    fireEvent.click(await menu("Change Install Path"));
    await screen.findByText("Current Installation Path", undefined, WAIT);
    expect(button("Change Path").disabled).toBe(true);
    fireEvent.click(within(dialog()).getByLabelText(/Copy entire server installation/));
    expect((within(dialog()).getByLabelText(/Copy ArkAPI plugins folder/) as HTMLInputElement).disabled).toBe(true);
    type("New Installation Path", " /srv/moved ");
    fireEvent.click(button("Change Path"));
    const confirm = await screen.findByRole("dialog", { name: "Confirm Installation Path Change" }, WAIT);
    expect(within(confirm).getByTestId("path-change-steps").textContent).toContain("All files and folders will be copied from old to new location");
    fireEvent.click(within(confirm).getByRole("button", { name: "Proceed with Change" }));
    await screen.findByText("Entire server installation has been copied to the new location", undefined, WAIT);
    expect(be.callsOf("change_install_path")).toEqual([
      { profileUuid: "p-1", newInstallPath: "/srv/moved", copyConfigs: true, copyEntireInstall: true, copyPlugins: true, shouldInstallArkapi: false },
    ]);
    await screen.findByText("/srv/moved", undefined, WAIT);
    expect(be.callsOf("update_profile")).toEqual([]);
    await waitFor(() => expect(be.callsOf("refresh_server_status").length).toBeGreaterThanOrEqual(2), WAIT);
  });

  it("a failed delete keeps the confirmation open; a running server's delete is disabled", async () => {
    backEnd([ALPHA]).on("delete_profile", () => {
      throw "database is locked";
    });
    render(<Dashboard />, { wrapper: DashboardServices });
    fireEvent.click(await menu("Delete Profile"));
    await screen.findByText('Are you sure you want to delete "Alpha"?', undefined, WAIT);
    fireEvent.click(button("Delete Profile"));
    await within(dialog()).findByText("Failed to delete profile: database is locked", undefined, WAIT);
    expect(document.querySelector("[data-sonner-toast]")?.textContent).toContain("Failed to delete profile: database is locked");
    expect(screen.getAllByTestId("server-card")).toHaveLength(1);
    cleanupPage();

    backEnd([ALPHA], "Online");
    render(<Dashboard />, { wrapper: DashboardServices });
    await waitFor(() => expect(screen.getByTestId("server-status").textContent).toBe("Running"), WAIT);
    expect((await menu("Delete Profile")).getAttribute("aria-disabled")).toBe("true");
    expect((await screen.findByRole("menuitem", { name: "Rename Profile" })).getAttribute("aria-disabled")).toBe("true");
  });
});
