// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { askQuestion, NO_NATIVE_DIALOG, openFileDialog, saveFileDialog } from "../shell";
import { cleanupPage, FakeBackend } from "../test-support/fake-backend";
import { InPageDialogs } from "./InPageDialogs";

const noNative = () => {
  throw new Error(NO_NATIVE_DIALOG);
};

describe("the page's own dialogs", () => {
  afterEach(cleanupPage);

  it("ask the question with its title, message and labels, one at a time", async () => {
    new FakeBackend().on("plugin:dialog|ask", noNative).install();
    render(<InPageDialogs />);
    let first: Promise<boolean> = Promise.resolve(false);
    let second: Promise<boolean> = Promise.resolve(false);
    act(() => {
      first = askQuestion({ title: "Restart?", message: "Line one\nLine two", okLabel: "Restart", cancelLabel: "Later" });
      second = askQuestion({ title: "Again?", message: "m" });
    });
    const dialog = await screen.findByRole("dialog", { name: "Restart?" });
    expect(dialog.textContent).toContain("Line one\nLine two");
    expect(screen.queryByRole("dialog", { name: "Again?" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Later" }));
    expect(await first).toBe(false);
    await screen.findByRole("dialog", { name: "Again?" });
    fireEvent.click(screen.getByRole("button", { name: "Yes" }));
    expect(await second).toBe(true);
  });

  it("take a typed path for the choosers, several for a multiple choice, none when cancelled", async () => {
    new FakeBackend().on("plugin:dialog|open", noNative).on("plugin:dialog|save", noNative).install();
    render(<InPageDialogs />);
    let picked: Promise<string[] | null> = Promise.resolve(null);
    act(() => {
      picked = openFileDialog({ title: "Import Files", multiple: true, filters: [{ name: "JSON", extensions: ["json"] }] });
    });
    const field = await screen.findByLabelText("File paths, one per line");
    expect(screen.getByText("JSON (*.json)")).toBeTruthy();
    expect((screen.getByRole("button", { name: "Choose" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(field, { target: { value: " /srv/a.json \n\n/srv/b.json" } });
    fireEvent.click(screen.getByRole("button", { name: "Choose" }));
    expect(await picked).toEqual(["/srv/a.json", "/srv/b.json"]);

    let saved: Promise<string | null> = Promise.resolve("x");
    act(() => {
      saved = saveFileDialog({ title: "Export", defaultPath: "/srv/out.zip" });
    });
    expect(((await screen.findByLabelText("File path")) as HTMLInputElement).value).toBe("/srv/out.zip");
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(await saved).toBeNull();
  });
});
