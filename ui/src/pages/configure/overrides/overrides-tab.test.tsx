// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { cleanupPage, FakeBackend } from "../../../test-support/fake-backend";
import { build } from "../../../test-support/records";
import { toPageProfile } from "../../../services/profile-record";
import { INI_CATALOGUE } from "../catalogue";
import { CommandLineProvider, useCommandLine, type CommandLineService } from "../commandline/CommandLineProvider";
import { IniProvider, useIni, type IniService } from "../IniProvider";
import { OverrideSettingsTab } from "./OverrideSettingsTab";

const OVR_WAIT = { timeout: 10_000 };
const OVR_PROFILE = toPageProfile(build.profile({ uuid: "p-9", name: "Ovr", install_path: "/srv/o" }));
const OVR_SECTION = "/Script/ShooterGame.ShooterGameMode";
const OVR_KEEP = '(ItemClassString="Keep_C",BaseCraftingResourceRequirements=((ResourceItemTypeString="R_C",BaseResourceRequirement=2.0,bCraftingRequireExactResourceType=false)))';
const OVR_EDIT = '(ItemClassString="Edit_C",BaseCraftingResourceRequirements=())';
const OVR_BROKEN = "(ItemClassString=";
const ovrRamp = "(ExperiencePointsForLevel[0]=5,ExperiencePointsForLevel[1]=20,ExperiencePointsForLevel[2]=40,ExperiencePointsForLevel[3]=80,ExperiencePointsForLevel[4]=160)";

let ovrIni: IniService | undefined;
let ovrCmd: CommandLineService | undefined;
function OvrProbe() {
  ovrIni = useIni();
  ovrCmd = useCommandLine();
  return null;
}

async function mountOverrides() {
  new FakeBackend()
    .on("read_ini_files_raw", () => ({
      game_user_settings: { content: "", sections: [{ name: "ServerSettings", settings: {} }] },
      game_ini: {
        content: "",
        sections: [
          {
            name: OVR_SECTION,
            settings: {
              ConfigOverrideItemCraftingCosts: [OVR_KEEP, OVR_BROKEN, OVR_EDIT],
              LevelExperienceRampOverrides: [ovrRamp],
              OverridePlayerLevelEngramPoints: ["8", "9", "10"],
            },
          },
        ],
      },
    }))
    .on("read_cmdline_config", () => ({ map_argument: "TheIsland_WP", arguments: [], custom_arguments: { question_mark_commands: [], dash_commands: [] } }))
    .install();
  render(
    <IniProvider installPath="/srv/o" catalogue={INI_CATALOGUE}>
      <CommandLineProvider installPath="/srv/o">
        <OvrProbe />
        <OverrideSettingsTab profile={OVR_PROFILE} reloadAll={async () => undefined} />
      </CommandLineProvider>
    </IniProvider>,
  );
  await waitFor(() => expect(ovrIni?.isLoaded && ovrCmd?.config).toBeTruthy(), OVR_WAIT);
}
const lines = (key: string) => ovrIni!.getMultipleKeys("Game", OVR_SECTION, key);

describe("Overrides tab", () => {
  afterEach(cleanupPage);

  it("opens every section without recording anything, and an edit keeps the other lines as stored", async () => {
    await mountOverrides();
    for (const trigger of screen.getAllByRole("button", { expanded: false })) if (trigger.classList.contains("settings-accordion-trigger")) fireEvent.click(trigger);
    const crafting = await screen.findByRole("table", { name: "Crafting cost overrides" }, OVR_WAIT);
    expect(await screen.findByText("No crates yet. Add one to begin.", undefined, OVR_WAIT)).toBeTruthy();
    expect(ovrIni!.hasUnsavedChanges).toBe(false);
    expect(within(crafting).getByText("Unrecognised line")).toBeTruthy();

    const classes = within(crafting).getAllByLabelText("Item class") as HTMLInputElement[];
    fireEvent.change(classes[1], { target: { value: "Edited_C" } });
    expect(lines("ConfigOverrideItemCraftingCosts")).toEqual([OVR_KEEP, OVR_BROKEN, '(ItemClassString="Edited_C",BaseCraftingResourceRequirements=())']);
    expect(ovrIni!.hasUnsavedChanges).toBe(true);

    // Deleting the unrecognised line is the only way it leaves.
    fireEvent.click(within(crafting).getByRole("button", { name: "Delete unrecognised line" }));
    expect(lines("ConfigOverrideItemCraftingCosts")).toEqual([OVR_KEEP, '(ItemClassString="Edited_C",BaseCraftingResourceRequirements=())']);
  });

  it("shows the stored levels and removes both keys when custom levels are switched off", async () => {
    await mountOverrides();
    const table = await screen.findByRole("table", { name: "Custom player levels" }, OVR_WAIT);
    const points = within(table).getAllByLabelText(/^Engram Points/) as HTMLInputElement[];
    expect(points.map((p) => p.value)).toEqual(["8", "9", "10", "0", "0"]);
    expect(screen.getByTestId("level-badge").textContent).toBe("Player levels enabled");
    expect(ovrIni!.hasUnsavedChanges).toBe(false);

    fireEvent.click(within(table).getByRole("button", { name: "Add level" }));
    expect(lines("LevelExperienceRampOverrides")[0]).toContain("ExperiencePointsForLevel[5]=192");
    expect(lines("OverridePlayerLevelEngramPoints")).toEqual(["8", "9", "10", "0", "0", "0"]);

    fireEvent.click(screen.getByRole("switch", { name: "Enable custom level progressions" }));
    const dialog = await screen.findByRole("dialog", { name: "Disable Custom Level Progressions?" });
    fireEvent.click(within(dialog).getByRole("button", { name: "Remove Configuration" }));
    await waitFor(() => expect(lines("LevelExperienceRampOverrides")).toEqual([]));
    expect(lines("OverridePlayerLevelEngramPoints")).toEqual([]);
    expect(screen.queryByRole("table", { name: "Custom player levels" })).toBeNull();
  });
});
