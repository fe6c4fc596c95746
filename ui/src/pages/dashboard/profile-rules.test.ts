import { describe, expect, it } from "vitest";
import {
  checkStepOne,
  creationRecord,
  DEFAULT_PATH_OPTIONS,
  EMPTY_FORM,
  installPathError,
  isValidInstallPath,
  newPathError,
  pathChangeNotes,
  pathChangeSteps,
  pathWarning,
  pathWarningSentences,
  profileNameError,
  sourceCandidates,
  stepTwoPasses,
  toggleOption,
} from "./profile-rules";

const PROFILES = [
  { uuid: "a", name: "my server", installPath: "C:\\Servers\\One" },
  { uuid: "b", name: "Beta", installPath: "/srv/beta" },
  { uuid: "c", name: "Unplaced", installPath: "" },
];

describe("profile names", () => {
  it.each([
    ["", "Profile name cannot be empty"],
    ["   ", "Profile name cannot be empty"],
    ["A", "Profile name must be at least 2 characters long"],
    [" A ", "Profile name must be at least 2 characters long"],
    ["x".repeat(51), "Profile name must be less than 50 characters"],
    ["Bad/Name", "Profile name can only contain letters, numbers, spaces, hyphens, underscores, and periods"],
    ["Ünïcode", "Profile name can only contain letters, numbers, spaces, hyphens, underscores, and periods"],
    ["My Server", "A profile with this name already exists"],
    ["  BETA ", "A profile with this name already exists"],
    ["x".repeat(50), null],
    ["Island-2_v1.0 PvE", null],
  ])("%j → %j", (name, message) => {
    expect(profileNameError(name, PROFILES)).toBe(message);
  });

  it("a rename does not count the profile itself, but another one in other letter case", () => {
    expect(profileNameError("Beta", PROFILES, "b")).toBeNull();
    expect(profileNameError("MY SERVER", PROFILES, "b")).toBe("A profile with this name already exists");
  });
});

describe("installation paths", () => {
  it.each([
    ["C:\\ArkServers\\New", true],
    ["d:/games/ark", true],
    ["/srv/new", true],
    ["servers", false],
    ["C:relative", false],
    ["", false],
    ["  ", false],
    ["c:\\servers\\one", false],
    [" /srv/beta ", false],
  ])("%j valid: %j", (path, valid) => {
    expect(isValidInstallPath(path, PROFILES)).toBe(valid);
  });

  it("names why a path is refused", () => {
    expect(installPathError("", PROFILES)).toBe("Installation path is required");
    expect(installPathError("/SRV/BETA", PROFILES)).toBe("This installation path is already in use by another profile");
    expect(installPathError("servers", PROFILES)).toBe("Please enter an absolute directory path");
  });

  it.each([
    ["C:\\ArkServers", [false, false]],
    ["/home/op/My Downloads/x", [true, true]],
    ["C:\\Windows\\TEMP\\x", [false, true]],
    ["/tmp/x", [false, false]],
    ["C:\\Users\\op\\AppData\\ark", [false, true]],
    ["/srv/my server", [true, false]],
  ])("%j: blank and flagged folder %j", (path, [blank, folder]) => {
    const w = pathWarning(path);
    expect([w.hasBlank, w.namesFlaggedFolder, w.suspicious]).toEqual([blank, folder, blank || folder]);
    if (w.suspicious) expect(pathWarningSentences(w)).toHaveLength(1 + Number(blank) + Number(folder));
  });
});

