import { CONFIG_TYPES } from "./change-rules";

// The three files as options of a select, after whatever the select puts first.
export function ConfigTypeOptions() {
  return (
    <>
      {CONFIG_TYPES.map(([v, l]) => (
        <option key={v} value={v}>
          {l}
        </option>
      ))}
    </>
  );
}
