// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { IniContent } from "../ini-model";
import { ConfigSearchProvider, useConfigSearch, type ConfigSearchService } from "./ConfigSearchProvider";
import { HIGHLIGHT_CLASS, navigateToSetting } from "./navigate";
import { parseSearchRegistry, TAB_REGISTRIES } from "./registries";
import { NOTHING_FOUND, SearchPalette, START_TYPING } from "./SearchPalette";
import { RegistrySearchRegistrar } from "./SearchRegistrars";
import { customIniItems, filteredItems, keyWords, withItems, type NavigationTarget, type SearchableItem } from "./search-model";

const item = (id: string, more: Partial<SearchableItem> = {}): SearchableItem => ({ id, label: id, tab: "general", section: "S", ...more });

describe("filteredItems", () => {
  const items = [
    item("rconPort", { label: "RCON Port", description: "The TCP port for remote console", keywords: ["RCONPort"] }),
    item("sessionName", { label: "Session Name", keywords: ["server name", "title"] }),
    item("xp", { label: "XP Multiplier", description: "Scales all experience" }),
  ];
  it.each([
    ["", []],
    ["   ", []],
    ["rcon", ["rconPort"]],
    ["RCON", ["rconPort"]],
    ["remote CONSOLE", ["rconPort"]],
    ["title", ["sessionName"]],
    ["name", ["sessionName"]],
    ["EXPERIENCE", ["xp"]],
    ["console ", []],
    ["zzzz", []],
  ])("%j finds %j", (term, ids) => {
    expect(filteredItems(items, term).map((i) => i.id)).toEqual(ids);
  });
});

describe("registration", () => {
  it("replaces an item of a known id and moves it to the end", () => {
    const m = withItems(new Map(), [item("a"), item("b", { tab: "dino" }), item("c"), item("b", { tab: "rules" })]);
    expect([...m.keys()]).toEqual(["a", "c", "b"]);
    expect(m.get("b")?.tab).toBe("rules");
  });

  it("keeps the later tab's entry of an id two registries list", () => {
    const m = withItems(new Map(), TAB_REGISTRIES.flat());
    expect(m.get("allowCaveBuildingPvE")?.tab).toBe("rules");
    expect(m.get("disableWeatherFog")?.tab).toBe("environment");
    expect(m.get("overrideStructurePlatformPrevention")?.tab).toBe("structures");
  });

  it("names catalogue ids and leaves out entries with no setting behind them", () => {
    const ids = new Set(TAB_REGISTRIES.flat().map((i) => i.id));
    for (const id of ["bDisableDinoTaming", "bDisableDinoRiding", "bDisableDinoBreeding", "AdminListURL", "UpdateAllowedCheatersInterval"]) expect(ids).toContain(id);
    for (const id of [
      "disableDinoTaming",
      "useSingleplayerSettings",
      "destroyUnconnectedWaterPipes",
      "allowSharedConnections",
      "nogInvisibleCheckEnableProximityRadius",
      "allowIntegratedSPlusStructures",
      "adminListUrl",
    ])
      expect(ids).not.toContain(id);
  });

  it.each([
    [{ sections: [] }, /no tab/],
    [{ tab: "general", sections: [{ items: [] }] }, /no section title/],
    [{ tab: "general", sections: [{ section: "S", items: [{ id: "a" }] }] }, /\(a\): no id or label/],
    [{ tab: "general", sections: [{ section: "S", items: [{ id: "a", label: "A", keywords: ["x", ""] }] }] }, /keywords/],
  ])("refuses a malformed registry file %#", (raw, why) => {
    expect(() => parseSearchRegistry(raw, "t")).toThrow(why);
  });
});