describe("the wizard's steps and record", () => {
  const form = { ...EMPTY_FORM, name: " New One ", installPath: " /srv/my new " };

  it("step one needs a good name, a good path and, for a suspicious path, the acknowledgement", () => {
    expect(checkStepOne(form, PROFILES)).toEqual({ nameError: null, pathValid: true, passes: false });
    expect(checkStepOne({ ...form, pathWarningAcknowledged: true }, PROFILES).passes).toBe(true);
    expect(checkStepOne({ ...form, name: "A", installPath: "rel" }, PROFILES)).toEqual({
      nameError: "Profile name must be at least 2 characters long",
      pathValid: false,
      passes: false,
    });
  });

  it("offers the profiles with a folder whose name is not the one typed, and needs one when copying", () => {
    expect(sourceCandidates(PROFILES, " Beta ").map((p) => p.uuid)).toEqual(["a"]);
    expect(sourceCandidates([PROFILES[2]], "x")).toEqual([]);
    expect(stepTwoPasses({ ...form, copyFromExisting: true })).toBe(false);
    expect(stepTwoPasses({ ...form, copyFromExisting: true, selectedSourceProfile: "b" })).toBe(true);
    expect(stepTwoPasses(form)).toBe(true);
  });

  it("sends the source and plugins only while copying from a chosen source", () => {
    const copying = { ...form, copyFromExisting: true, selectedSourceProfile: "b", copyPlugins: true };
    expect(creationRecord(copying, PROFILES)).toEqual({
      name: "New One",
      installPath: "/srv/my new",
      copyFromExisting: true,
      sourceProfilePath: "/srv/beta",
      sourceProfileUuid: "b",
      installArkApi: false,
      copyPlugins: true,
    });
    const unticked = creationRecord({ ...copying, copyFromExisting: false }, PROFILES);
    expect([unticked.copyPlugins, unticked.sourceProfileUuid, unticked.sourceProfilePath]).toEqual([false, undefined, undefined]);
  });
});

describe("the install-path change's options", () => {
  it("copying everything ticks and locks both copy rows; switching it off leaves them changeable", () => {
    const all = toggleOption({ ...DEFAULT_PATH_OPTIONS, copyConfigs: false }, "copyEntireInstall");
    expect(all).toEqual({ copyEntireInstall: true, copyConfigs: true, copyPlugins: true, installArkApi: false });
    expect(toggleOption(all, "copyConfigs")).toBe(all);
    expect(toggleOption(all, "copyPlugins")).toBe(all);
    const off = toggleOption(all, "copyEntireInstall");
    expect(off).toEqual({ copyEntireInstall: false, copyConfigs: true, copyPlugins: true, installArkApi: false });
    expect(toggleOption(off, "copyPlugins").copyPlugins).toBe(false);
  });

  it.each([
    [
      { copyEntireInstall: true, copyConfigs: true, copyPlugins: true, installArkApi: true },
      [
        "All files and folders will be copied from old to new location",
        "ArkAPI will be installed at the new location (may overwrite if already exists)",
        "Files at the old location will NOT be deleted",
      ],
    ],
    [
      { copyEntireInstall: false, copyConfigs: true, copyPlugins: true, installArkApi: true },
      [
        "Configuration files will be copied (GameUserSettings.ini, Game.ini, CommandLineArgs.json)",
        "ArkAPI plugins folder will be copied",
        "ArkAPI will be installed at the new location",
        "Files at the old location will NOT be deleted",
      ],
    ],
    [
      { copyEntireInstall: false, copyConfigs: false, copyPlugins: false, installArkApi: false },
      ["Existing configs at new location will be preserved, or defaults created if none exist", "Files at the old location will NOT be deleted"],
    ],
  ])("confirmation for %j", (options, steps) => {
    expect(pathChangeSteps(options)).toEqual(steps);
  });

  it("notes the SteamCMD install only when neither everything nor the configuration is copied", () => {
    const none = { ...DEFAULT_PATH_OPTIONS, copyConfigs: false };
    expect(pathChangeNotes(none).at(-1)).toBe("• If no server files exist at new location, you will need to install them using SteamCMD");
    expect(pathChangeNotes(none)[3]).toMatch(/PRESERVED/);
    expect(pathChangeNotes(DEFAULT_PATH_OPTIONS)).toHaveLength(5);
    expect(pathChangeNotes(DEFAULT_PATH_OPTIONS)[3]).toMatch(/OVERWRITE/);
  });

  it("refuses an empty or unchanged path", () => {
    expect(newPathError("  ", "/srv/a")).toBe("Installation path cannot be empty");
    expect(newPathError(" /srv/a ", "/srv/a")).toBe("New path must be different from current path");
    expect(newPathError("/srv/b", "/srv/a")).toBeNull();
    expect(newPathError("D:\\Servers\\B", "/srv/a")).toBeNull();
    expect(newPathError("servers/b", "/srv/a")).toBe("Please enter an absolute directory path");
  });
});
