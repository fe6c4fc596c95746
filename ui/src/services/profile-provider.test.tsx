// @vitest-environment jsdom
import { act, render, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanupPage, FakeBackend } from "../test-support/fake-backend";
import { ProfileProvider, useProfileContext, type ProfileContextValue } from "./ProfileProvider";
import type { BackendProfile } from "./profile-record";

const WAIT = { timeout: 5000 };

describe("profile list re-read beside the page's own changes", () => {
  let stored: BackendProfile[];
  let backend: FakeBackend;
  let ctx: ProfileContextValue;
  function Probe() {
    ctx = useProfileContext();
    return null;
  }
  beforeEach(() => {
    stored = [{ uuid: "a", name: "Alpha", install_path: "/srv/a", tracking_id: "t".repeat(32) }];
    backend = new FakeBackend()
      .on("list_profiles", () => stored)
      .on("register_server_status", () => null)
      .on("register_server_statuses", () => null)
      .on("unregister_server_status", () => null)
      .on("refresh_server_status", () => "Offline")
      .install();
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(cleanupPage);

  it("lists a profile made here once, when a re-read saw it before the make returned", async () => {
    let finish: () => void = () => undefined;
    backend.on("create_profile", ({ profile }) => {
      stored = [...stored, { uuid: profile.uuid, name: profile.name, install_path: profile.install_path, tracking_id: profile.tracking_id }];
      return new Promise<null>((resolve) => (finish = () => resolve(null)));
    });
    render(
      <ProfileProvider>
        <Probe />
      </ProfileProvider>,
    );
    await waitFor(() => expect(ctx.profiles.map((p) => p.name)).toEqual(["Alpha"]), WAIT);
    let made: Promise<unknown> = Promise.resolve();
    act(() => {
      made = ctx.addProfile({ uuid: "", name: "Beta", install_path: "/srv/b", tracking_id: "" });
    });
    await waitFor(() => expect(stored).toHaveLength(2), WAIT);
    await act(() => ctx.reloadProfiles());
    expect(ctx.profiles.map((p) => p.name)).toEqual(["Alpha", "Beta"]);
    await act(async () => {
      finish();
      await made;
    });
    expect(ctx.profiles.map((p) => p.name)).toEqual(["Alpha", "Beta"]);
  });

  it("keeps the records of unchanged profiles, and drops a re-read that a change of this page overtook", async () => {
    render(
      <ProfileProvider>
        <Probe />
      </ProfileProvider>,
    );
    await waitFor(() => expect(ctx.profiles).toHaveLength(1), WAIT);
    const alpha = ctx.profiles[0];
    await act(() => ctx.reloadProfiles());
    expect(ctx.profiles[0]).toBe(alpha);

    // A re-read still answering with the old name when this page's rename lands is dropped.
    let answer: (profiles: BackendProfile[]) => void = () => undefined;
    backend.on("list_profiles", () => new Promise<BackendProfile[]>((resolve) => (answer = resolve)));
    backend.on("update_profile", () => null);
    let reread: Promise<void> = Promise.resolve();
    act(() => {
      reread = ctx.reloadProfiles();
    });
    await act(() => ctx.updateProfile({ ...alpha, name: "Alpha Prime" }));
    await act(async () => {
      answer(stored);
      await reread;
    });
    expect(ctx.profiles.map((p) => p.name)).toEqual(["Alpha Prime"]);
  });
});
