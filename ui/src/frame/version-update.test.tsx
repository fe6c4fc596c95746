// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { Toaster } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { failedCheck, versionBadgeView } from "../services/app-version";
import { VersionProvider } from "../services/VersionProvider";
import type { AppUpdateInfo } from "../shell/contract";
import { cleanupPage, FakeBackend } from "../test-support/fake-backend";
import { VersionBadge } from "./badges/VersionBadge";

const WAIT = { timeout: 5000 };

describe("version badge states", () => {
  it.each([
    ["", false, { hidden: true }],
    ["1.2.3", false, { hidden: false, text: "v1.2.3", hint: "Up to date", outdated: false }],
    ["1.2.3", true, { hidden: false, text: "v1.2.3 | Update Available", hint: "Click to view update details", outdated: true }],
  ])("version %j, update %j", (version, available, expected) => {
    expect(versionBadgeView(version, available)).toMatchObject(expected);
  });

  it("gives a failed check's reason instead of up to date", () => {
    expect(versionBadgeView("1.2.3", false, "This build updates from its source: x")).toMatchObject({ text: "v1.2.3", hint: "This build updates from its source: x" });
  });

  it("counts a failed check as nothing newer", () => {
    const none = { available: false, latest_version: null, body: null, date: null, is_prerelease: false };
    expect(failedCheck("1.0.0")).toEqual({ ...none, current_version: "1.0.0" });
    expect(failedCheck("")).toEqual({ ...none, current_version: "0.0.0" });
  });
});

describe("version badge and update dialog on the fake back end", () => {
  let backend: FakeBackend;
  let check: () => AppUpdateInfo;

  beforeEach(() => {
    check = () => ({ available: true, current_version: "1.0.0", latest_version: "1.1.0-beta.1", body: "## New\n- thing", date: "2026-03-04T10:00:00Z", is_prerelease: true });
    backend = new FakeBackend()
      .install()
      .on("get_current_app_version", () => "1.0.0")
      .on("check_for_app_update", () => check())
      .on("download_and_install_update", () => {
        throw new Error("this build has no update signing key");
      });
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
  });
  afterEach(() => {
    vi.useRealTimers();
    cleanupPage();
  });

  const mount = () =>
    render(
      <VersionProvider>
        <VersionBadge />
        <Toaster />
      </VersionProvider>,
    );

  it("shows the update, fails the install with a toast and stays usable", async () => {
    mount();
    const badge = await screen.findByRole("button", { name: "v1.0.0 | Update Available" }, WAIT);
    expect(badge.getAttribute("title")).toBe("Click to view update details");
    fireEvent.click(badge);
    await screen.findByText("This is a pre-release version and may contain bugs or incomplete features.", {}, WAIT);
    expect(screen.getByText("Beta")).toBeTruthy();
    expect(screen.getByRole("heading", { name: "New" })).toBeTruthy();
    expect(screen.getByTestId("update-versions").textContent).toBe("Current Version: v1.0.0 → New Version: v1.1.0-beta.1");
    fireEvent.click(screen.getByRole("button", { name: "Install Update" }));
    await screen.findByText("Failed to install update: this build has no update signing key", {}, WAIT);
    await waitFor(() => expect(screen.getByRole("button", { name: "Install Update" }).hasAttribute("disabled")).toBe(false), WAIT);
    expect(screen.getByRole("button", { name: "Later" }).hasAttribute("disabled")).toBe(false);
    fireEvent.click(screen.getByRole("button", { name: "Later" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull(), WAIT);
  });

  it("says what the update's restart would end and installs nothing unless the operator goes on", async () => {
    let answer = false;
    backend
      .on("get_restart_impact", () => ["Island: the shutdown countdown (9:30 left) is called off, and its players are told why"])
      .on("plugin:dialog|ask", () => answer);
    mount();
    fireEvent.click(await screen.findByRole("button", { name: "v1.0.0 | Update Available" }, WAIT));
    fireEvent.click(await screen.findByRole("button", { name: "Install Update" }, WAIT));
    await waitFor(() => expect(backend.callsOf("plugin:dialog|ask")).toHaveLength(1), WAIT);
    expect(backend.callsOf("plugin:dialog|ask")[0]).toMatchObject({
      title: "Install Update",
      message:
        "Restarting now ends what is under way:\n\n- Island: the shutdown countdown (9:30 left) is called off, and its players are told why\n\nThe update restarts the Server Manager. Install it now?",
      okLabel: "Install and Restart",
    });
    expect(backend.callsOf("download_and_install_update")).toHaveLength(0);
    answer = true;
    fireEvent.click(screen.getByRole("button", { name: "Install Update" }));
    await waitFor(() => expect(backend.callsOf("download_and_install_update")).toHaveLength(1), WAIT);
  });

  it("gives a failed check's reason without a toast, and checks again each hour", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    check = () => {
      throw new Error("offline");
    };
    mount();
    const badge = await screen.findByTestId("version-badge", {}, WAIT);
    await waitFor(() => expect(backend.callsOf("check_for_app_update")).toHaveLength(1), WAIT);
    expect(badge.textContent).toBe("v1.0.0");
    await waitFor(() => expect(badge.getAttribute("title")).toBe("offline"), WAIT);
    expect(document.querySelector("[data-sonner-toast]")).toBeNull();
    fireEvent.click(badge);
    expect(screen.queryByRole("dialog")).toBeNull();

    check = () => ({ available: true, current_version: "1.0.0", latest_version: "2.0.0", body: null, date: null, is_prerelease: false });
    await vi.advanceTimersByTimeAsync(3_600_000);
    await screen.findByText("v1.0.0 | Update Available", {}, WAIT);
    expect(backend.callsOf("check_for_app_update")).toHaveLength(2);
    fireEvent.click(screen.getByTestId("version-badge"));
    await screen.findByText("No release notes available.", {}, WAIT);
    expect(screen.queryByText("Beta")).toBeNull();
  });

  it("reads an unknown version as 0.0.1", async () => {
    backend.on("get_current_app_version", () => {
      throw new Error("no");
    });
    check = () => ({ available: false, current_version: "0.0.1", latest_version: null, body: null, date: null, is_prerelease: false });
    mount();
    expect((await screen.findByTestId("version-badge", {}, WAIT)).textContent).toBe("v0.0.1");
  });
});
