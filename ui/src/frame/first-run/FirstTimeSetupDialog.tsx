import { CheckCircle2 } from "lucide-react";
import { useId, useRef, useState, type ReactNode } from "react";
import { toast } from "sonner";
import { BusyButton } from "../../controls/ConfirmDialog";
import { ExternalLink } from "../../controls/ExternalLink";
import { FolderField as SharedFolderField, type FolderFieldProps } from "../../controls/FolderField";
import { useLoadWhileOpen } from "../../controls/use-load-while-open";
import { SecretField } from "../../controls/SecretField";
import { Modal } from "../../controls/Modal";
import { useSettings } from "../../services/SettingsProvider";
import { errorText } from "../../shell";
import { APP_TITLE } from "../app-context";
import { useFirstTimeSetup } from "./FirstTimeSetupProvider";
import { COMMUNITY_SUPPORT_URL, CURSEFORGE_CONSOLE_URL, GAME_WIKI_SERVER_CONFIG_URL, SETUP_DOCUMENTATION_URL } from "./links";
import { EMPTY_SETUP_FORM, setupComplete, stepsDone, type SetupForm } from "./setup-form";

const WELCOME = `Welcome to ${APP_TITLE}!`;

const CONFIG_FLOW = [
  "User edits → Staging files (safe)",
  "Server start → Copy staging to active",
  "Server runs → Server stops",
  "ARK overwrites ACTIVE files",
  "✓ Staging files UNCHANGED!",
  "Cycle repeats: Next server start copies from staging again",
];

function Card({ title, done, children }: { title: string; done: boolean; children: ReactNode }) {
  return (
    <section className={`setup-card${done ? " done" : ""}`} aria-label={title} data-done={done}>
      <h3 className="setup-card-title">
        {title}
        {done && <CheckCircle2 size={16} className="setup-check" aria-label="Done" />}
      </h3>
      {children}
    </section>
  );
}

function InfoBox({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div className="note-amber">
      <p className="note-title">{title}</p>
      {children}
    </div>
  );
}


function FolderField(props: Omit<FolderFieldProps, "onPickError">) {
  return <SharedFolderField {...props} onPickError={(e) => toast.error("Failed to select directory", { description: errorText(e) })} />;
}

function Acknowledge({ checked, disabled, onChange, children }: { checked: boolean; disabled: boolean; onChange: (v: boolean) => void; children: ReactNode }) {
  return (
    <label className="setup-ack">
      <input type="checkbox" checked={checked} disabled={disabled} onChange={(e) => onChange(e.target.checked)} />
      <span>{children}</span>
    </label>
  );
}


