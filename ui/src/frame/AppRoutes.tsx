import type { ComponentType } from "react";
import { Route, Routes } from "react-router";
import { AutoUpdateSessionsPage } from "../pages/auto-update-sessions/AutoUpdateSessionsPage";
import { ConfigSchedulerPage } from "../pages/config_scheduler/ConfigSchedulerPage";
import { ConfigurePage } from "../pages/configure/ConfigurePage";
import { CrashEventsPage } from "../pages/crash-events/CrashEventsPage";
import { Dashboard } from "../pages/dashboard/Dashboard";
import { EventSchedulerPage } from "../pages/event_scheduler/EventSchedulerPage";
import { NotFound } from "../pages/not-found/NotFound";
import { PlayersPage } from "../pages/players/PlayersPage";
import { RconManagerPage } from "../pages/rcon_manager/RconManagerPage";
import { ServerWipesPage } from "../pages/server-wipes/ServerWipesPage";

// The page of each route, each in the folder of its route (see routeFolder).
export const PAGES: Record<string, ComponentType> = {
  "/": Dashboard,
  "/configure": ConfigurePage,
  "/players": PlayersPage,
  "/rcon_manager": RconManagerPage,
  "/config_scheduler": ConfigSchedulerPage,
  "/event_scheduler": EventSchedulerPage,
  "/crash-events": CrashEventsPage,
  "/server-wipes": ServerWipesPage,
  "/auto-update-sessions": AutoUpdateSessionsPage,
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
