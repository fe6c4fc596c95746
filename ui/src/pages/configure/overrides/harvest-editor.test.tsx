// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { cleanupPage, FakeBackend } from "../../../test-support/fake-backend";
import { INI_CATALOGUE } from "../catalogue";
import { IniProvider, useIni, type IniService } from "../IniProvider";
import { HarvestAmountEditor } from "./HarvestAmountEditor";
import { HARVEST_KEY, harvestCodec, parseHarvestPaste, sliderPosition, type HarvestAmount } from "./harvest-codec";
import { readRows, writeValues } from "./list-editor/rows";

const HARVEST_WAIT = { timeout: 10_000 };
const HARVEST_SECTION = "/Script/ShooterGame.ShooterGameMode";
const HARVEST_NEG = '(ClassName="PrimalItemResource_Stone_C",Multiplier=-1)';
const HARVEST_HAND = "(ClassName=,Multiplier=2";
const HARVEST_THATCH = '(ClassName="PrimalItemResource_Thatch_C",Multiplier=2.0)';

describe("harvest amount lines", () => {
  it.each<[string, string, HarvestAmount | null]>([
    ["the usual form", HARVEST_THATCH, { className: "PrimalItemResource_Thatch_C", multiplier: 2 }],
    ["a signed multiplier", HARVEST_NEG, { className: "PrimalItemResource_Stone_C", multiplier: -1 }],
    ["an unquoted class and blanks", "( ClassName = Wood_C , Multiplier = +3.5 )", { className: "Wood_C", multiplier: 3.5 }],
    ["no multiplier", '(ClassName="Wood_C")', { className: "Wood_C", multiplier: 1 }],
    ["a multiplier that is not a number", '(ClassName="Wood_C",Multiplier=inf)', { className: "Wood_C", multiplier: 1 }],
    ["no class", "(Multiplier=2)", null],
    ["a blank class", '(ClassName=" ",Multiplier=2)', null],
    ["an unclosed tuple", HARVEST_HAND, null],
  ])("reads %s", (_, text, want) => {
    expect(harvestCodec.parse(text)).toEqual(want);
  });

  it("writes shortest numbers, 1 for a non-finite multiplier and nothing for a blank class", () => {
    expect(harvestCodec.format({ className: "A_C", multiplier: 2.0 })).toBe('(ClassName="A_C",Multiplier=2)');
    expect(harvestCodec.format({ className: "A_C", multiplier: 75 })).toBe('(ClassName="A_C",Multiplier=75)');
    expect(harvestCodec.format({ className: "A_C", multiplier: Number.NaN })).toBe('(ClassName="A_C",Multiplier=1)');
    expect(harvestCodec.format({ className: "  ", multiplier: 2 })).toBeNull();
    // Untouched rows, readable or not, write their stored text.
    expect(writeValues(readRows(harvestCodec, [HARVEST_THATCH, HARVEST_HAND, HARVEST_NEG]), harvestCodec.format)).toEqual([HARVEST_THATCH, HARVEST_HAND, HARVEST_NEG]);
  });

  it("reads pasted lines from the first to the last parenthesis and clamps the slider", () => {
    expect(parseHarvestPaste(`${HARVEST_KEY}=${HARVEST_THATCH}\nnonsense\n  x=(ClassName="B_C",Multiplier=4) trailing\n(Multiplier=3)`)).toEqual([
      { className: "PrimalItemResource_Thatch_C", multiplier: 2 },
      { className: "B_C", multiplier: 4 },
    ]);
    expect([-1, 0, 12.5, 75].map(sliderPosition)).toEqual([0, 0, 12.5, 50]);
  });
});

let harvestIni: IniService | undefined;
function HarvestProbe() {
  harvestIni = useIni();
  return null;
}