// Asked once per web-view profile: the three folders and keys the back end needs and four
// acknowledgements. It has no way to be dismissed; only completing it closes it.
export function FirstTimeSetupDialog({ open }: { open: boolean }) {
  const settings = useSettings();
  const { markSetupComplete } = useFirstTimeSetup();
  const [form, setForm] = useState<SetupForm>(EMPTY_SETUP_FORM);
  const [saving, setSaving] = useState(false);
  const keyId = useId();

  // The stored values are read when the dialog opens, never again while the operator types.
  const readers = useRef(settings);
  readers.current = settings;
  // Each read that fails leaves its field empty; the settings service has said why.
  const loading = useLoadWhileOpen(
    open,
    "the setup values",
    async ({ live }) => {
      const { getCacheDirectory, getCurseForgeApiKey, getBackupsDirectory } = readers.current;
      const text = (r: PromiseSettledResult<string | null>) => (r.status === "fulfilled" && r.value !== null ? r.value : "");
      const [cache, key, backups] = await Promise.allSettled([getCacheDirectory(), getCurseForgeApiKey(), getBackupsDirectory()]);
      if (!live()) return;
      setForm((f) => ({ ...f, cacheDirectory: text(cache), curseForgeApiKey: text(key), backupsDirectory: text(backups) }));
    },
    () => undefined,
    [],
  );

  const set = <K extends keyof SetupForm>(key: K) => (value: SetupForm[K]) => setForm((f) => ({ ...f, [key]: value }));
  const done = stepsDone(form);
  const complete = setupComplete(form);
  const disabled = loading || saving;

  const finish = async () => {
    if (!complete) {
      toast.error("Setup incomplete", { description: "Please complete all required setup steps before proceeding." });
      return;
    }
    setSaving(true);
    try {
      await Promise.all([
        settings.setCacheDirectory(form.cacheDirectory.trim()),
        settings.setCurseForgeApiKey(form.curseForgeApiKey.trim()),
        settings.setBackupsDirectory(form.backupsDirectory.trim()),
      ]);
      markSetupComplete();
      toast.success("Setup complete!", { description: "Your application has been configured successfully." });
    } catch (e) {
      // Everything typed stays for the next attempt.
      toast.error("Failed to save setup", { description: errorText(e) });
    } finally {
      setSaving(false);
    }
  };

  return (
    <Modal
      open={open}
      onOpenChange={() => undefined}
      hideClose
      className="modal-setup"
      title={WELCOME}
      description="Let's get you set up. Complete all steps below to start managing your servers."
      footer={
        <>
          {!complete && <p className="setup-missing">Please complete all setup steps to continue.</p>}
          <BusyButton busy={saving} disabled={!complete || loading} label="Complete Setup" busyLabel="Saving..." onClick={() => void finish()} />
        </>
      }
    >
      <div className="setup-cards">
        <Card title="1. SteamCMD Setup" done={done.steamcmd}>
          <p className="muted">Select a directory where SteamCMD will store its cache files and server downloads.</p>
          <FolderField
            label="Directory Path"
            value={form.cacheDirectory}
            placeholder="Select a directory..."
            pickerTitle="Select SteamCMD Cache Directory"
            disabled={disabled}
            onChange={set("cacheDirectory")}
          />
        </Card>

        <Card title="2. CurseForge API Key" done={done.curseforge}>
          <p className="muted">Required for downloading and managing mods from CurseForge.</p>
          <div className="setup-field">
            <div className="setup-field-head">
              <label htmlFor={keyId}>API Key</label>
              <ExternalLink href={CURSEFORGE_CONSOLE_URL}>Get API Key →</ExternalLink>
            </div>
            <SecretField
              id={keyId}
              placeholder="$2a$10$..."
              value={form.curseForgeApiKey}
              disabled={disabled}
              onChange={set("curseForgeApiKey")}
              showLabel="Show API key"
              hideLabel="Hide API key"
            />
          </div>
        </Card>

        <Card title="3. Backup Directory" done={done.backups}>
          <p className="muted">Choose where server backups will be stored. We recommend creating a new folder for this purpose.</p>
          <FolderField
            label="Directory Path"
            value={form.backupsDirectory}
            placeholder="Select a directory..."
            pickerTitle="Select Backup Directory"
            disabled={disabled}
            onChange={set("backupsDirectory")}
          />
        </Card>

        <Card title="4. RCON Configuration" done={done.rcon}>
          <InfoBox title="Important Information">
            <p>
              RCON (Remote Console) is essential for this server manager to function correctly. It allows the manager to communicate
              with and control your ARK servers.
            </p>
            <p>
              You must enable RCON in your server configuration and set up the connection details properly for features like server
              control, player management, and automated operations to work.
            </p>
          </InfoBox>
          <Acknowledge checked={form.acknowledgedRcon} disabled={disabled} onChange={set("acknowledgedRcon")}>
            I understand that RCON must be enabled and configured correctly for the server manager to function properly.
          </Acknowledge>
        </Card>

        <Card title="5. Configuration File Management" done={done.configFiles}>
          <InfoBox title="How Configuration Files Are Managed">
            <p>
              This server manager uses a <strong>staging configuration system</strong> to protect your settings from being overwritten
              by ARK. When you edit Game.ini or GameUserSettings.ini through this manager, changes are saved to a protected staging
              location.
            </p>
            <p>
              <strong>Before each server start</strong>, your staged configurations are automatically copied to the active location
              where ARK reads them. This ensures:
            </p>
            <ul>
              <li>Your configuration edits are preserved across server restarts</li>
              <li>ARK cannot overwrite your custom settings when it shuts down</li>
              <li>Your backups always contain your intended configurations</li>
            </ul>
            <p>
              <strong>Important:</strong> Manual edits to files in the staging_configs folder are supported, but edits to the active
              WindowsServer folder will be overwritten on the next server start.
            </p>
          </InfoBox>
          <div className="config-flow" aria-label="Configuration Flow">
            <p className="note-title">Configuration Flow</p>
            <ol>
              {CONFIG_FLOW.map((step) => (
                <li key={step}>{step}</li>
              ))}
            </ol>
          </div>
          <Acknowledge checked={form.acknowledgedConfigFiles} disabled={disabled} onChange={set("acknowledgedConfigFiles")}>
            I understand how configuration files are managed using the staging system, and that all configuration edits should be made
            through the server manager interface or in the staging_configs folder.
          </Acknowledge>
        </Card>

        <Card title="6. Documentation & Resources" done={done.documentation}>
          <InfoBox title="Important Information">
            <p>
              While this server manager provides extensive support to simplify server configuration, understanding ARK's settings is
              crucial to avoid mistakes that could cause unrepairable damage to your servers.
            </p>
            <p>If you are unsure about any setting, please consult the official ARK Wiki for detailed documentation and best practices.</p>
          </InfoBox>
          <ExternalLink href={GAME_WIKI_SERVER_CONFIG_URL}>Visit ARK Wiki →</ExternalLink>
          <Acknowledge checked={form.acknowledgedDocumentation} disabled={disabled} onChange={set("acknowledgedDocumentation")}>
            I understand that if I am unsure about a setting, I should consult the ARK Wiki to read the documentation and avoid causing
            damage to my servers.
          </Acknowledge>
        </Card>

        <Card title="7. Support" done={done.support}>
          <InfoBox title="Before Asking for Support">
            <p>
              We provide comprehensive guides and troubleshooting documentation that can help you resolve most issues. Always check the
              documentation site before requesting support.
            </p>
            <p>
              Discord support is only for issues related to the server manager itself. Questions about ARK gameplay or server issues
              outside the server manager's scope cannot be resolved by us.
            </p>
          </InfoBox>
          <div className="setup-links">
            <ExternalLink href={SETUP_DOCUMENTATION_URL}>Documentation & Guides →</ExternalLink>
            <ExternalLink href={COMMUNITY_SUPPORT_URL}>Discord Support →</ExternalLink>
          </div>
          <Acknowledge checked={form.acknowledgedSupport} disabled={disabled} onChange={set("acknowledgedSupport")}>
            I understand that I should always reference the documentation site before asking for support in Discord, and that Discord
            support is only for server manager issues, not ARK gameplay or server issues outside the manager.
          </Acknowledge>
        </Card>
      </div>
    </Modal>
  );
}
