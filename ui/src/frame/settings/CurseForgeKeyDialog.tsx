import { CheckCircle2, ExternalLink as ExternalIcon } from "lucide-react";
import { useId } from "react";
import { SecretField } from "../../controls/SecretField";
import { useSettings } from "../../services/SettingsProvider";
import { openExternal } from "../../shell";
import { CURSEFORGE_CONSOLE_URL } from "../first-run/links";
import type { MenuDialogProps } from "../menu-dialog";
import { SingleValueDialog } from "./single-value-dialog";

// The key the back end sends with its mod requests; stored sealed, shown here in clear on request.
export function CurseForgeKeyDialog({ open, onOpenChange }: MenuDialogProps) {
  const { getCurseForgeApiKey, setCurseForgeApiKey } = useSettings();
  const id = useId();
  return (
    <SingleValueDialog
      open={open}
      onOpenChange={onOpenChange}
      title="CurseForge API Settings"
      description="Configure your CurseForge API key for downloading and managing mods."
      subject="CurseForge API key"
      read={getCurseForgeApiKey}
      write={setCurseForgeApiKey}
    >
      {({ value, edit, busy }) => (
        <section className="settings-section settings-card" aria-label="API Key">
          <h3 className="settings-section-title card-title-row">
            <span>API Key</span>
            <button type="button" className="button button-ghost button-small" onClick={() => void openExternal(CURSEFORGE_CONSOLE_URL)}>
              <ExternalIcon size={12} /> Get API Key
            </button>
          </h3>
          <p className="switch-description">
            Required for downloading and managing mods from CurseForge. You can create and manage your keys on the CurseForge Console API Keys page.
          </p>
          <div className="setup-field">
            <label htmlFor={id}>API Key</label>
            <SecretField id={id} value={value} onChange={edit} placeholder="$2a$10$..." disabled={busy} showLabel="Show API key" hideLabel="Hide API key" />
          </div>
          {value && (
            <p className="small text-green title-with-icon">
              <CheckCircle2 size={14} aria-hidden="true" /> API key configured
            </p>
          )}
          <p className="small muted">Your API key is stored securely and used only for CurseForge API requests.</p>
        </section>
      )}
    </SingleValueDialog>
  );
}
