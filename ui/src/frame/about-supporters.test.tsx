// @vitest-environment jsdom
import * as Tooltip from "@radix-ui/react-tooltip";
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { readSupportersCache, shownTesters, SUPPORTERS_CACHE_KEY, supportersFrom } from "../services/supporters";
import { SupportersProvider } from "../services/SupportersProvider";
import { VersionProvider } from "../services/VersionProvider";
import type { SupportersData } from "../shell/contract";
import { cleanupPage, FakeBackend } from "../test-support/fake-backend";
import { build } from "../test-support/records";
import { AboutDialog } from "./AboutDialog";

const WAIT = { timeout: 5000 };

describe("beta testers", () => {
  it("sorts by the shown name and hints the user name only where it differs", () => {
    const testers = [
      { discord_username: "zed", display_name: "Ábel" },
      { discord_username: "carol", display_name: "" },
      { discord_username: "bob", display_name: "bob" },
      { discord_username: "amy", display_name: "  " },
    ];
    expect(shownTesters(testers, "en").map((t) => [t.name, t.hint])).toEqual([
      ["Ábel", "@zed"],
      ["amy", null],
      ["bob", null],
      ["carol", null],
    ]);
  });

  it.each([
    ["absent", null],
    ["unreadable", "{nope"],
    ["not an object", "[1,2]"],
  ])("reads a cache that is %s as empty lists", (_, stored) => {
    const storage = { getItem: () => stored };
    expect(readSupportersCache(storage)).toEqual({ betaTesters: [], donatorSupporters: [] });
  });

  it("keeps the good entries of a list and empties a missing one", () => {
    expect(supportersFrom({ BETA_TESTERS: [{ discord_username: "a" }, { nope: 1 }, null] })).toEqual({ betaTesters: [{ discord_username: "a", display_name: "" }], donatorSupporters: [] });
    expect(supportersFrom(null)).toBeNull();
  });
});

describe("about dialog on the fake back end", () => {
  let backend: FakeBackend;
  let cachedReply: SupportersData | null;

  beforeEach(() => {
    window.localStorage.clear();
    cachedReply = null;
    backend = new FakeBackend()
      .install()
      .on("get_current_app_version", () => "2.3.4")
      .on("check_for_app_update", () => build.appUpdate({ current_version: "2.3.4" }))
      .on("get_cached_supporters_data", () => cachedReply);
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
  });
  afterEach(cleanupPage);

  const mount = () =>
    render(
      <Tooltip.Provider delayDuration={0}>
        <SupportersProvider>
          <VersionProvider>
            <AboutDialog open onOpenChange={() => undefined} />
          </VersionProvider>
        </SupportersProvider>
      </Tooltip.Provider>,
    );
  const chips = () => screen.queryAllByTestId("beta-tester").map((c) => c.textContent);

  it("shows the cached testers at once when nothing was fetched, then the fetched and pushed ones", async () => {
    window.localStorage.setItem(SUPPORTERS_CACHE_KEY, JSON.stringify({ BETA_TESTERS: [{ discord_username: "old" }] }));
    mount();
    expect(chips()).toEqual(["old"]);
    await screen.findByText("v2.3.4", {}, WAIT);
    await waitFor(() => expect(backend.callsOf("get_cached_supporters_data")).toHaveLength(1), WAIT);
    expect(chips()).toEqual(["old"]);

    await waitFor(() => expect(backend.listening).toBe(true), WAIT);
    backend.emit("supporters_updated", { VERSION: "2", BETA_TESTERS: [{ discord_username: "nia", display_name: "Nia" }, { discord_username: "ben", display_name: "" }], DONATOR_SUPPORTERS: [] });
    await waitFor(() => expect(chips()).toEqual(["ben", "Nia"]), WAIT);
    expect(JSON.parse(window.localStorage.getItem(SUPPORTERS_CACHE_KEY)!).BETA_TESTERS).toHaveLength(2);
  });

  it("replaces the cache with the back end's answer and hides an empty list", async () => {
    window.localStorage.setItem(SUPPORTERS_CACHE_KEY, JSON.stringify({ BETA_TESTERS: [{ discord_username: "old" }] }));
    cachedReply = { VERSION: "3", BETA_TESTERS: [], DONATOR_SUPPORTERS: [] };
    mount();
    await waitFor(() => expect(chips()).toEqual([]), WAIT);
    expect(screen.queryByText("Beta Testers")).toBeNull();
    expect(screen.getAllByRole("link").map((a) => a.textContent)).toEqual([
      expect.stringContaining("Official Site"),
      expect.stringContaining("GitHub"),
      expect.stringContaining("Documentation"),
      expect.stringContaining("Discord"),
    ]);
  });

  it("hovering a renamed tester names the user", async () => {
    cachedReply = { VERSION: "3", BETA_TESTERS: [{ discord_username: "nia", display_name: "Nia" }], DONATOR_SUPPORTERS: [] };
    mount();
    const chip = await screen.findByText("Nia", {}, WAIT);
    fireEvent.focus(chip);
    expect((await screen.findAllByText("@nia", {}, WAIT)).length).toBeGreaterThan(0);
  });
});
