// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { cleanupPage, FakeBackend } from "../../../test-support/fake-backend";
import { INI_CATALOGUE } from "../catalogue";
import { IniProvider, useIni, type IniService } from "../IniProvider";
import { MapSpawnerEditor } from "./MapSpawnerEditor";
import { SPAWNER_KEYS } from "./spawner-codec";

const SPAWNER_WAIT = { timeout: 10_000 };
const SPAWNER_SECTION = "/Script/ShooterGame.ShooterGameMode";
const SPAWNER_BEACH = '(NPCSpawnEntriesContainerClassString="Beach_C",NPCSpawnEntries=((AnEntryName="Rexes",EntryWeight=1.0,NPCsToSpawnStrings=("Rex_C"))),NPCSpawnLimits=())';
const SPAWNER_SWAMP = '(NPCSpawnEntriesContainerClassString="Swamp_C",NPCSpawnEntries=((NPCsToSpawnStrings=("Sarco_C"))),NPCSpawnLimits=((NPCClassString="Sarco_C")))';

let spawnerIni: IniService | undefined;
function SpawnerProbe() {
  spawnerIni = useIni();
  return null;
}

async function mountSpawner() {
  new FakeBackend()
    .on("read_ini_files_raw", () => ({
      game_user_settings: { content: "", sections: [{ name: "ServerSettings", settings: {} }] },
      game_ini: { content: "", sections: [{ name: SPAWNER_SECTION, settings: { [SPAWNER_KEYS.add]: [SPAWNER_BEACH], [SPAWNER_KEYS.subtract]: [SPAWNER_SWAMP] } }] },
    }))
    .install();
  render(
    <IniProvider installPath="/srv/s" catalogue={INI_CATALOGUE}>
      <SpawnerProbe />
      <MapSpawnerEditor />
    </IniProvider>,
  );
  await waitFor(() => expect(spawnerIni?.isLoaded).toBe(true), SPAWNER_WAIT);
  return await screen.findByRole("table", { name: "Map spawn containers" }, SPAWNER_WAIT);
}
const spawnerLines = (type: keyof typeof SPAWNER_KEYS) => spawnerIni!.getMultipleKeys("Game", SPAWNER_SECTION, SPAWNER_KEYS[type]);
const editing = (name: string) => screen.getByRole("heading", { name: `Editing: ${name}` });

describe("MapSpawnerEditor", () => {
  afterEach(cleanupPage);

  it("merges a pasted container by type and class, keeps the selection across an outside change and resets all three keys", async () => {
    await mountSpawner();
    expect(editing("Swamp_C")).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Paste" }));
    const dialog = await screen.findByRole("dialog", { name: "Paste map spawner entry(ies)" });
    fireEvent.change(within(dialog).getByRole("textbox"), { target: { value: `${SPAWNER_KEYS.add}=(NPCSpawnEntriesContainerClassString="beach_c",NPCSpawnEntries=((EntryWeight=3,NPCsToSpawnStrings=("Dodo_C"))))` } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Apply" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    const pasted = '(NPCSpawnEntriesContainerClassString="beach_c",NPCSpawnEntries=((AnEntryName="Dodo_C",EntryWeight=3,NPCsToSpawnStrings=("Dodo_C"))),NPCSpawnLimits=((NPCClassString="Dodo_C")))';
    expect(spawnerLines("add")).toEqual([pasted]);
    expect(spawnerLines("subtract")).toEqual([SPAWNER_SWAMP]);
    expect(editing("beach_c")).toBeTruthy();

    // Lines changed from outside are read again; the selected container is found by type and class.
    act(() => spawnerIni!.updateMultipleKeys("Game", SPAWNER_SECTION, SPAWNER_KEYS.add, ['(NPCSpawnEntriesContainerClassString="Snow_C")', pasted]));
    await waitFor(() => expect(screen.getAllByLabelText("Spawner", { exact: true })).toHaveLength(3));
    expect(editing("beach_c")).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Reset All" }));
    const confirm = await screen.findByRole("dialog", { name: "Reset All Map Spawner Overrides?" });
    expect(within(confirm).getByText("This will remove all 3 spawner entries. This action cannot be undone.")).toBeTruthy();
    fireEvent.click(within(confirm).getByRole("button", { name: "Reset All" }));
    await screen.findByText("No containers yet. Add one to configure map spawns.");
    expect([spawnerLines("add"), spawnerLines("subtract"), spawnerLines("override")]).toEqual([[], [], []]);
  });

  it("adds a container from the filter text and writes entries as their dinos and percentages are edited", async () => {
    await mountSpawner();
    fireEvent.change(screen.getByRole("searchbox"), { target: { value: " Snow_C " } });
    fireEvent.click(screen.getByRole("button", { name: "Add Container" }));
    expect(editing("Snow_C")).toBeTruthy();
    const snow = (rest: string) => [SPAWNER_BEACH, `(NPCSpawnEntriesContainerClassString="Snow_C",${rest})`];
    expect(spawnerLines("add")).toEqual(snow("NPCSpawnEntries=(),NPCSpawnLimits=()"));

    fireEvent.click(screen.getByRole("button", { name: "Add Entry" }));
    const entries = screen.getByRole("table", { name: "Spawn entries" });
    expect((within(entries).getByLabelText("Max %") as HTMLInputElement).value).toBe("1");
    expect(within(entries).getByLabelText("Dino").getAttribute("aria-invalid")).toBe("true");
    fireEvent.change(within(entries).getByLabelText("Dino"), { target: { value: "Rex_C" } });
    expect(spawnerLines("add")).toEqual(snow('NPCSpawnEntries=((AnEntryName="Rex_C",EntryWeight=1,NPCsToSpawnStrings=("Rex_C"))),NPCSpawnLimits=((NPCClassString="Rex_C",MaxPercentageOfDesiredNumToAllow=1))'));
    fireEvent.change(within(entries).getByLabelText("Max %"), { target: { value: "" } });
    expect(spawnerLines("add")).toEqual(snow('NPCSpawnEntries=((AnEntryName="Rex_C",EntryWeight=1,NPCsToSpawnStrings=("Rex_C"))),NPCSpawnLimits=((NPCClassString="Rex_C"))'));

    // Removing the only named dino leaves one empty input and an entry that writes nothing.
    fireEvent.click(within(entries).getByRole("button", { name: "Add Dino" }));
    fireEvent.click(within(entries).getAllByRole("button", { name: "Remove dino" })[0]);
    expect((within(entries).getAllByLabelText("Dino") as HTMLInputElement[]).map((d) => d.value)).toEqual([""]);
    expect(within(entries).queryByRole("button", { name: "Remove dino" })).toBeNull();
    expect(spawnerLines("add")).toEqual(snow("NPCSpawnEntries=(),NPCSpawnLimits=()"));
  });
});
