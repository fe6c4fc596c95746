export interface SetupForm {
  cacheDirectory: string;
  curseForgeApiKey: string;
  backupsDirectory: string;
  acknowledgedRcon: boolean;
  acknowledgedConfigFiles: boolean;
  acknowledgedDocumentation: boolean;
  acknowledgedSupport: boolean;
}

export const EMPTY_SETUP_FORM: SetupForm = {
  cacheDirectory: "",
  curseForgeApiKey: "",
  backupsDirectory: "",
  acknowledgedRcon: false,
  acknowledgedConfigFiles: false,
  acknowledgedDocumentation: false,
  acknowledgedSupport: false,
};

export type SetupStep = "steamcmd" | "curseforge" | "backups" | "rcon" | "configFiles" | "documentation" | "support";

// Which of the seven steps are done; a text made of blanks is not.
export function stepsDone(form: SetupForm): Record<SetupStep, boolean> {
  return {
    steamcmd: form.cacheDirectory.trim().length > 0,
    curseforge: form.curseForgeApiKey.trim().length > 0,
    backups: form.backupsDirectory.trim().length > 0,
    rcon: form.acknowledgedRcon,
    configFiles: form.acknowledgedConfigFiles,
    documentation: form.acknowledgedDocumentation,
    support: form.acknowledgedSupport,
  };
}

export function setupComplete(form: SetupForm): boolean {
  return Object.values(stepsDone(form)).every(Boolean);
}