async function mountHarvest() {
  new FakeBackend()
    .on("read_ini_files_raw", () => ({
      game_user_settings: { content: "", sections: [{ name: "ServerSettings", settings: {} }] },
      game_ini: { content: "", sections: [{ name: HARVEST_SECTION, settings: { [HARVEST_KEY]: [HARVEST_NEG, HARVEST_HAND, HARVEST_THATCH] } }] },
    }))
    .install();
  render(
    <IniProvider installPath="/srv/h" catalogue={INI_CATALOGUE}>
      <HarvestProbe />
      <HarvestAmountEditor />
    </IniProvider>,
  );
  await waitFor(() => expect(harvestIni?.isLoaded).toBe(true), HARVEST_WAIT);
  return await screen.findByRole("table", { name: "Harvest amount multipliers" }, HARVEST_WAIT);
}
const harvestLines = () => harvestIni!.getMultipleKeys("Game", HARVEST_SECTION, HARVEST_KEY);

describe("HarvestAmountEditor", () => {
  afterEach(cleanupPage);

  it("shows a negative multiplier at the slider's low end and writes edits in place", async () => {
    const table = await mountHarvest();
    expect(within(table).getByText("Unrecognised line")).toBeTruthy();
    const sliders = within(table).getAllByLabelText("Multiplier slider") as HTMLInputElement[];
    const boxes = within(table).getAllByLabelText("Multiplier") as HTMLInputElement[];
    expect(sliders[0].value).toBe("0");
    expect(boxes[0].value).toBe("-1");

    fireEvent.change(boxes[1], { target: { value: "75" } });
    expect(harvestLines()).toEqual([HARVEST_NEG, HARVEST_HAND, '(ClassName="PrimalItemResource_Thatch_C",Multiplier=75)']);
    expect((within(table).getAllByLabelText("Multiplier slider")[1] as HTMLInputElement).value).toBe("50");

    // An emptied box reads 0; a new blank resource writes nothing until it has a class.
    fireEvent.change(within(table).getAllByLabelText("Multiplier")[1], { target: { value: "" } });
    fireEvent.click(screen.getByRole("button", { name: "Add Resource" }));
    expect(harvestLines()).toEqual([HARVEST_NEG, HARVEST_HAND, '(ClassName="PrimalItemResource_Thatch_C",Multiplier=0)']);
    const classes = within(table).getAllByLabelText("Resource class");
    expect(classes[2].getAttribute("aria-invalid")).toBe("true");
    fireEvent.change(classes[2], { target: { value: "PrimalItemResource_Wood_C" } });
    expect(harvestLines().at(-1)).toBe('(ClassName="PrimalItemResource_Wood_C",Multiplier=1)');
  });

  it("merges pasted classes ignoring letter case and resets the list", async () => {
    await mountHarvest();
    fireEvent.click(screen.getByRole("button", { name: "Paste INI Lines" }));
    const dialog = await screen.findByRole("dialog", { name: `Paste ${HARVEST_KEY} lines` });
    fireEvent.change(within(dialog).getByRole("textbox"), { target: { value: `${HARVEST_KEY}=(ClassName="primalitemresource_stone_c",Multiplier=3)\n${HARVEST_KEY}=(ClassName="New_C",Multiplier=0.5)` } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Apply" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(harvestLines()).toEqual(['(ClassName="primalitemresource_stone_c",Multiplier=3)', HARVEST_HAND, HARVEST_THATCH, '(ClassName="New_C",Multiplier=0.5)']);

    fireEvent.click(screen.getByRole("button", { name: "Reset All" }));
    const confirm = await screen.findByRole("dialog", { name: "Reset All Harvest Amount Multipliers?" });
    expect(within(confirm).getByText("This will remove all 4 resource entries. This action cannot be undone.")).toBeTruthy();
    fireEvent.click(within(confirm).getByRole("button", { name: "Reset All" }));
    await screen.findByText("No entries. Add one to begin.");
    expect(harvestLines()).toEqual([]);
  });
});
