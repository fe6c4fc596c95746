// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanupPage, FakeBackend } from "../test-support/fake-backend";
import { GlobalGroupsStore } from "./global-groups";

describe("global groups", () => {
  afterEach(cleanupPage);

  it("reads the list once for views that arrive together, and keeps it when a later read fails", async () => {
    let fail = false;
    const be = new FakeBackend()
      .on("list_global_groups", () => {
        if (fail) throw new Error("Failed to read directory '/x': gone");
        return [{ name: "pvp", path: "/x/pvp" }];
      })
      .install();
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const store = new GlobalGroupsStore();
    store.ensureLoaded();
    store.ensureLoaded();
    await store.refresh();
    expect(be.callsOf("list_global_groups")).toHaveLength(1);
    expect(store.get()).toEqual({ groups: [{ name: "pvp", path: "/x/pvp" }], isLoading: false });

    fail = true;
    await store.refresh();
    expect(store.get()).toEqual({ groups: [{ name: "pvp", path: "/x/pvp" }], isLoading: false });
    expect(console.error).toHaveBeenCalledWith("Failed to load global groups:", "Failed to read directory '/x': gone");
    store.ensureLoaded();
    expect(be.callsOf("list_global_groups")).toHaveLength(2);
  });
});