describe("custom INI items", () => {
  const content: IniContent = {
    game_user_settings: {
      content: "",
      sections: [
        { name: "ServerSettings", settings: { RCONPort: ["27020"] } },
        { name: "sessionsettings", settings: { SessionName: ["x"] } },
        { name: "/Script/My Plugin.Config", settings: { MaxTamedDinos: ["5", "6"], EmptyKey: [""] } },
      ],
    },
    game_ini: {
      content: "",
      sections: [
        { name: "/script/shootergame.shootergamemode", settings: { a: ["1"] } },
        { name: "MyPlugin", settings: { Enabled: ["True"] } },
      ],
    },
  };
  const items = customIniItems(content);
  const byId = new Map(items.map((i) => [i.id, i]));

  it("leaves out the sections the page edits itself, without regard to case", () => {
    expect(items.map((i) => i.label)).toEqual(["/Script/My Plugin.Config", "MaxTamedDinos", "EmptyKey", "MyPlugin", "Enabled"]);
  });

  it("percent-encodes section and key in the ids", () => {
    expect([...byId.keys()]).toEqual([
      "custom-ini-section|GameUserSettings|%2FScript%2FMy%20Plugin.Config",
      "custom-ini|GameUserSettings|%2FScript%2FMy%20Plugin.Config|MaxTamedDinos",
      "custom-ini|GameUserSettings|%2FScript%2FMy%20Plugin.Config|EmptyKey",
      "custom-ini-section|Game|MyPlugin",
      "custom-ini|Game|MyPlugin|Enabled",
    ]);
  });

  it("describes sections and keys with the first value", () => {
    const section = byId.get("custom-ini-section|GameUserSettings|%2FScript%2FMy%20Plugin.Config")!;
    expect(section).toMatchObject({
      description: "Custom section in GameUserSettings.ini with 2 key(s)",
      section: "Custom GameUserSettings.ini",
      accordionValue: "custom-gus",
      tab: "general",
    });
    expect(section.keywords).toEqual(["/Script/My Plugin.Config", "custom", "ini", "gameusersettings", "gus", "Script", "My Plugin", "Config"]);
    const key = byId.get("custom-ini|GameUserSettings|%2FScript%2FMy%20Plugin.Config|MaxTamedDinos")!;
    expect(key.description).toBe("/Script/My Plugin.Config → MaxTamedDinos = 5");
    expect(key.section).toBe("Custom GameUserSettings.ini › /Script/My Plugin.Config");
    expect(key.keywords).toEqual(["MaxTamedDinos", "/Script/My Plugin.Config", "custom", "ini", "gameusersettings", "gus", "5", "max", "tamed", "dinos"]);
    expect(byId.get("custom-ini|GameUserSettings|%2FScript%2FMy%20Plugin.Config|EmptyKey")!.description).toBe("/Script/My Plugin.Config → EmptyKey");
    const gameKey = byId.get("custom-ini|Game|MyPlugin|Enabled")!;
    expect(gameKey).toMatchObject({ section: "Custom Game.ini › MyPlugin", accordionValue: "custom-gameini", description: "MyPlugin → Enabled = True" });
    expect(byId.get("custom-ini-section|Game|MyPlugin")!.description).toBe("Custom section in Game.ini with 1 key(s)");
  });

  it("is found by the section name in lower case and by the value", () => {
    expect(filteredItems(items, "myplugin").map((i) => i.id)).toContain("custom-ini|Game|MyPlugin|Enabled");
    expect(filteredItems(items, "true").map((i) => i.id)).toEqual(["custom-ini|Game|MyPlugin|Enabled"]);
  });

  it.each([
    ["MaxTamedDinos", ["max", "tamed", "dinos"]],
    ["RCONPort", ["rcon", "port"]],
    ["bUseX2", ["b", "use", "x2"]],
    ["lower", ["lower"]],
  ])("splits %s into its words", (key, words) => {
    expect(keyWords(key)).toEqual(words);
  });
});

