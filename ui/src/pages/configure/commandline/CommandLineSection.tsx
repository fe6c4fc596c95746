import { Eye, Plus, X } from "lucide-react";
import { useEffect, useState } from "react";
import { toast } from "sonner";
import { copyText } from "../../../controls/clipboard";
import { ConfirmDialog } from "../../../controls/ConfirmDialog";
import { Modal } from "../../../controls/Modal";
import { SwitchField } from "../../../controls/Switch";
import { call } from "../../../shell";
import { useConfigInstallPath } from "../ConfigurationProviders";
import { customArgumentMessage, customCountText, PREFIX, type ArgType } from "./cmdline-model";
import { useCommandLine } from "./CommandLineProvider";
import "./commandline.css";

const EXE_LINE = 'start "ARK Server" /normal /min "ShooterGame\\Binaries\\Win64\\ArkAscendedServer.exe" ';

interface Preview {
  args: string;
  file: string;
}

// The saved command line and run.cmd; the switch between them stays as chosen while the page lives.
function CommandLinePreview({ preview, stale, onClose }: { preview: Preview | null; stale: boolean; onClose: () => void }) {
  const [full, setFull] = useState(false);
  const copy = async () => {
    try {
      await copyText(full ? preview!.file : preview!.args);
      toast.success(`${full ? "Full command" : "Command line"} copied to clipboard`);
    } catch {
      toast.error("Failed to copy to clipboard");
    }
  };
  return (
    <Modal
      open={preview !== null}
      onOpenChange={(o) => !o && onClose()}
      closeOnEscape
      className="cmdline-preview"
      title="Command Line Preview"
      description="This is how the command line arguments will be passed when starting the server."
      footer={
        <>
          <button className="button" onClick={() => void copy()}>
            Copy {full ? "Full Command" : "Arguments"}
          </button>
          <button className="button button-ghost" onClick={onClose}>
            Close
          </button>
        </>
      }
    >
      {stale && (
        <p className="cmdline-stale" role="status">
          You have unsaved command line changes: this preview shows the saved files, so those changes are not in it until you save.
        </p>
      )}
      <SwitchField label="Show full run.cmd command" checked={full} onCheckedChange={setFull} />
      <textarea
        className="cmdline-preview-text"
        aria-label={full ? "Full run.cmd content" : "Command line arguments"}
        readOnly
        rows={full ? 8 : 6}
        value={preview ? (full ? preview.file : preview.args) : ""}
      />
      <p className="muted">
        {full ? "Full run.cmd file content including server executable path and batch commands." : "Only enabled arguments and custom arguments are included in the command line."}
      </p>
    </Modal>
  );
}

