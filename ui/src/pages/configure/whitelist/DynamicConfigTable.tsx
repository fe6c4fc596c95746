import { useState } from "react";
import { toast } from "sonner";
import { OptionSelect } from "../../../controls/OptionSelect";
import { InfoHint, RemoveCell, WlRows } from "./IdListCard";
import { DYNAMIC_CONFIG_KEYS, type DynamicEntry } from "./whitelist-model";

export interface DynamicConfigTableProps {
  entries: readonly DynamicEntry[];
  onChange: (entries: DynamicEntry[]) => void;
  disabled?: boolean;
  loading?: boolean;
}

// The dynamic configuration's entries, one row each; known keys are offered for adding.
export function DynamicConfigTable({ entries, onChange, disabled, loading }: DynamicConfigTableProps) {
  const [chosen, setChosen] = useState("");
  const missing = DYNAMIC_CONFIG_KEYS.filter((k) => !entries.some((e) => e.key === k.key));
  const add = () => {
    const known = DYNAMIC_CONFIG_KEYS.find((k) => k.key === chosen);
    if (!known) return;
    if (entries.some((e) => e.key === known.key)) {
      toast.error(`${known.key} already exists in the config`);
      return;
    }
    onChange([...entries, { key: known.key, value: known.defaultValue }]);
    setChosen("");
  };
  return (
    <div className="wl-dynamic">
      {missing.length > 0 && (
        <div className="wl-row">
          <span className="small">Add Setting</span>
          <OptionSelect
            label="Add Setting"
            placeholder="Select a setting to add..."
            options={missing.map((k) => [k.key, `${k.label} (${k.key})`] as const)}
            value={chosen}
            disabled={disabled}
            onChange={setChosen}
          />
          <button type="button" className="button" disabled={disabled || chosen === ""} onClick={add}>
            Add
          </button>
        </div>
      )}
      <table className="wl-table">
        <thead>
          <tr>
            <th scope="col">Setting</th>
            <th scope="col">Value</th>
            <th scope="col" className="wl-narrow">
              Actions
            </th>
          </tr>
        </thead>
        <tbody>
          <WlRows loading={loading} columns={3} empty={entries.length === 0 ? "No dynamic config settings. Add settings using the buttons above." : null}>
            {entries.map((e, i) => {
              const known = DYNAMIC_CONFIG_KEYS.find((k) => k.key === e.key);
              const hint = `${known?.description ?? "Custom setting"}. Default: ${known?.defaultValue ?? ""}`;
              return (
                <tr key={`${e.key}-${i}`}>
                  <td>
                    <div className="wl-setting">
                      <InfoHint text={known ? `${known.description} — Default: ${known.defaultValue}` : "Custom setting"} />
                      <span>
                        <span className="wl-setting-label">{known?.label ?? e.key}</span>
                        <span className="muted small wl-setting-key">{e.key}</span>
                      </span>
                    </div>
                  </td>
                  <td>
                    <input
                      type="text"
                      className="input"
                      aria-label={`${known?.label ?? e.key} value`}
                      title={hint}
                      value={e.value}
                      disabled={disabled}
                      onChange={(ev) => onChange(entries.map((x, j) => (j === i ? { ...x, value: ev.target.value } : x)))}
                    />
                  </td>
                  <RemoveCell label={`Delete ${e.key}`} disabled={disabled} onRemove={() => onChange(entries.filter((_, j) => j !== i))} />
                </tr>
              );
            })}
          </WlRows>
        </tbody>
      </table>
    </div>
  );
}
