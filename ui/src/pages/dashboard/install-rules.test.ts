import { describe, expect, it } from "vitest";
import { isOwnEvent } from "../../services/server-installation-flow";
import { bulkFailure, visibleCandidates } from "./BulkActions";
import { cacheSizeText } from "./InstallServerDialog";
import { verificationFailureText } from "./use-server-card";
import { build } from "../../test-support/records";

describe("installation and verification texts", () => {
  it.each([
    [2048, "2.0 GB"],
    [1024, "1024 MB"],
    [900, "900 MB"],
    [1536.4, "1.5 GB"],
  ])("a cache of %s MB reads %s", (mb, text) => expect(cacheSizeText(mb)).toBe(text));

  it.each([
    ["Error! App '2430930' state is 0x602 after update job.", "Server installation is corrupted. Please try reinstalling the server."],
    ["the files are corrupted", "Server installation is corrupted. Please try reinstalling the server."],
    ["SteamCMD timed out", "SteamCMD timed out"],
    ["", "Failed to verify server files"],
  ])("a verification failing with %j shows %j", (error, text) => expect(verificationFailureText(error)).toBe(text));

  it("takes events of its own path and those naming none", () => {
    expect(isOwnEvent({ installPath: "/srv/a" }, "/srv/a")).toBe(true);
    expect(isOwnEvent({}, "/srv/a")).toBe(true);
    expect(isOwnEvent({ installPath: "/srv/b" }, "/srv/a")).toBe(false);
    expect(isOwnEvent(null, "/srv/a")).toBe(false);
  });
});

describe("bulk dialogs", () => {
  const list = ["Alpha", "Beta", "alphabet"].map((name) => build.profile({ uuid: name, name }));
  it.each([
    ["", ["Alpha", "Beta", "alphabet"]],
    ["  ALP ", ["Alpha", "alphabet"]],
    ["zzz", []],
  ])("the search %j shows %j", (search, names) => expect(visibleCandidates(list, search).map((p) => p.name)).toEqual(names));

  it("reports a failed call or failed servers, and nothing otherwise", () => {
    expect(bulkFailure("Failed to start servers", null, "Command failed")).toEqual({ title: "Failed to start servers", description: "Command failed" });
    expect(bulkFailure("Failed to start servers", { failed: 1, errors: ["Alpha: executable missing"] })).toEqual({
      title: "Failed to start servers",
      description: "Alpha: executable missing",
    });
    expect(bulkFailure("Failed to stop servers", { failed: 0, errors: [] })).toBeNull();
  });
});