function Chips({ type, items, onRemove }: { type: ArgType; items: string[]; onRemove: (text: string) => void }) {
  if (items.length === 0) return null;
  const title = type === "question" ? "Question Mark Commands" : "Dash Commands";
  return (
    <div className="cmdline-chip-group">
      <h4>
        {title}{" "}
        <span className="badge">
          {PREFIX[type]} {items.length}
        </span>
      </h4>
      <ul className="cmdline-chips" aria-label={title}>
        {items.map((t) => (
          <li key={t} className="cmdline-chip">
            <code>
              {PREFIX[type]}
              {t}
            </code>
            <button className="button button-ghost button-small" aria-label={`Remove ${PREFIX[type]}${t}`} onClick={() => onRemove(t)}>
              <X size={12} />
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}

// The "Command Line Arguments" section: the custom arguments and the preview of the saved command.
export function CommandLineSection() {
  const cmd = useCommandLine();
  const installPath = useConfigInstallPath();
  const [blacklist, setBlacklist] = useState<string[]>([]);
  const [type, setType] = useState<ArgType>("dash");
  const [input, setInput] = useState("");
  const [removing, setRemoving] = useState<{ text: string; type: ArgType } | null>(null);
  const [preview, setPreview] = useState<Preview | null>(null);

  useEffect(() => {
    call("get_blacklisted_cmdline_arguments")
      .then((names) => setBlacklist(Array.isArray(names) ? names.map(String) : []))
      .catch((e: unknown) => console.error("[CMDLINE] blacklist load failed:", e));
  }, []);

  const custom = cmd.config?.custom_arguments;
  const message = customArgumentMessage(input, type, blacklist, custom);

  const add = () => {
    if (message || input.trim() === "") {
      toast.error(message ?? "Please enter a valid argument");
      return;
    }
    if (cmd.addCustomArgument(input.trim(), type)) setInput("");
  };

  const openPreview = async () => {
    let args: string;
    try {
      args = await cmd.buildCommandLineString();
    } catch (e) {
      console.error("[CMDLINE] preview failed:", e);
      toast.error("Failed to generate command line preview");
      return;
    }
    let file: string;
    try {
      file = String(await call("get_run_cmd_content", { installPath }));
    } catch {
      file = `@echo off\n${EXE_LINE}${args}`;
    }
    setPreview({ args, file });
  };

  const questions = custom?.question_mark_commands ?? [];
  const dashes = custom?.dash_commands ?? [];
  return (
    // The section's header is drawn by the tab around it.
    <div className="cmdline-section">
      <div className="cmdline-head">
        <button className="button button-ghost" onClick={() => void openPreview()} disabled={!cmd.config}>
          <Eye size={14} /> Preview
        </button>
      </div>
      <div className="cmdline-custom">
        <h3>
          Custom Arguments <span className="badge" data-testid="custom-count">{customCountText(custom)}</span>
        </h3>
        <div className="cmdline-add">
          <div className="cmdline-type" role="group" aria-label="Argument type">
            {(["dash", "question"] as const).map((t) => (
              <button key={t} className={`button ${type === t ? "" : "button-ghost"}`} aria-pressed={type === t} onClick={() => setType(t)}>
                {t === "dash" ? "- Dash" : "? Question"}
              </button>
            ))}
          </div>
          <span className="cmdline-prefix" aria-hidden="true">
            {PREFIX[type]}
          </span>
          <input
            className="input"
            aria-label="Custom argument"
            placeholder="CustomOption or CustomSetting=value"
            value={input}
            aria-invalid={message ? true : undefined}
            aria-describedby={message ? "cmdline-message" : undefined}
            onChange={(e) => setInput(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                add();
              }
            }}
            disabled={!cmd.config}
          />
          <button className="button" onClick={add} disabled={!cmd.config}>
            <Plus size={14} /> Add
          </button>
        </div>
        {message && (
          <p id="cmdline-message" className="field-error" role="alert">
            {message}
          </p>
        )}
        {questions.length + dashes.length === 0 ? (
          <div className="cmdline-empty">
            <p>No custom arguments configured</p>
            <p className="muted">Add custom command line arguments above</p>
          </div>
        ) : (
          <>
            <Chips type="question" items={questions} onRemove={(text) => setRemoving({ text, type: "question" })} />
            <Chips type="dash" items={dashes} onRemove={(text) => setRemoving({ text, type: "dash" })} />
          </>
        )}
        <div className="cmdline-tip muted">
          <p>
            <strong>💡 Tip:</strong> Custom arguments are stored in CommandLineArgs.json and will be added to the server command line when starting. Choose the correct type:
          </p>
          <ul>
            <li>
              <strong>? Question Mark:</strong> ARK-specific server parameters (e.g., <code>SessionName=MyServer</code>, <code>MaxPlayers=70</code>)
            </li>
            <li>
              <strong>- Dash:</strong> Standard command line arguments (e.g., <code>NoSteamClient</code>, <code>MapModID=123456</code>)
            </li>
          </ul>
          <p>
            <strong>⚠️ Note:</strong> Arguments that are already available in the UI (like NoBattlEye, Port, etc.) cannot be added as custom arguments.
          </p>
        </div>
      </div>
      <ConfirmDialog
        open={removing !== null}
        onOpenChange={(o) => !o && setRemoving(null)}
        title="Remove Custom Argument"
        description={removing ? `Are you sure you want to remove the custom argument "${PREFIX[removing.type]}${removing.text}"?` : ""}
        actionLabel="Remove"
        destructive
        onConfirm={() => {
          if (removing) cmd.removeCustomArgument(removing.text, removing.type);
        }}
      />
      <CommandLinePreview preview={preview} stale={cmd.hasUnsavedChanges} onClose={() => setPreview(null)} />
    </div>
  );
}

