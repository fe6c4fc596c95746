import { createContext, useContext } from "react";

// What the fields of a tab need from the page around them.
export interface SettingsTabContextValue {
  installPath: string;
}

export const SettingsTabContext = createContext<SettingsTabContextValue>({ installPath: "" });

export const useSettingsTab = () => useContext(SettingsTabContext);
