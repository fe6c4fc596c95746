import type { ComponentType } from "react";
import { Route, Routes } from "react-router";
import { Dashboard } from "../pages/Dashboard";
import { NotAvailable } from "../pages/NotAvailable";
import { NotFound } from "../pages/NotFound";

const placeholder = (title: string): ComponentType => () => <NotAvailable title={title} />;

// The page of each route; a page built later replaces its placeholder here.
export const PAGES: Record<string, ComponentType> = {
  "/": Dashboard,
  "/configure": placeholder("Server Configuration"),
  "/players": placeholder("Players"),
  "/rcon_manager": placeholder("RCON Manager"),
  "/config_scheduler": placeholder("Config Scheduler"),
  "/event_scheduler": placeholder("Event Scheduler"),
  "/crash-events": placeholder("Crash Events"),
  "/server-wipes": placeholder("Server Wipes"),
  "/auto-update-sessions": placeholder("Auto-Update Sessions"),
};

export function AppRoutes() {
  return (
    <Routes>
      {Object.entries(PAGES).map(([path, Page]) => (
        <Route key={path} path={path} element={<Page />} />
      ))}
      <Route path="*" element={<NotFound />} />
    </Routes>
  );
}
