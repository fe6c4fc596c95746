import { useCallback, useEffect, useMemo, useState, type ReactNode } from "react";
import { toast } from "sonner";
import {
  buttonFormsFrom,
  buttonUpdates,
  DEFAULT_DISCORD_SETTINGS,
  settingsFrom,
  type ButtonForm,
  type DiscordForm,
  type FilledDiscordSettings,
} from "./discord-settings";
import { call, errorText } from "../shell";
import { serviceContext } from "./context";

export interface DiscordValue {
  settings: FilledDiscordSettings;
  isLoading: boolean;
  loadSettings: () => Promise<FilledDiscordSettings>;
  // The failure is shown and passed on.
  saveSettings: (form: DiscordForm) => Promise<FilledDiscordSettings>;
  sendTestEmbed: () => Promise<void>;
  getButtonPermissions: () => Promise<ButtonForm[]>;
  // The failure is shown and passed on.
  updateButtonPermissions: (forms: readonly ButtonForm[]) => Promise<void>;
  restartApplication: () => Promise<void>;
}

const [DiscordContext, useDiscordService] = serviceContext<DiscordValue>("useDiscord", "DiscordProvider");
export const useDiscord = useDiscordService;

function shown(title: string, e: unknown) {
  console.error(`${title}:`, e);
  toast.error(title, { description: errorText(e) });
}

// The Discord bot's settings as the page frame knows them, read once at its start.
export function DiscordProvider({ children }: { children: ReactNode }) {
  const [settings, setSettings] = useState<FilledDiscordSettings>(DEFAULT_DISCORD_SETTINGS);
  const [isLoading, setLoading] = useState(true);

  const loadSettings = useCallback(async () => {
    setLoading(true);
    try {
      const loaded = settingsFrom(await call("get_discord_settings"));
      setSettings(loaded);
      return loaded;
    } catch (e) {
      shown("Failed to load Discord settings", e);
      return DEFAULT_DISCORD_SETTINGS;
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    void loadSettings();
  }, [loadSettings]);

  const saveSettings = useCallback(async (form: DiscordForm) => {
    try {
      const stored = settingsFrom(await call("set_discord_settings", { settings: form }));
      setSettings(stored);
      toast.success("Discord settings saved");
      return stored;
    } catch (e) {
      shown("Failed to save Discord settings", e);
      throw e;
    }
  }, []);

  const sendTestEmbed = useCallback(async () => {
    try {
      await call("send_discord_test_embed");
      toast.success("Test message sent to Discord");
    } catch (e) {
      shown("Failed to send test message", e);
    }
  }, []);

  const getButtonPermissions = useCallback(async () => {
    try {
      return buttonFormsFrom(await call("get_discord_button_permissions"));
    } catch (e) {
      shown("Failed to load button permissions", e);
      return [];
    }
  }, []);

  const updateButtonPermissions = useCallback(async (forms: readonly ButtonForm[]) => {
    try {
      await call("update_discord_button_permissions", { permissions: buttonUpdates(forms) });
      toast.success("Button permissions saved");
    } catch (e) {
      shown("Failed to save button permissions", e);
      throw e;
    }
  }, []);

  const restartApplication = useCallback(async () => {
    try {
      await call("restart_application");
    } catch (e) {
      console.error("Failed to restart the application:", e);
    }
  }, []);

  const value = useMemo(
    () => ({ settings, isLoading, loadSettings, saveSettings, sendTestEmbed, getButtonPermissions, updateButtonPermissions, restartApplication }),
    [settings, isLoading, loadSettings, saveSettings, sendTestEmbed, getButtonPermissions, updateButtonPermissions, restartApplication],
  );
  return <DiscordContext.Provider value={value}>{children}</DiscordContext.Provider>;
}
