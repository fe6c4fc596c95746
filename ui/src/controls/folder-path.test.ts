import { describe, expect, it } from "vitest";
import { folderPathProblem } from "./folder-path";

describe("a typed folder path", () => {
  it.each(["", "C:\\ArkServers\\Cache", "d:/games", "\\\\nas\\share\\ark", "/srv/ark cache"])("%j is accepted", (p) =>
    expect(folderPathProblem(p)).toBeNull(),
  );
  it.each(["cache", "..\\cache", "C:cache", " /srv", "/srv\0x", "\\\\nas"])("%j is refused", (p) => expect(folderPathProblem(p)).not.toBeNull());
});
