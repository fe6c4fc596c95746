import * as Select from "@radix-ui/react-select";
import { ChevronDown } from "lucide-react";
import type { ReactNode } from "react";
import { SwitchField as SwitchControl } from "../../../controls/Switch";
import { TimePicker } from "../../../controls/TimePicker";
import { tooltipOf, useNumberText, wrapperClass, type FieldOption, type FieldProps } from "./field-props";

function Description({ id, text }: { id: string; text?: string }) {
  return text ? (
    <p id={`${id}-description`} className="setting-description">
      {text}
    </p>
  ) : null;
}
const describedBy = (p: FieldProps) => (p.description ? `${p.id}-description` : undefined);

export function CheckboxField(p: FieldProps) {
  const tip = tooltipOf(p);
  return (
    <div className={wrapperClass("checkbox-field", p)} data-setting-id={p.id} title={tip}>
      <div className="checkbox-line">
        <input
          type="checkbox"
          id={p.id}
          data-setting-id={p.id}
          title={tip}
          checked={p.iniSetting.booleanValue}
          disabled={p.disabled}
          aria-describedby={describedBy(p)}
          onChange={(e) => p.iniSetting.setBooleanValue(e.target.checked)}
        />
        <label htmlFor={p.id} title={tip}>
          {p.label}
        </label>
      </div>
      <Description id={p.id} text={p.description} />
    </div>
  );
}

export interface TextFieldProps extends FieldProps {
  type?: "text" | "number" | "url";
  placeholder?: string;
  min?: number;
  max?: number;
  step?: number;
  suffix?: ReactNode;
}

export function TextField(p: TextFieldProps) {
  const tip = tooltipOf(p);
  const number = useNumberText(p.iniSetting.numberValue, p.iniSetting.setNumberValue);
  const isNumber = p.type === "number";
  return (
    <div className={wrapperClass("text-field", p)} data-setting-id={p.id} title={tip}>
      <label htmlFor={p.id} className="setting-label" title={tip}>
        {p.label}
      </label>
      <div className="text-field-line">
        <input
          id={p.id}
          data-setting-id={p.id}
          title={tip}
          className="input"
          // A number box takes free text: the browser's own number input would hide "-" and "1.".
          type={isNumber ? "text" : (p.type ?? "text")}
          inputMode={isNumber ? "decimal" : undefined}
          placeholder={p.placeholder}
          aria-valuemin={isNumber ? p.min : undefined}
          aria-valuemax={isNumber ? p.max : undefined}
          disabled={p.disabled}
          aria-describedby={describedBy(p)}
          value={isNumber ? number.value : p.iniSetting.value}
          onChange={(e) => (isNumber ? number.onChange(e.target.value) : p.iniSetting.setValue(e.target.value))}
          onBlur={isNumber ? number.onBlur : undefined}
        />
        {p.suffix}
      </div>
      <Description id={p.id} text={p.description} />
    </div>
  );
}

export interface SelectFieldProps extends FieldProps {
  options: readonly FieldOption[];
  placeholder?: string;
  onValueChange?: (value: string) => void;
}

export function SelectField(p: SelectFieldProps) {
  const tip = tooltipOf(p);
  return (
    <div className={wrapperClass("select-field", p)} data-setting-id={p.id} title={tip}>
      <label htmlFor={p.id} className="setting-label" title={tip}>
        {p.label}
      </label>
      <Select.Root
        value={p.iniSetting.value || undefined}
        disabled={p.disabled}
        onValueChange={(v) => {
          p.iniSetting.setValue(v);
          p.onValueChange?.(v);
        }}
      >
        <Select.Trigger id={p.id} data-setting-id={p.id} title={tip} className="select-trigger" aria-describedby={describedBy(p)}>
          <Select.Value placeholder={p.placeholder ?? "Select an option..."} />
          <Select.Icon>
            <ChevronDown size={12} />
          </Select.Icon>
        </Select.Trigger>
        <Select.Portal>
          <Select.Content className="select-content" position="popper" sideOffset={4}>
            <Select.Viewport className="select-viewport">
              {p.options.map((o) => (
                <Select.Item key={o.value} value={o.value} className="select-item">
                  <Select.ItemText>{o.label}</Select.ItemText>
                </Select.Item>
              ))}
            </Select.Viewport>
          </Select.Content>
        </Select.Portal>
      </Select.Root>
      <Description id={p.id} text={p.description} />
    </div>
  );
}

export function SwitchField(p: FieldProps) {
  return (
    <div className={wrapperClass("switch-setting", p)}>
      <SwitchControl
        id={p.id}
        settingId={p.id}
        title={tooltipOf(p)}
        label={p.label}
        description={p.description}
        checked={p.iniSetting.booleanValue}
        disabled={p.disabled}
        onCheckedChange={p.iniSetting.setBooleanValue}
      />
    </div>
  );
}

export function TimeField(p: FieldProps) {
  const tip = tooltipOf(p);
  return (
    <div className={wrapperClass("time-field", p)} data-setting-id={p.id} title={tip}>
      <span className="setting-label" id={`${p.id}-label`} title={tip}>
        {p.label}
      </span>
      <div role="group" aria-labelledby={`${p.id}-label`}>
        <TimePicker id={p.id} settingId={p.id} title={tip} value={p.iniSetting.value} disabled={p.disabled} onChange={p.iniSetting.setValue} />
      </div>
      <Description id={p.id} text={p.description} />
    </div>
  );
}
