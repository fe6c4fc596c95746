import { OptionSelect } from "./OptionSelect";
import { HOURS, joinTime, MINUTES, splitTime } from "./time-value";

export interface TimePickerProps {
  value: string;
  onChange: (value: string) => void;
  disabled?: boolean;
  id?: string;
  title?: string;
  settingId?: string;
}

const HOUR_OPTIONS = HOURS.map((h) => [h, h] as const);
const MINUTE_OPTIONS = MINUTES.map((m) => [m, m] as const);

// Time of day as two drop-down lists, hours and minutes; the value is "HH:MM".
export function TimePicker({ value, onChange, disabled, id, title, settingId }: TimePickerProps) {
  const { hours, minutes } = splitTime(value);
  return (
    <div className={`time-picker${disabled ? " disabled" : ""}`} id={id} title={title} data-setting-id={settingId}>
      <OptionSelect label="Hours" placeholder="HH" className="time-part" options={HOUR_OPTIONS} value={hours} disabled={disabled} onChange={(h) => onChange(joinTime(h, minutes))} />
      <span className="time-separator">:</span>
      <OptionSelect label="Minutes" placeholder="MM" className="time-part" options={MINUTE_OPTIONS} value={minutes} disabled={disabled} onChange={(m) => onChange(joinTime(hours, m))} />
    </div>
  );
}
