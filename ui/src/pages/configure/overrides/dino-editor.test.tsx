// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { cleanupPage, FakeBackend } from "../../../test-support/fake-backend";
import { INI_CATALOGUE } from "../catalogue";
import { IniProvider, useIni, type IniService } from "../IniProvider";
import { DinoCustomisationEditor } from "./DinoCustomisationEditor";
import { DINO_CLASS_KEYS } from "./dino-class-model";

const DINO_WAIT = { timeout: 10_000 };
const DINO_SECTION = "/Script/ShooterGame.ShooterGameMode";
const DINO_HARVEST_LINE = 'HarvestResourceItemAmountClassMultipliers=(ClassName="PrimalItemResource_Thatch_C",Multiplier=2.0)';

let dinoIni: IniService | undefined;
function DinoProbe() {
  dinoIni = useIni();
  return null;
}

async function mountDino() {
  new FakeBackend()
    .on("read_ini_files_raw", () => ({
      game_user_settings: { content: "", sections: [{ name: "ServerSettings", settings: {} }] },
      game_ini: { content: "", sections: [{ name: DINO_SECTION, settings: { PreventBreedingForClassNames: ['"Bred_C"'], DinoClassDamageMultipliers: ['(ClassName="Rex_C",Multiplier=2.0)'] } }] },
    }))
    .install();
  render(
    <IniProvider installPath="/srv/d" catalogue={INI_CATALOGUE}>
      <DinoProbe />
      <DinoCustomisationEditor />
    </IniProvider>,
  );
  await waitFor(() => expect(dinoIni?.isLoaded).toBe(true), DINO_WAIT);
  return await screen.findByRole("table", { name: "Per-class customisation" }, DINO_WAIT);
}
const dinoLines = (key: string) => dinoIni!.getMultipleKeys("Game", DINO_SECTION, key);

describe("DinoCustomisationEditor", () => {
  afterEach(cleanupPage);

  it("keeps the paste dialog open over lines it cannot place and applies the rest", async () => {
    const table = await mountDino();
    const classes = within(table).getAllByLabelText("Class") as HTMLInputElement[];
    expect(classes.map((c) => c.value)).toEqual(["Rex_C", "Bred_C"]);
    expect((within(table).getAllByLabelText("Tameable")[1] as HTMLInputElement).checked).toBe(true);
    expect((within(table).getAllByLabelText("Breedable")[1] as HTMLInputElement).checked).toBe(false);

    const classEditor = document.querySelector<HTMLElement>('[data-setting-id="dinoClassCustomisation"]')!;
    fireEvent.click(within(classEditor).getByRole("button", { name: "Paste" }));
    const dialog = await screen.findByRole("dialog", { name: "Paste dino class customisation" });
    fireEvent.change(within(dialog).getByRole("textbox"), { target: { value: `${DINO_HARVEST_LINE}\nTamedDinoClassSpeedMultipliers=(ClassName="Raptor_C",Multiplier=1.8)` } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Apply" }));
    const alert = await within(dialog).findByRole("alert");
    expect(alert.textContent).toBe(`Not understood:${DINO_HARVEST_LINE}`);
    expect(dinoLines("TamedDinoClassSpeedMultipliers")).toEqual(['(ClassName="Raptor_C",Multiplier=1.8)']);
    expect(dinoLines("DinoClassDamageMultipliers")).toEqual(['(ClassName="Rex_C",Multiplier=2.0)']);
    expect((within(table).getAllByLabelText("Speed Multiplier (Tamed)")[2] as HTMLInputElement).value).toBe("1.8");

    // An edit writes all eight keys; an emptied multiplier writes no line for its class.
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    fireEvent.change(within(table).getAllByLabelText("Damage Multiplier (Wild)")[0], { target: { value: "" } });
    expect(Object.fromEntries(DINO_CLASS_KEYS.map((k) => [k, dinoLines(k)]))).toEqual({
      PreventDinoTameClassNames: [],
      PreventBreedingForClassNames: ['"Bred_C"'],
      DinoClassDamageMultipliers: [],
      DinoClassResistanceMultipliers: [],
      TamedDinoClassDamageMultipliers: [],
      TamedDinoClassResistanceMultipliers: [],
      TamedDinoClassSpeedMultipliers: ['(ClassName="Raptor_C",Multiplier=1.8)'],
      TamedDinoClassStaminaMultipliers: [],
    });
  });
});
