import * as Select from "@radix-ui/react-select";
import { ChevronDown } from "lucide-react";
import { HOURS, joinTime, MINUTES, splitTime } from "./time-value";

export interface TimePickerProps {
  value: string;
  onChange: (value: string) => void;
  disabled?: boolean;
  id?: string;
}

function PartSelect(props: {
  label: string;
  placeholder: string;
  options: readonly string[];
  value: string;
  disabled?: boolean;
  onChange: (v: string) => void;
}) {
  return (
    <Select.Root value={props.value || undefined} onValueChange={props.onChange} disabled={props.disabled}>
      <Select.Trigger className="select-trigger time-part" aria-label={props.label}>
        <Select.Value placeholder={props.placeholder} />
        <Select.Icon>
          <ChevronDown size={12} />
        </Select.Icon>
      </Select.Trigger>
      <Select.Portal>
        <Select.Content className="select-content" position="popper" sideOffset={4}>
          <Select.Viewport className="select-viewport">
            {props.options.map((o) => (
              <Select.Item key={o} value={o} className="select-item">
                <Select.ItemText>{o}</Select.ItemText>
              </Select.Item>
            ))}
          </Select.Viewport>
        </Select.Content>
      </Select.Portal>
    </Select.Root>
  );
}

// Time of day as two drop-down lists, hours and minutes; the value is "HH:MM".
export function TimePicker({ value, onChange, disabled, id }: TimePickerProps) {
  const { hours, minutes } = splitTime(value);
  return (
    <div className={`time-picker${disabled ? " disabled" : ""}`} id={id}>
      <PartSelect label="Hours" placeholder="HH" options={HOURS} value={hours} disabled={disabled} onChange={(h) => onChange(joinTime(h, minutes))} />
      <span className="time-separator">:</span>
      <PartSelect label="Minutes" placeholder="MM" options={MINUTES} value={minutes} disabled={disabled} onChange={(m) => onChange(joinTime(hours, m))} />
    </div>
  );
}
