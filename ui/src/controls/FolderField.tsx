import { FolderOpen } from "lucide-react";
import { useId } from "react";
import { pickFolder } from "./folder-picker";
import { folderPathProblem } from "./folder-path";

export interface FolderFieldProps {
  label: string;
  value: string;
  onChange: (value: string) => void;
  // The chooser's title; the button is named by it too.
  pickerTitle: string;
  placeholder?: string;
  disabled?: boolean;
  pickDisabled?: boolean;
  // A chooser that could not be shown; a cancelled one changes nothing.
  onPickError?: (error: unknown) => void;
  // Says under the field why a typed path cannot be stored.
  checkPath?: boolean;
}

// A folder typed or chosen: the desktop's chooser where there is one, the typed path otherwise
// (a page without the native window gets no chooser), checked as it is typed.
export function FolderField(props: FolderFieldProps) {
  const id = useId();
  const problem = props.checkPath ? folderPathProblem(props.value) : null;
  const pick = async () => {
    try {
      const chosen = await pickFolder(props.pickerTitle, props.value);
      if (chosen !== null) props.onChange(chosen);
    } catch (e) {
      if (props.onPickError) props.onPickError(e);
      else console.error("Failed to open the folder chooser:", e);
    }
  };
  return (
    <div className="setup-field">
      <label htmlFor={id}>{props.label}</label>
      <div className="setup-field-row">
        <input
          id={id}
          className="input"
          value={props.value}
          placeholder={props.placeholder}
          disabled={props.disabled}
          aria-invalid={problem !== null}
          aria-describedby={problem ? `${id}-problem` : undefined}
          spellCheck={false}
          onChange={(e) => props.onChange(e.target.value)}
        />
        <button
          type="button"
          className="button button-ghost"
          aria-label={props.pickerTitle}
          title={props.pickerTitle}
          disabled={props.disabled || props.pickDisabled}
          onClick={() => void pick()}
        >
          <FolderOpen size={14} />
        </button>
      </div>
      {problem && (
        <p id={`${id}-problem`} className="field-problem">
          {problem}
        </p>
      )}
    </div>
  );
}
