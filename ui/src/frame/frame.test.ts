import { readFileSync, readdirSync, statSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { describe, expect, it } from "vitest";
import permissions from "../../permissions.json";
import { eosHint, normaliseEosStatus } from "./eos-status";
import { isMenuLocked } from "./menu-lock";
import { playerCountSummary } from "./player-count";
import { PAGES } from "./AppRoutes";
import { canonicalPath, navigationEntries, NOT_FOUND_FOLDER, routeFolder, ROUTES } from "./route-table";
import { splashDurationMs, splashProgress, SPLASH_TEXTS } from "./splash";
import { badgeFlagsFrom, DEFAULT_BADGE_FLAGS } from "./window-behavior";

describe("routes", () => {
  it.each([
    ["/", "/"],
    ["", "/"],
    ["/index.html", "/"],
    ["/players", "/players"],
    ["/players/", "/players"],
    ["/players.html", "/players"],
    ["/configure.html", "/configure"],
    ["/configure%2Ehtml", "/configure"],
    ["/%E0%A4%A", "/%E0%A4%A"],
    ["/unknown/thing", "/unknown/thing"],
  ])("canonicalPath(%j) is %j", (p, c) => expect(canonicalPath(p)).toBe(c));

  it("hides the menu entry of the current page", () => {
    const labels = navigationEntries("/players").map((r) => r.menuLabel);
    expect(labels).toEqual(["RCON Manager", "Auto-Update Sessions", "Crash Events", "Server Wipes", "Config Scheduler", "Event Scheduler"]);
    expect(navigationEntries("/")).toHaveLength(7);
  });

  it("gives every route its own document", () => {
    expect(new Set(ROUTES.map((r) => r.document)).size).toBe(ROUTES.length);
  });

  it("draws a page for every route, each from the folder of its route and nothing else", () => {
    expect(Object.keys(PAGES).sort()).toEqual(ROUTES.map((r) => r.path).sort());
    const pagesDir = join(__dirname, "..", "pages");
    const folders = readdirSync(pagesDir).filter((f) => statSync(join(pagesDir, f)).isDirectory());
    expect(folders.sort()).toEqual([...ROUTES.map((r) => routeFolder(r.path)), NOT_FOUND_FOLDER].sort());
    expect(readdirSync(pagesDir).filter((f) => !folders.includes(f))).toEqual([]);
    // Each page is imported from its own folder, so a page cannot borrow another route's folder.
    const routesFile = readFileSync(join(__dirname, "AppRoutes.tsx"), "utf8");
    for (const [path, Page] of Object.entries(PAGES))
      expect(routesFile, path).toContain(`import { ${Page.name} } from "../pages/${routeFolder(path)}/`);
  });

  // What two routes share lives in controls/ or services/: a route's folder is its own, and only the
  // route table (and tests of shared code) reach into one from outside.
  it("imports nothing from another route's folder", () => {
    const src = join(__dirname, "..");
    const files = (dir: string): string[] =>
      readdirSync(dir).flatMap((f) => (statSync(join(dir, f)).isDirectory() ? files(join(dir, f)) : /\.(tsx?|css)$/.test(f) ? [join(dir, f)] : []));
    const routeOf = (path: string) => {
      const [top, route] = relative(src, path).split("/");
      return top === "pages" ? route : null;
    };
    const imports = /(?:^|\n)\s*(?:import|export)\b[^"'`;]*?["']([^"']+)["']|\bimport\(\s*["']([^"']+)["']\s*\)|@import\s+(?:url\()?["']([^"']+)["']/g;
    const borrowed: string[] = [];
    for (const file of files(src)) {
      const own = routeOf(file);
      const name = relative(src, file);
      if (own === null && (name === "frame/AppRoutes.tsx" || /\.test\.tsx?$/.test(name))) continue;
      for (const m of readFileSync(file, "utf8").matchAll(imports)) {
        const spec = m[1] ?? m[2] ?? m[3];
        if (!spec.startsWith(".")) continue;
        const target = routeOf(resolve(dirname(file), spec));
        if (target !== null && target !== own) borrowed.push(`${name} imports ${spec}`);
      }
    }
    expect(borrowed).toEqual([]);
  });
});

describe("menu lock", () => {
  it.each([
    [false, "/", true, false],
    [true, "/", false, true],
    [false, "/configure", true, true],
    [false, "/configure", false, false],
    [false, "/players", true, false],
  ])("dialog %s on %s busy %s locked %s", (dialog, path, busy, locked) =>
    expect(isMenuLocked(dialog, path, busy)).toBe(locked),
  );
});

