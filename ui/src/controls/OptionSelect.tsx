import * as Select from "@radix-ui/react-select";
import { ChevronDown } from "lucide-react";

export interface OptionSelectProps {
  label: string;
  options: readonly (readonly [value: string, text: string])[];
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
  disabled?: boolean;
  className?: string;
}

// A drop-down list of fixed choices, named by its label for assistive tools.
export function OptionSelect(props: OptionSelectProps) {
  return (
    <Select.Root value={props.value || undefined} onValueChange={props.onChange} disabled={props.disabled}>
      <Select.Trigger className={`select-trigger ${props.className ?? ""}`} aria-label={props.label}>
        <Select.Value placeholder={props.placeholder} />
        <Select.Icon>
          <ChevronDown size={12} />
        </Select.Icon>
      </Select.Trigger>
      <Select.Portal>
        <Select.Content className="select-content" position="popper" sideOffset={4}>
          <Select.Viewport className="select-viewport">
            {props.options.map(([value, text]) => (
              <Select.Item key={value} value={value} className="select-item">
                <Select.ItemText>{text}</Select.ItemText>
              </Select.Item>
            ))}
          </Select.Viewport>
        </Select.Content>
      </Select.Portal>
    </Select.Root>
  );
}
