// @vitest-environment jsdom
import { act, render, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanupPage, FakeBackend } from "../../../test-support/fake-backend";
import { build } from "../../../test-support/records";
import { GLOBAL_ADMIN, useGlobalFile } from "./use-global-file";
import { useWhitelist, WhitelistProvider, type WhitelistService } from "./WhitelistProvider";

const WL_PATH = "/srv/wl";
let wlService: WhitelistService | undefined;
function WlProbe() {
  wlService = useWhitelist();
  return null;
}

function wlBackend() {
  return new FakeBackend()
    .on("read_whitelist_data", () => build.whitelist({ allowed_cheaters: [" a ", "a", ""], players_no_check_win64: [], players_exclusive_join_win64: ["x"] }))
    .on("read_cosmetic_whitelist", () => ({ content: "1|1|1", exists: true }))
    .on("read_dynamic_config", () => {
      throw new Error("unreadable");
    })
    .on("save_whitelist_data", () => null)
    .on("save_cosmetic_whitelist", () => null)
    .on("save_dynamic_config", () => null);
}

describe("whitelist files service", () => {
  beforeEach(() => {
    wlService = undefined;
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(cleanupPage);

  async function mount(be: FakeBackend) {
    be.install();
    render(
      <WhitelistProvider installPath={WL_PATH}>
        <WlProbe />
      </WhitelistProvider>,
    );
    await waitFor(() => expect(wlService?.isLoaded).toBe(true));
  }

  it("loads normalised lists, a failed file as empty, and saves every file then the global ones", async () => {
    const be = wlBackend();
    await mount(be);
    expect(wlService!.data).toMatchObject({ allowed_cheaters: ["a"], cosmetic: "1|1|1", dynamic: "" });
    expect(wlService!.hasUnsavedChanges).toBe(false);

    act(() => wlService!.addId("players_no_check_win64", " 0002abc "));
    act(() => wlService!.addId("players_no_check_win64", "0002abc"));
    expect(wlService!.data.players_no_check_win64).toEqual(["0002abc"]);
    const order: string[] = [];
    act(() => {
      wlService!.registerGlobalSave("global-admin-whitelist", async () => void order.push("global"));
      wlService!.registerGlobalPendingChanges("global-admin-whitelist", () => [{ id: "g", action: "added", label: "g" }]);
    });
    expect(wlService!.getPendingChanges().map((c) => c.id)).toEqual(["wl-no-check-add-0002abc", "g"]);

    await act(() => wlService!.saveChanges());
    expect(be.callsOf("save_whitelist_data")[0]).toEqual({
      installPath: WL_PATH,
      data: { allowed_cheaters: ["a"], players_no_check_win64: ["0002abc"], players_exclusive_join_win64: ["x"] },
    });
    expect(be.callsOf("save_dynamic_config")[0]).toEqual({ installPath: WL_PATH, content: "" });
    expect(order).toEqual(["global"]);
    // Reloaded after the save.
    expect(be.callsOf("read_whitelist_data")).toHaveLength(2);
  });

  it("keeps a global edit dirty when its save fails, so the operator can retry", async () => {
    await mount(wlBackend());
    act(() => {
      wlService!.registerGlobalSave("global-dynamic-config", async () => {
        throw new Error("Failed to write file: disk full");
      });
      wlService!.markGlobalDirty("global-dynamic-config");
    });
    expect(wlService!.hasUnsavedChanges).toBe(true);
    await act(async () => {
      await expect(wlService!.saveChanges()).rejects.toThrow("disk full");
    });
    expect(wlService!.hasUnsavedChanges).toBe(true);
    act(() => wlService!.clearGlobalDirty("global-dynamic-config"));
    expect(wlService!.hasUnsavedChanges).toBe(false);
  });

  it("starts empty and clean when the lists cannot be read", async () => {
    await mount(
      new FakeBackend().on("read_whitelist_data", () => {
        throw new Error("Failed to read file '/srv/wl/x'");
      }),
    );
    expect(wlService!.data.allowed_cheaters).toEqual([]);
    expect(wlService!.hasUnsavedChanges).toBe(false);
  });
});

let wlGlobal: { value: string[]; setValue: (v: string[]) => void } | undefined;
function WlGlobalProbe({ group }: { group: string | null }) {
  wlGlobal = useGlobalFile(GLOBAL_ADMIN, group);
  return null;
}

describe("global group edits", () => {
  beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => undefined));
  afterEach(cleanupPage);

  it("survive the section closing, are saved to the group, and go when the source leaves the group", async () => {
    const be = wlBackend()
      .on("read_global_whitelist_data", () => ["g1"])
      .on("save_global_whitelist_data", () => null);
    be.install();
    const tree = (shown: boolean, group: string | null) => (
      <WhitelistProvider installPath={WL_PATH}>
        <WlProbe />
        {shown && <WlGlobalProbe group={group} />}
      </WhitelistProvider>
    );
    const view = render(tree(true, "pve"));
    await waitFor(() => expect(wlGlobal?.value).toEqual(["g1"]));
    act(() => wlGlobal!.setValue(["g1", "g2"]));
    expect(wlService!.hasUnsavedChanges).toBe(true);

    view.rerender(tree(false, "pve"));
    expect(wlService!.getPendingChanges().map((c) => c.id)).toEqual(["global-admin-add-g2"]);
    view.rerender(tree(true, "pve"));
    expect(wlGlobal!.value).toEqual(["g1", "g2"]);

    await act(() => wlService!.saveChanges());
    expect(be.callsOf("save_global_whitelist_data")).toEqual([{ groupName: "pve", ids: ["g1", "g2"] }]);
    await waitFor(() => expect(wlService!.hasUnsavedChanges).toBe(false));

    view.rerender(tree(true, null));
    await waitFor(() => expect(wlGlobal!.value).toEqual([]));
    expect(wlService!.getPendingChanges()).toEqual([]);
  });
});