describe("navigation to a setting", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.useRealTimers();
    document.body.innerHTML = "";
  });

  // A section whose header toggle opens it and draws its field.
  function fixture(open = false) {
    document.body.innerHTML = `
      <div class="area"><div class="settings-accordion-item" data-state="${open ? "open" : "closed"}">
        <div data-accordion-value="logging"><button aria-expanded="${open}">Logging</button></div>
        ${open ? '<div data-setting-id="adminLogging">field</div>' : ""}
      </div></div>`;
    const button = document.querySelector("button")!;
    const clicks = vi.fn(() => {
      const item = document.querySelector(".settings-accordion-item")!;
      item.setAttribute("data-state", "open");
      item.insertAdjacentHTML("beforeend", '<div data-setting-id="adminLogging">field</div>');
    });
    button.addEventListener("click", clicks);
    return clicks;
  }
  const pulsing = () => document.querySelector(`[data-setting-id="adminLogging"]`)?.classList.contains(HIGHLIGHT_CLASS) ?? false;

  it.each([
    // tab changed, with section: open at 200 ms, find at 400, pulse from 500 to 3500
    ["another tab", "rules", 200, 400],
    ["the same tab", "general", 50, 150],
  ])("on %s opens the section and pulses the setting at their delays", (_name, current, openAt, findAt) => {
    const clicks = fixture();
    const setTab = vi.fn();
    navigateToSetting({ tab: "general", id: "adminLogging", accordionValue: "logging" }, { currentTab: current, setTab, root: document });
    expect(setTab).toHaveBeenCalledTimes(current === "general" ? 0 : 1);
    vi.advanceTimersByTime(openAt - 1);
    expect(clicks).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(clicks).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(findAt - openAt + 99);
    expect(pulsing()).toBe(false);
    vi.advanceTimersByTime(1);
    expect(pulsing()).toBe(true);
    vi.advanceTimersByTime(2999);
    expect(pulsing()).toBe(true);
    vi.advanceTimersByTime(1);
    expect(pulsing()).toBe(false);
  });

  it.each([
    ["another tab", "rules", 200],
    ["the same tab", "general", 50],
  ])("without a section on %s looks for the setting after %s then %i ms", (_name, current, findAt) => {
    fixture(true);
    navigateToSetting({ tab: "general", id: "adminLogging" }, { currentTab: current, setTab: () => undefined, root: document });
    vi.advanceTimersByTime(findAt + 99);
    expect(pulsing()).toBe(false);
    vi.advanceTimersByTime(1);
    expect(pulsing()).toBe(true);
  });

  it("leaves an open section open", () => {
    const clicks = fixture(true);
    navigateToSetting({ tab: "general", id: "adminLogging", accordionValue: "logging" }, { currentTab: "general", setTab: () => undefined, root: document });
    vi.advanceTimersByTime(4000);
    expect(clicks).not.toHaveBeenCalled();
  });

  it("selects a custom key's section row first, then finds the key", () => {
    document.body.innerHTML = `<div data-setting-id="custom-ini-section|Game|MyPlugin">MyPlugin</div>`;
    const row = document.querySelector<HTMLElement>("div")!;
    row.addEventListener("click", () => row.insertAdjacentHTML("afterend", '<div data-setting-id="custom-ini|Game|MyPlugin|Enabled">Enabled</div>'));
    navigateToSetting({ tab: "general", id: "custom-ini|Game|MyPlugin|Enabled" }, { currentTab: "general", setTab: () => undefined, root: document });
    vi.advanceTimersByTime(50);
    const key = () => document.querySelector(`[data-setting-id="custom-ini|Game|MyPlugin|Enabled"]`);
    expect(key()).not.toBeNull();
    vi.advanceTimersByTime(149 + 100);
    expect(key()!.classList.contains(HIGHLIGHT_CLASS)).toBe(false);
    vi.advanceTimersByTime(1);
    expect(key()!.classList.contains(HIGHLIGHT_CLASS)).toBe(true);
  });

  it("prefers the element id over a data-setting-id and scrolls the area to 120 px below its top", () => {
    document.body.innerHTML = `<div class="area"><div data-setting-id="port">other</div><div id="port">own</div></div>`;
    const area = document.querySelector<HTMLElement>(".area")!;
    Object.defineProperty(area, "scrollHeight", { value: 2000 });
    Object.defineProperty(area, "clientHeight", { value: 500 });
    area.scrollTop = 300;
    area.getBoundingClientRect = () => ({ top: 100 }) as DOMRect;
    const own = document.getElementById("port")!;
    own.getBoundingClientRect = () => ({ top: 700 }) as DOMRect;
    const scrollTo = vi.fn();
    area.scrollTo = scrollTo as unknown as typeof area.scrollTo;
    navigateToSetting({ tab: "general", id: "port" }, { currentTab: "general", setTab: () => undefined, root: document, contentArea: () => area });
    vi.advanceTimersByTime(150);
    expect(own.classList.contains(HIGHLIGHT_CLASS)).toBe(true);
    expect(document.querySelector("[data-setting-id=port]")!.classList.contains(HIGHLIGHT_CLASS)).toBe(false);
    expect(scrollTo).toHaveBeenCalledWith({ top: 300 + 700 - 100 - 120, behavior: "smooth" });
  });
});

