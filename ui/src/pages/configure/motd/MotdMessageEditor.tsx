import { useCallback, useEffect, useState } from "react";
import { Tabs } from "../../../controls/Tabs";
import { useSettingBinding, type SettingBinding } from "../fields";
import { messageToStored, storedToMessage } from "./motd-model";
import { RichTextEditor } from "./RichTextEditor";
import "./motd.css";

// The message setting read and written as the message text rather than the escaped INI value.
export function useMotdMessageField(binding: SettingBinding) {
  const message = storedToMessage(binding.value);
  const { setValue } = binding;
  const setMessage = useCallback((text: string) => setValue(messageToStored(text)), [setValue]);
  return { message, setMessage };
}

export function MotdMessageField() {
  return useMotdMessageField(useSettingBinding("motdMessage"));
}

type Mode = "visual" | "raw";
const MODES = [
  { value: "visual", label: "Preview Editor" },
  { value: "raw", label: "Raw Editor" },
] as const;

// The message players see on joining, edited visually or as its markup.
export function MotdMessageEditor({ disabled }: { disabled?: boolean }) {
  const { message, setMessage } = MotdMessageField();
  const [local, setLocal] = useState(message);
  const [mode, setMode] = useState<Mode>("visual");
  useEffect(() => setLocal(message), [message]);
  const change = (text: string) => {
    setLocal(text);
    if (text !== message) setMessage(text);
  };
  const switcher = <Tabs label="Message editor mode" idPrefix="motd" items={MODES} value={mode} onChange={(v) => setMode(v as Mode)} />;
  return (
    <div className="motd-editor" data-setting-id="motdMessage">
      <span className="setting-label motd-label" id="motd-label">
        Message
      </span>
      <div id={`motd-panel-${mode}`} role="tabpanel" aria-labelledby={`motd-tab-${mode}`}>
        <RichTextEditor value={local} onChange={change} disabled={disabled} modeSwitcher={switcher} inert={mode === "raw"} />
        {mode === "raw" && (
          <div className="motd-raw">
            <textarea
              className="input motd-raw-text"
              rows={6}
              aria-label="Message markup"
              placeholder={'<RichColor Color="1,0,0,1">Welcome!</>\nEnjoy your stay.'}
              value={local}
              disabled={disabled}
              onChange={(e) => change(e.target.value)}
            />
            <p className="muted small">
              ArkML syntax: <code>{'<RichColor Color="r,g,b,a">text</>'}</code> — r,g,b,a are 0-1 float values. Line breaks are saved as <code>\n</code> in the INI file.
            </p>
          </div>
        )}
      </div>
    </div>
  );
}
