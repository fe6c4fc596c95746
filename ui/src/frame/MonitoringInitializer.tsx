import { useServerResourceMonitor, useSystemMonitor } from "../services/system-monitor";

// Keeps both back-end monitors running for the life of the window.
export function MonitoringInitializer() {
  useSystemMonitor();
  useServerResourceMonitor();
  return null;
}
