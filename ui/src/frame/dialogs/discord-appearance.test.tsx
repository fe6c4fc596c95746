// @vitest-environment jsdom
import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { DEFAULT_DISCORD_APPEARANCE, type DiscordAppearanceValues } from "../../services/AlertService";
import { cleanupPage } from "../../test-support/fake-backend";
import { mergeTypeSettings } from "./alert-export";
import { DiscordAppearanceCard, plainPreview, sampleText } from "./DiscordAppearanceCard";

describe("per-type appearance settings", () => {
  it.each<[string, unknown, string, Record<string, unknown>, string | null]>([
    ["a first value", null, "server_online", { color: "#112233" }, '{"server_online":{"color":"#112233"}}'],
    ["unparsable text as empty", "{oops", "server_online", { footer_text: "F" }, '{"server_online":{"footer_text":"F"}}'],
    ["a value set to nothing removed", '{"server_online":{"color":"#1","footer_text":"F"}}', "server_online", { color: "" }, '{"server_online":{"footer_text":"F"}}'],
    ["an emptied type removed", '{"server_online":{"color":"#1"},"server_offline":{"color":"#2"}}', "server_online", { color: null }, '{"server_offline":{"color":"#2"}}'],
    ["the last entry as absent", '{"server_online":{"color":"#1"}}', "server_online", { color: undefined }, null],
  ])("merge %s", (_n, text, type, change, expected) => expect(mergeTypeSettings(text, type, change)).toBe(expected));

  it("fill the preview's samples and templates", () => {
    const now = new Date();
    expect(sampleText("server_stopping", { title: "{server_prefix} Down", message: "'{server_name}' stops.\n\n{reason}" }, now)).toEqual({
      title: "[ARK] Down",
      message: "'Example Server' stops.",
    });
    expect(sampleText("server_offline", undefined, now).title).toBe("❌ Server Offline");
    expect(plainPreview("Only: {message} {message}", { title: "T", message: "M$&" })).toBe("Only: M$& {message}");
  });
});

function Harness({ initial }: { initial: Partial<DiscordAppearanceValues> }) {
  const [record, setRecord] = useState<DiscordAppearanceValues>({ ...DEFAULT_DISCORD_APPEARANCE, custom_appearance_enabled: true, ...initial });
  return (
    <>
      <DiscordAppearanceCard record={record} edits={{}} disabled={false} onChange={(c) => setRecord((r) => Object.assign({}, r, c))} />
      <output data-testid="embed-settings">{String(record.embed_settings ?? "absent")}</output>
    </>
  );
}

describe("the Discord appearance card", () => {
  afterEach(cleanupPage);

  it("stops adding fields at 25 and stores them per type", () => {
    const fields = Array.from({ length: 24 }, (_, i) => ({ name: `n${i}`, value: "v", inline: true }));
    render(<Harness initial={{ embed_settings: JSON.stringify({ server_online: { fields } }) }} />);
    const add = screen.getByRole("button", { name: "Add Field" });
    expect(add.hasAttribute("disabled")).toBe(false);
    fireEvent.click(add);
    expect(screen.getByText("25/25")).toBeTruthy();
    expect(add.hasAttribute("disabled")).toBe(true);
    expect(JSON.parse(screen.getByTestId("embed-settings").textContent!).server_online.fields).toHaveLength(25);
  });

  it("previews with the fallback colour and footer, and hides an image that fails", () => {
    render(<Harness initial={{ webhook_avatar_url: "http://127.0.0.1:9/broken.png", embed_settings: JSON.stringify({ server_online: { footer_text: "" } }) }} />);
    const embed = screen.getByTestId("embed");
    expect(embed.style.borderLeftColor).toBe("rgb(88, 101, 242)");
    expect(embed.textContent).toContain("Kestrav's ARK: Reridore Ascended Server Manager");
    expect((screen.getByLabelText("Footer Text") as HTMLInputElement).value).toBe("Kestrav's ARK: Reridore Ascended Server Manager");
    const avatar = screen.getByAltText("Bot avatar");
    fireEvent.error(avatar);
    expect(screen.queryByAltText("Bot avatar")).toBeNull();

    fireEvent.change(screen.getByLabelText("Author Name"), { target: { value: "Ops" } });
    expect(screen.getByTestId("embed-settings").textContent).toBe('{"server_online":{"author_name":"Ops"}}');
    fireEvent.change(screen.getByLabelText("Author Name"), { target: { value: "" } });
    expect(screen.getByTestId("embed-settings").textContent).toBe("absent");
  });

  it("shows only the switch while custom appearance is off, keeping the stored settings", () => {
    render(<Harness initial={{ custom_appearance_enabled: false, embed_settings: '{"server_online":{"color":"#112233"}}' }} />);
    expect(screen.queryByText("Message Format")).toBeNull();
    expect(screen.getByTestId("embed-settings").textContent).toBe('{"server_online":{"color":"#112233"}}');
  });
});
