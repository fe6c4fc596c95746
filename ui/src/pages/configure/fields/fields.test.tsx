// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState, type ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { loadedState } from "../commandline/cmdline-model";
import { ComboboxField, comboboxButtonText, comboboxChoices } from "./ComboboxField";
import { bindSetting, type CommandLineStore, type IniStore, type SettingBinding } from "./setting-binding";
import { CheckboxField, SwitchField, TextField } from "./SimpleFields";
import { SliderField } from "./SliderField";

const noCmd: CommandLineStore = { config: loadedState({ map_argument: null, arguments: [], custom_arguments: { question_mark_commands: [], dash_commands: [] } }).config, getArgument: () => undefined, updateArgument: () => undefined, updateMapArgument: () => undefined };

let writes: string[] = [];
// One INI key held in component state, so a write shows as the stored value does on the page.
function FieldsHarness({ id, initial, children }: { id: string; initial?: string; children: (b: SettingBinding) => ReactNode }) {
  const [stored, setStored] = useState<string | undefined>(initial);
  const store: IniStore = {
    getSetting: (_f, _s, _k, fb) => stored ?? fb ?? "",
    getBooleanSetting: (_f, _s, _k, fb) => (stored === undefined || stored === "" ? (fb ?? false) : stored.toLowerCase() === "true"),
    settingExists: () => stored !== undefined,
    updateSetting: (_f, _s, _k, v) => {
      writes.push(v);
      setStored(v);
    },
  };
  return <>{children(bindSetting(id, store, noCmd))}</>;
}

const control = (id: string) => document.querySelector<HTMLInputElement>(`input[data-setting-id="${id}"], button[data-setting-id="${id}"]`)!;

describe("field editors", () => {
  beforeEach(() => {
    writes = [];
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it("marks wrapper and control with the setting id and the description as tooltip", () => {
    render(<FieldsHarness id="autoSavePeriodMinutes">{(b) => <TextField iniSetting={b} id="autoSavePeriodMinutes" label="Auto Save" type="number" />}</FieldsHarness>);
    const tip = "Set interval for automatic saves. Setting this to 0 will cause constant saving.";
    const wrapper = document.querySelector('div[data-setting-id="autoSavePeriodMinutes"]')!;
    expect(wrapper.getAttribute("title")).toBe(tip);
    expect(control("autoSavePeriodMinutes").id).toBe("autoSavePeriodMinutes");
    expect(control("autoSavePeriodMinutes").title).toBe(tip);
    expect(screen.getByText("Auto Save").getAttribute("title")).toBe(tip);
  });

  it("keeps the typed text of a number box and writes only whole numbers", () => {
    render(<FieldsHarness id="maxCosmoWeaponAmmo">{(b) => <TextField iniSetting={b} id="maxCosmoWeaponAmmo" label="Ammo" type="number" />}</FieldsHarness>);
    const box = control("maxCosmoWeaponAmmo");
    expect(box.value).toBe("-1");
    fireEvent.change(box, { target: { value: "-" } });
    expect(box.value).toBe("-");
    fireEvent.change(box, { target: { value: "-5" } });
    fireEvent.change(box, { target: { value: "1." } });
    expect(box.value).toBe("1.");
    fireEvent.change(box, { target: { value: "1.5" } });
    expect(writes).toEqual(["-5", "1", "1.5"]);
    fireEvent.change(box, { target: { value: "1.5x" } });
    fireEvent.blur(box);
    expect(box.value).toBe("1.5");
    expect(writes).toHaveLength(3);
  });

  it("shows flags and writes them as words", () => {
    render(
      <FieldsHarness id="serverCrosshair">
        {(b) => (
          <>
            <CheckboxField iniSetting={b} id="serverCrosshair" label="Crosshair" />
            <SwitchField iniSetting={b} id="serverCrosshair-switch" label="Crosshair switch" />
          </>
        )}
      </FieldsHarness>,
    );
    expect(control("serverCrosshair").checked).toBe(true);
    fireEvent.click(control("serverCrosshair"));
    expect(control("serverCrosshair-switch").getAttribute("aria-checked")).toBe("false");
    fireEvent.click(control("serverCrosshair-switch"));
    expect(writes).toEqual(["False", "True"]);
  });

  it.each([
    [0.1, 50],
    [0.0001, 100],
  ])("slider of step %s writes once, %s ms after the last movement", (step, delay) => {
    vi.useFakeTimers();
    render(<FieldsHarness id="xpMultiplier">{(b) => <SliderField iniSetting={b} id="xpMultiplier" label="XP" min={0} max={10} step={step} />}</FieldsHarness>);
    const slider = control("xpMultiplier");
    for (const v of ["2", "3", "3.7"]) fireEvent.change(slider, { target: { value: v } });
    act(() => vi.advanceTimersByTime(delay - 1));
    expect(writes).toEqual([]);
    act(() => vi.advanceTimersByTime(1));
    expect(writes).toEqual(["3.7"]);
  });

  it("slider box records values outside the range and empty as the minimum", () => {
    render(<FieldsHarness id="autoSavePeriodMinutes">{(b) => <SliderField iniSetting={b} id="autoSavePeriodMinutes" label="Max" min={1} max={100} />}</FieldsHarness>);
    const box = screen.getByLabelText("Max value") as HTMLInputElement;
    expect(box.title).toBe("Edit value (slider range 1-100, step 1)");
    fireEvent.change(box, { target: { value: "250" } });
    expect(control("autoSavePeriodMinutes").value).toBe("100");
    fireEvent.change(box, { target: { value: "abc" } });
    fireEvent.change(box, { target: { value: "" } });
    expect(writes).toEqual(["250", "1"]);
  });
});

describe("combobox", () => {
  const options = [
    { value: "PC", label: "PC" },
    { value: "PS5", label: "PS5" },
  ];
  beforeEach(() => {
    writes = [];
  });
  afterEach(cleanup);

  it("offers a custom value only for text that names no option", () => {
    expect(comboboxChoices(options, "pc", true)).toMatchObject({ custom: null, matches: [options[0]] });
    expect(comboboxChoices(options, " XSX ", true)).toMatchObject({ custom: "XSX", matches: [] });
    expect(comboboxChoices(options, "XSX", false).custom).toBeNull();
    expect(comboboxButtonText(options, "", undefined, false)).toBe("Select or type a value");
    expect(comboboxButtonText(options, "", undefined, true)).toBe("Select, search, or type custom value");
    expect(comboboxButtonText(options, "XSX", undefined, true)).toBe("XSX");
  });

  it("writes a typed custom value on Enter and a chosen option on click", () => {
    render(<FieldsHarness id="badWordListUrl">{(b) => <ComboboxField iniSetting={b} id="badWordListUrl" label="Word list" options={options} />}</FieldsHarness>);
    fireEvent.click(control("badWordListUrl"));
    const search = screen.getByLabelText("Search Word list");
    fireEvent.change(search, { target: { value: "XSX" } });
    expect(screen.getByText('No results. Press Enter to use "XSX".')).toBeTruthy();
    fireEvent.keyDown(search, { key: "Enter" });
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(control("badWordListUrl").textContent).toBe("XSX");
    fireEvent.click(control("badWordListUrl"));
    fireEvent.change(screen.getByLabelText("Search Word list"), { target: { value: "" } });
    fireEvent.click(screen.getByRole("option", { name: "PS5" }));
    expect(writes).toEqual(["XSX", "PS5"]);
  });
});
