// The rules a profile's name and installation folder must follow, shared by the creation wizard,
// the rename and the install-path change.

export interface NamedProfile {
  uuid: string;
  name: string;
  installPath?: string;
}

export const NAME_RULE_HINTS = [
  "Name must be 2-50 characters long",
  "Only letters, numbers, spaces, hyphens, underscores, and periods allowed",
  "Profile name must be unique",
] as const;

const NAME_CHARACTERS = /^[A-Za-z0-9\s\-_.]+$/;

// The first broken rule's message, or null for a good name. `selfUuid` is the profile being
// renamed, which is not its own duplicate.
export function profileNameError(name: string, profiles: readonly NamedProfile[], selfUuid?: string): string | null {
  const trimmed = name.trim();
  if (trimmed.length === 0) return "Profile name cannot be empty";
  if (trimmed.length < 2) return "Profile name must be at least 2 characters long";
  if (trimmed.length > 50) return "Profile name must be less than 50 characters";
  if (!NAME_CHARACTERS.test(trimmed))
    return "Profile name can only contain letters, numbers, spaces, hyphens, underscores, and periods";
  const lower = trimmed.toLowerCase();
  if (profiles.some((p) => p.uuid !== selfUuid && p.name.trim().toLowerCase() === lower))
    return "A profile with this name already exists";
  return null;
}

// A drive letter, a colon and a separator, or a leading slash.
export function isAbsolutePath(path: string): boolean {
  return /^[A-Za-z]:[\\/]/.test(path) || path.startsWith("/");
}

function samePath(a: string | undefined, b: string): boolean {
  return a !== undefined && a.trim().length > 0 && a.trim().toLowerCase() === b.toLowerCase();
}

export function pathInUse(path: string, profiles: readonly NamedProfile[], selfUuid?: string): boolean {
  const trimmed = path.trim();
  return profiles.some((p) => p.uuid !== selfUuid && samePath(p.installPath, trimmed));
}

export function isValidInstallPath(path: string, profiles: readonly NamedProfile[]): boolean {
  const trimmed = path.trim();
  return trimmed.length > 0 && !pathInUse(trimmed, profiles) && isAbsolutePath(trimmed);
}

// The message beneath an invalid path field.
export function installPathError(path: string, profiles: readonly NamedProfile[]): string {
  if (path.trim().length === 0) return "Installation path is required";
  return pathInUse(path, profiles)
    ? "This installation path is already in use by another profile"
    : "Please enter an absolute directory path";
}

export interface PathWarning {
  suspicious: boolean;
  hasBlank: boolean;
  namesFlaggedFolder: boolean;
}

// Paths that some anti-tamper protections of server plugins trip over.
export function pathWarning(path: string): PathWarning {
  const hasBlank = path.includes(" ");
  const namesFlaggedFolder = /appdata|downloads|desktop|temp/i.test(path);
  return { suspicious: hasBlank || namesFlaggedFolder, hasBlank, namesFlaggedFolder };
}

// The warning's sentences after "Warning:", each beginning with its blank.
export function pathWarningSentences(w: PathWarning): string[] {
  const out = [" This path may cause issues with some DRM-protected plugins (Themida)."];
  if (w.hasBlank) out.push(" Paths with spaces can cause problems.");
  if (w.namesFlaggedFolder)
    out.push(" Directories like AppData, Downloads, Desktop, and Temp are flagged as suspicious by some anti-tamper systems.");
  return out;
}

// ---- The creation wizard's form

export interface WizardForm {
  name: string;
  installPath: string;
  copyFromExisting: boolean;
  selectedSourceProfile: string;
  installArkApi: boolean;
  copyPlugins: boolean;
  pathWarningAcknowledged: boolean;
}

export const EMPTY_FORM: WizardForm = {
  name: "",
  installPath: "",
  copyFromExisting: false,
  selectedSourceProfile: "",
  installArkApi: false,
  copyPlugins: false,
  pathWarningAcknowledged: false,
};

export const STEP_NAMES = ["Basic Information", "Copy Configuration", "Additional Options"] as const;

// The profiles a new one may copy from: those with a folder, other than the name being typed.
export function sourceCandidates<P extends NamedProfile>(profiles: readonly P[], typedName: string): P[] {
  const name = typedName.trim();
  return profiles.filter((p) => (p.installPath ?? "").length > 0 && p.name !== name);
}

export interface StepOneCheck {
  nameError: string | null;
  pathValid: boolean;
  passes: boolean;
}

export function checkStepOne(form: WizardForm, profiles: readonly NamedProfile[]): StepOneCheck {
  const nameError = profileNameError(form.name, profiles);
  const pathValid = isValidInstallPath(form.installPath, profiles);
  const acknowledged = !pathWarning(form.installPath).suspicious || form.pathWarningAcknowledged;
  return { nameError, pathValid, passes: nameError === null && pathValid && acknowledged };
}

// Step 2 needs a source only when copying.
export function stepTwoPasses(form: WizardForm): boolean {
  return !form.copyFromExisting || form.selectedSourceProfile.length > 0;
}

export interface CreationRecord {
  name: string;
  installPath: string;
  copyFromExisting: boolean;
  sourceProfilePath?: string;
  sourceProfileUuid?: string;
  installArkApi: boolean;
  copyPlugins: boolean;
}

