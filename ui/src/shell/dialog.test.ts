// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { cleanupPage, FakeBackend } from "../test-support/fake-backend";
import { askQuestion, NO_NATIVE_DIALOG, openFileDialog, openFolderDialog, saveFileDialog, setInPageDialogs, type InPageDialogRequest } from "./dialog";

const noNative = () => {
  throw new Error(NO_NATIVE_DIALOG);
};

describe("the shell's dialogs", () => {
  afterEach(cleanupPage);

  it("answer what the native dialog answered, with the arguments the shell expects", async () => {
    const replies: unknown[] = [["/a.json", "/b.json"], "/a.json", null, "/out.zip", true];
    const backend = new FakeBackend()
      .on("plugin:dialog|open", () => replies.shift())
      .on("plugin:dialog|save", () => replies.shift())
      .on("plugin:dialog|ask", () => replies.shift())
      .install();
    const filters = [{ name: "JSON", extensions: ["json"] }];
    expect(await openFileDialog({ title: "Import", multiple: true, filters })).toEqual(["/a.json", "/b.json"]);
    expect(await openFileDialog({ title: "Import" })).toBe("/a.json");
    expect(await openFileDialog({ multiple: true })).toBeNull();
    expect(await saveFileDialog({ title: "Export", defaultPath: "backup.zip" })).toBe("/out.zip");
    expect(await askQuestion({ title: "Restart?", kind: "warning", message: "Sure?" })).toBe(true);
    expect(backend.callsOf("plugin:dialog|open")[0]).toEqual({ directory: false, multiple: true, title: "Import", defaultPath: "", filters });
    expect(backend.callsOf("plugin:dialog|save")[0]).toEqual({ title: "Export", defaultPath: "backup.zip", filters: [] });
    expect(backend.callsOf("plugin:dialog|ask")[0]).toEqual({ title: "Restart?", kind: "warning", message: "Sure?", okLabel: "Yes", cancelLabel: "No" });
  });

  it("ask in the page when the shell has no native dialog, and never answer by themselves", async () => {
    new FakeBackend().on("plugin:dialog|open", noNative).on("plugin:dialog|save", noNative).on("plugin:dialog|ask", noNative).install();
    const asked: InPageDialogRequest[] = [];
    const off = setInPageDialogs((r) => {
      asked.push(r);
      if (r.kind === "ask") r.resolve(true);
      else if (r.kind === "open") r.resolve(["/typed/one.json", "/typed/two.json"]);
      else r.resolve(r.kind === "save" ? "/typed/out.zip" : null);
    });
    expect(await askQuestion({ title: "Remove?", message: "Sure?", okLabel: "Remove" })).toBe(true);
    expect(await openFileDialog({ multiple: true })).toEqual(["/typed/one.json", "/typed/two.json"]);
    expect(await openFileDialog()).toBe("/typed/one.json");
    expect(await saveFileDialog({ defaultPath: "out.zip" })).toBe("/typed/out.zip");
    expect(await openFolderDialog({ title: "Folder" })).toBeNull();
    expect(asked.map((r) => r.kind)).toEqual(["ask", "open", "open", "save", "folder"]);
    expect(asked[0].options).toMatchObject({ title: "Remove?", message: "Sure?", okLabel: "Remove" });
    off();
    // With nothing in the page to ask either, the caller learns it; nothing is answered.
    await expect(askQuestion({ title: "t", message: "m" })).rejects.toMatch(/^No dialog can be shown/);
  });

  it("ask the shell once which dialogs it has, and show the page's own at once for the others", async () => {
    const backend = new FakeBackend()
      .on("plugin:dialog|native", () => ({ ask: false, open: false, save: true }))
      .on("plugin:dialog|save", () => "/native/out.zip")
      .install();
    const asked: InPageDialogRequest[] = [];
    const off = setInPageDialogs((r) => {
      asked.push(r);
      if (r.kind === "ask") r.resolve(false);
      else if (r.kind === "folder") r.resolve("/typed");
    });
    expect(await askQuestion({ title: "Restart?", message: "Sure?" })).toBe(false);
    expect(await openFolderDialog({ title: "Folder" })).toBe("/typed");
    expect(await askQuestion({ title: "Again?", message: "Sure?" })).toBe(false);
    expect(await saveFileDialog({ defaultPath: "out.zip" })).toBe("/native/out.zip");
    off();
    expect(asked.map((r) => r.kind)).toEqual(["ask", "folder", "ask"]);
    expect(backend.calls.map((c) => c.command)).toEqual(["plugin:dialog|native", "plugin:dialog|save"]);
  });

  it("try the shell's dialog while it cannot say which it has, and ask it again next time", async () => {
    let probes = 0;
    const backend = new FakeBackend()
      .on("plugin:dialog|native", () => {
        if (++probes === 1) throw new Error("the page server is restarting");
        return { ask: true, open: true, save: true };
      })
      .on("plugin:dialog|ask", () => true)
      .install();
    expect(await askQuestion({ title: "Restart?", message: "Sure?" })).toBe(true);
    expect(await askQuestion({ title: "Again?", message: "Sure?" })).toBe(true);
    expect(await askQuestion({ title: "Once more?", message: "Sure?" })).toBe(true);
    expect(backend.calls.map((c) => c.command)).toEqual([
      "plugin:dialog|native",
      "plugin:dialog|ask",
      "plugin:dialog|native",
      "plugin:dialog|ask",
      "plugin:dialog|ask",
    ]);
  });

  it("pass other failures on unchanged", async () => {
    new FakeBackend()
      .on("plugin:dialog|save", () => {
        throw new Error("Failed to open the save chooser: the window shell has stopped");
      })
      .install();
    await expect(saveFileDialog()).rejects.toBe("Failed to open the save chooser: the window shell has stopped");
  });
});