describe("search palette", () => {
  // jsdom lacks what the palette component measures with; both are taken back after each case so
  // that no other file sees them.
  const ownScrollIntoView = Object.getOwnPropertyDescriptor(Element.prototype, "scrollIntoView");
  function stubMeasuring() {
    if (typeof ResizeObserver === "undefined")
      vi.stubGlobal(
        "ResizeObserver",
        class {
          observe() {}
          unobserve() {}
          disconnect() {}
        },
      );
    if (!ownScrollIntoView) Element.prototype.scrollIntoView = () => undefined;
  }
  function unstubMeasuring() {
    vi.unstubAllGlobals();
    if (!ownScrollIntoView) delete (Element.prototype as Partial<Element>).scrollIntoView;
  }
  let search: ConfigSearchService | undefined;
  function Probe() {
    search = useConfigSearch();
    return null;
  }
  const onNavigate = vi.fn<(t: NavigationTarget) => void>();
  beforeEach(() => {
    stubMeasuring();
    vi.useFakeTimers();
    onNavigate.mockReset();
    render(
      <ConfigSearchProvider>
        <Probe />
        <RegistrySearchRegistrar />
        <SearchPalette onNavigate={onNavigate} />
      </ConfigSearchProvider>,
    );
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    unstubMeasuring();
  });
  const ctrlK = () => act(() => void fireEvent.keyDown(window, { key: "k", ctrlKey: true }));
  const input = () => screen.getByPlaceholderText("Search settings...");
  const type = (text: string) => act(() => void fireEvent.change(input(), { target: { value: text } }));

  it("hands the term to the search 300 ms after the last keystroke, showing that it searches meanwhile", () => {
    ctrlK();
    expect(screen.getByText(START_TYPING)).toBeTruthy();
    type("rc");
    act(() => void vi.advanceTimersByTime(200));
    type("rcon");
    act(() => void vi.advanceTimersByTime(299));
    expect(search!.searchTerm).toBe("");
    expect(screen.getByText("Searching...")).toBeTruthy();
    act(() => void vi.advanceTimersByTime(1));
    expect(search!.searchTerm).toBe("rcon");
    expect(screen.queryByText("Searching...")).toBeNull();
    expect(screen.getByText("RCON Port")).toBeTruthy();
    expect(screen.getByText("General")).toBeTruthy();
    type("zzzz");
    act(() => void vi.advanceTimersByTime(300));
    expect(screen.getByText(NOTHING_FOUND)).toBeTruthy();
  });

  it("is worked by keyboard: Ctrl+K, arrows and Enter choose, and the choice clears the search", () => {
    ctrlK();
    type("rcon");
    act(() => void vi.advanceTimersByTime(300));
    const second = search!.filteredItems[1];
    act(() => void fireEvent.keyDown(input(), { key: "ArrowDown" }));
    act(() => void fireEvent.keyDown(input(), { key: "Enter" }));
    expect(onNavigate).toHaveBeenCalledWith({ tab: second.tab, id: second.id, accordionValue: second.accordionValue });
    expect(search!.isSearchOpen).toBe(false);
    expect(search!.searchTerm).toBe("");
    ctrlK();
    expect((input() as HTMLInputElement).value).toBe("");
  });

  it("closes with Ctrl+K a second time or Escape, forgetting the term", () => {
    ctrlK();
    type("dino");
    act(() => void vi.advanceTimersByTime(300));
    ctrlK();
    expect(search!.isSearchOpen).toBe(false);
    expect(search!.searchTerm).toBe("");
    ctrlK();
    expect((input() as HTMLInputElement).value).toBe("");
    act(() => void fireEvent.keyDown(input(), { key: "Escape" }));
    expect(search!.isSearchOpen).toBe(false);
  });
});