// What the wizard hands to the profile service.
export function creationRecord(form: WizardForm, profiles: readonly NamedProfile[]): CreationRecord {
  const source = form.copyFromExisting ? profiles.find((p) => p.uuid === form.selectedSourceProfile) : undefined;
  return {
    name: form.name.trim(),
    installPath: form.installPath.trim(),
    copyFromExisting: form.copyFromExisting,
    sourceProfilePath: source?.installPath,
    sourceProfileUuid: source?.uuid,
    installArkApi: form.installArkApi,
    copyPlugins: form.copyPlugins && form.copyFromExisting && source !== undefined,
  };
}

// ---- The install-path change's options

export interface PathChangeOptions {
  copyEntireInstall: boolean;
  copyConfigs: boolean;
  copyPlugins: boolean;
  installArkApi: boolean;
}

export const DEFAULT_PATH_OPTIONS: PathChangeOptions = {
  copyEntireInstall: false,
  copyConfigs: true,
  copyPlugins: false,
  installArkApi: false,
};

// Copying everything includes the configuration and the plugins, which stay locked on meanwhile;
// switching it off leaves them as they are.
export function toggleOption(o: PathChangeOptions, key: keyof PathChangeOptions): PathChangeOptions {
  if (key === "copyEntireInstall")
    return o.copyEntireInstall ? { ...o, copyEntireInstall: false } : { ...o, copyEntireInstall: true, copyConfigs: true, copyPlugins: true };
  if ((key === "copyConfigs" || key === "copyPlugins") && o.copyEntireInstall) return o;
  return { ...o, [key]: !o[key] };
}

// The "Important Notes:" of the path dialog.
export function pathChangeNotes(o: PathChangeOptions): string[] {
  const notes = [
    "• The server must be stopped before changing the installation path",
    "• Directory structure will be created at the new location if it doesn't exist",
    "• If copying entire installation, the new location must not already have a ShooterGame folder",
    o.copyConfigs
      ? "• Config files from the old location will be copied and will OVERWRITE any existing configs at the new location"
      : "• Existing config files at the new location will be PRESERVED - defaults only created if no configs exist",
    "• Files from the old installation path will NOT be deleted or moved",
  ];
  if (!o.copyEntireInstall && !o.copyConfigs)
    notes.push("• If no server files exist at new location, you will need to install them using SteamCMD");
  return notes;
}

// What the confirmation says will happen.
export function pathChangeSteps(o: PathChangeOptions): string[] {
  const steps: string[] = [];
  if (o.copyEntireInstall) steps.push("All files and folders will be copied from old to new location");
  if (o.copyConfigs && !o.copyEntireInstall)
    steps.push("Configuration files will be copied (GameUserSettings.ini, Game.ini, CommandLineArgs.json)");
  if (o.copyPlugins && !o.copyEntireInstall) steps.push("ArkAPI plugins folder will be copied");
  if (o.installArkApi)
    steps.push(`ArkAPI will be installed at the new location${o.copyEntireInstall ? " (may overwrite if already exists)" : ""}`);
  if (!o.copyEntireInstall && !o.copyConfigs)
    steps.push("Existing configs at new location will be preserved, or defaults created if none exist");
  steps.push("Files at the old location will NOT be deleted");
  return steps;
}

export function pathChangeSuccessText(o: PathChangeOptions): string {
  if (o.copyEntireInstall) return "Entire server installation has been copied to the new location";
  if (o.copyConfigs) return "Configuration files have been copied to the new location";
  return "Installation path updated. Existing configs preserved, or defaults created if none exist.";
}

// "Change Path" is refused with these before the confirmation opens.
export function newPathError(newPath: string, currentPath: string): string | null {
  const trimmed = newPath.trim();
  if (trimmed.length === 0) return "Installation path cannot be empty";
  if (trimmed === currentPath) return "New path must be different from current path";
  // A relative path would land wherever the program happens to run.
  if (!isAbsolutePath(trimmed)) return "Please enter an absolute directory path";
  return null;
}

// ---- The delete confirmation

export const DELETE_LISTS: readonly { heading: string; items: readonly string[] }[] = [
  {
    heading: "Records removed (when present)",
    items: [
      "Profile record (name, install path, tracking id)",
      "Alert settings tied to this profile",
      "Crash detection settings and crash event history",
      "Automated restart settings",
      "Auto-update sessions for this profile",
      "ArkAPI settings",
      "Startup settings",
      "Firewall settings",
      "Server wipe schedules and wipe sessions",
      "RCON command history and game logs",
      "Server group memberships",
      "Player profile backups for this server",
    ],
  },
  {
    heading: "Records updated or pruned",
    items: [
      "Backup exclusion lists (server backups and player profile backups)",
      "Auto-update exclusion list",
      "RCON scheduled command target lists and startup/shutdown tracking",
      "Config scheduler target lists, stored original values, and history entries",
      "Ban queue entries for this server and ban target lists that include it",
    ],
  },
  {
    heading: "Not removed",
    items: [
      "Server files on disk (the install directory)",
      "Global alert templates and Discord appearance settings",
      "Global player tracking records (server association is cleared)",
      "Scheduled commands or config changes that still target other servers",
    ],
  },
];
