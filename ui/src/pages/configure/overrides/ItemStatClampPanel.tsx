import { CheckboxField, SliderField, useSettingBinding } from "../fields";

const CLAMPS: { id: string; label: string; title?: string }[] = [
  { id: "itemStatClampGenericQuality", label: "Generic Quality (Index 0)" },
  { id: "itemStatClampArmor", label: "Armor (Index 1)", title: "Official servers use 19800 (clamps saddles to 124.0 armor, flak armor to 496.0)" },
  { id: "itemStatClampMaxDurability", label: "Max Durability (Index 2)" },
  { id: "itemStatClampWeaponDamage", label: "Weapon Damage Percent (Index 3)", title: "Official servers use 19800 (clamps longneck rifle to 298.0% damage)" },
  { id: "itemStatClampWeaponClipAmmo", label: "Weapon Clip Ammo (Index 4)" },
  { id: "itemStatClampHypothermalInsulation", label: "Hypothermal Insulation (Index 5)" },
  { id: "itemStatClampWeight", label: "Weight (Index 6)" },
  { id: "itemStatClampHyperthermalInsulation", label: "Hyperthermal Insulation (Index 7)" },
];

function ClampSlider({ id, label, title, disabled }: { id: string; label: string; title?: string; disabled: boolean }) {
  const binding = useSettingBinding(id);
  return <SliderField iniSetting={binding} id={id} label={label} min={0} max={50000} step={1} title={title} disabled={disabled} />;
}

export function ItemStatClampPanel() {
  const enabled = useSettingBinding("clampItemStats");
  // The sliders follow the stored text, so a value the file spells "TRUE" counts as on.
  const on = enabled.value.trim().toLowerCase() === "true";
  return (
    <div className="override-editor" data-setting-id="itemStatClamps">
      <CheckboxField
        iniSetting={enabled}
        id="clampItemStats"
        label="Enable Item Stat Clamping"
        title="Globally enable item stat clamping. When enabled, the clamp values below will be applied to items."
      />
      <p className="muted">Global item stat clamping. Official server values: Armor (1)=19800, Weapon Damage (3)=19800. Set to 0 to disable a specific clamp.</p>
      <div className="panel-grid">
        {CLAMPS.map((c) => (
          <div key={c.id} className="panel-field">
            <ClampSlider {...c} disabled={!on} />
          </div>
        ))}
      </div>
      <p className="override-warning">
        <strong>Warning:</strong> Item stat clamping will permanently change the stats of any existing items. Back up your save before modifying these values.
      </p>
    </div>
  );
}