describe("EOS status", () => {
  it.each([
    ["Partial Outage", "partial_outage"],
    ["operational", "operational"],
    ["UNDER MAINTENANCE", "under_maintenance"],
    [{ MajorOutage: null }, "unknown"],
    [{ major_outage: {} }, "major_outage"],
    [{ operational: 1, partial_outage: 2 }, "unknown"],
    [null, "unknown"],
    [42, "unknown"],
  ])("normalises %j to %s", (s, key) => expect(normaliseEosStatus(s)).toBe(key));

  it("builds the hint line by line", () => {
    const hint = eosHint(
      {
        status: "Partial Outage",
        last_checked: 1_700_000_000,
        fetch_error: "timeout",
        affected_components: [{ name: "Lobby", status: "major_outage" }],
      },
      (d) => d.toISOString(),
    );
    expect(hint.split("\n")).toEqual([
      "Epic Online Services: Partial Outage",
      "Last Checked: 2023-11-14T22:13:20.000Z",
      "Error: timeout",
      "Affected Services:",
      "  - Lobby: Major Outage",
      "Click to view status page",
    ]);
    expect(eosHint({ status: "operational" }, String)).toBe("Epic Online Services: Operational");
  });
});

describe("player count badge", () => {
  it("counts only online servers", () => {
    const s = playerCountSummary([
      { name: "A", status: "Online", player: { playerCount: 5, maxPlayers: 70, isLoading: false } },
      { name: "B", status: "Offline", player: { playerCount: 3, maxPlayers: 10, isLoading: false } },
      { name: "C", status: "Starting" },
    ]);
    expect(s.text).toBe("5 Online");
    expect(s.hint).toBe("Players Online (5 total)\nA: 5/70 players");
  });
  it("says so when no server is online, and leaves out an unknown maximum", () => {
    expect(playerCountSummary([]).hint).toBe("Players Online (0 total)\nNo servers online");
    expect(playerCountSummary([{ name: "A", status: "Online" }]).hint).toBe("Players Online (0 total)\nA: 0 players");
  });
});

describe("splash", () => {
  it.each([
    [0, 0, SPLASH_TEXTS[0]],
    [1500, 50, SPLASH_TEXTS[7]],
    [2999, 100, SPLASH_TEXTS[13]],
    [5000, 100, SPLASH_TEXTS[13]],
  ])("at %d ms shows %d %% and %s", (t, pct, text) => expect(splashProgress(t)).toMatchObject({ percent: pct, text }));

  it("shows for the display time unless a shorter one was set before the page loaded", () => {
    const cases: [unknown, number][] = [
      [undefined, 3000],
      [150, 150],
      [0, 0],
      [-1, 3000],
      [9000, 3000],
      ["150", 3000],
    ];
    for (const [set, expected] of cases) {
      (globalThis as { vamSplashMs?: unknown }).vamSplashMs = set;
      expect(splashDurationMs()).toBe(expected);
    }
    delete (globalThis as { vamSplashMs?: unknown }).vamSplashMs;
    expect(splashProgress(0, 0)).toMatchObject({ percent: 100, text: SPLASH_TEXTS[13] });
  });
});

describe("badge settings", () => {
  it("shows all badges but the player count until the settings are read, then follows them", () => {
    expect(DEFAULT_BADGE_FLAGS).toMatchObject({ show_eos_badge: true, show_player_count_badge: false });
    const next = badgeFlagsFrom({ show_eos_badge: false, show_player_count_badge: true }, DEFAULT_BADGE_FLAGS);
    expect(next).toMatchObject({ show_eos_badge: false, show_player_count_badge: true, show_admin_badge: true });
  });
});

function sources(dir: string): string[] {
  return readdirSync(dir).flatMap((f) => {
    const p = join(dir, f);
    if (statSync(p).isDirectory()) return sources(p);
    return /\.tsx?$/.test(f) && !/\.test\./.test(f) ? [p] : [];
  });
}

describe("permission set", () => {
  it("grants the 168 operations once each to the main window only", () => {
    expect(permissions.granted).toHaveLength(168);
    expect(new Set(permissions.granted).size).toBe(168);
    expect(permissions.windows).toEqual(["main"]);
    expect(permissions.granted).not.toContain("plugin:process|exit");
    expect(permissions.granted.some((op) => op.startsWith("plugin:cli|"))).toBe(false);
  });

  it("leaves invoke to the window shell: pages call back-end commands through the command map", () => {
    const root = join(__dirname, "..");
    const offenders = sources(root)
      .filter((file) => !file.startsWith(join(root, "shell")))
      .filter((file) => /\binvoke\s*[<(]|shell\/invoke"/.test(readFileSync(file, "utf8")));
    expect(offenders).toEqual([]);
  });

  it("covers every shell operation the pages call", () => {
    const root = join(__dirname, "..");
    const used = new Set<string>();
    for (const file of sources(root)) {
      const text = readFileSync(file, "utf8");
      for (const m of text.matchAll(/"plugin:([a-z_]+)\|([a-z_]+)"/g)) used.add(`plugin:${m[1]}|${m[2]}`);
    }
    // Window operations are called through one helper with the operation name.
    const windowFile = readFileSync(join(root, "shell", "window.ts"), "utf8");
    for (const m of windowFile.matchAll(/this\.call(?:<[^>]+>)?\("([a-z_]+)"/g)) used.add(`plugin:window|${m[1]}`);
    expect(used.size).toBeGreaterThan(5);
    for (const op of used) expect(permissions.granted, op).toContain(op);
  });
});
